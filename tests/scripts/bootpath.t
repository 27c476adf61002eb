#!/usr/bin/perl
# The boot volume translation of the scripts' shared helpers: the perl
# module and the sh include give the same, chroot-like results.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $scripts = source_dir() . '/volume/scripts';
my $servers = source_dir() . '/volume/servers';
unshift @INC, $scripts;
require VornBoot;

my $root = temp_dir() . '/vol';
my @cases = (
    ['/boot', $root],
    ['/boot/', $root],
    ['/boot/vorn/packages', "$root/vorn/packages"],
    ['/boot//vorn/./x/', "$root/vorn/x"],
    ['/boot/a/../b', "$root/b"],
    ['/boot/..', $root],
    ['/boot/../../etc/passwd', "$root/etc/passwd"],
    ['/boot/a/../../../b', "$root/b"],
    ['/boot/with space/*/"q"', "$root/with space/*/\"q\""],
    ["/boot/new\nline", "$root/new\nline"],
    ['/bootleg/x', '/bootleg/x'],
    ['/etc/boot', '/etc/boot'],
    ['relative/boot', 'relative/boot'],
    ['', ''],
);

sub sh_path {
    my ($path, %env) = @_;
    my ($rc, $out) = run_cmd(['/bin/sh', '-c', '. "$1"; vorn_boot_path "$2"; printf "%s" "$vorn_path"', 'sh',
                              "$servers/vorn-boot.sh", $path], env => \%env, unset => ['XDG_DATA_HOME']);
    return $out;
}

local $ENV{VORN_BOOT_VOLUME} = $root;
for my $case (@cases) {
    my ($path, $want) = @$case;
    (my $name = $path) =~ s/\n/\\n/g;
    is(VornBoot::boot_path($path), $want, "perl: \"$name\"");
    is(sh_path($path, VORN_BOOT_VOLUME => $root), $want, "sh: \"$name\"");
}

# Without VORN_BOOT_VOLUME: $XDG_DATA_HOME/vorn/boot, else ~/.local/share/vorn/boot.
{
    local $ENV{VORN_BOOT_VOLUME} = '';
    local $ENV{XDG_DATA_HOME} = '/data';
    is(VornBoot::boot_path('/boot/x'), '/data/vorn/boot/x', 'perl: XDG_DATA_HOME');
    local $ENV{XDG_DATA_HOME} = '';
    local $ENV{HOME} = '/home/someone';
    is(VornBoot::boot_path('/boot/x'), '/home/someone/.local/share/vorn/boot/x', 'perl: HOME');
}
is(sh_path('/boot/x', VORN_BOOT_VOLUME => '', HOME => '/home/someone'), '/home/someone/.local/share/vorn/boot/x', 'sh: HOME');

# Names from the tree must be one path component.
my @names = (['Glimpse', 1], ['two words', 1], ['-dash', 1], [q{"q'}, 1], ['.hidden', 1], ['..x', 1],
             ['', 0], ['.', 0], ['..', 0], ['a/b', 0], ['/', 0], ['x' x 256, 0]);
for my $n (@names) {
    is(VornBoot::is_name($n->[0]) ? 1 : 0, $n->[1], "is_name(\"" . substr($n->[0], 0, 20) . "\") is $n->[1]");
}

done_testing();
