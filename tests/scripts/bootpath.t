#!/usr/bin/perl
# The boot volume translation of the scripts' shared helpers: the perl
# module and the sh include run every case of the shared table of /boot
# paths (tests/data/boot-paths.txt, which the program's translation runs
# too) and give the same, chroot-like results.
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

my ($paths, $roots) = boot_path_table();

# The sh helper's translation of a path, in an environment of its own.
sub sh_path {
    my ($path, %opt) = @_;
    my ($rc, $out) = run_cmd(['/bin/sh', '-c', '. "$1"; vorn_boot_path "$2"; printf "%s" "$vorn_path"', 'sh',
                              "$servers/vorn-boot.sh", $path], %opt);
    return $out;
}

sub shown {
    my ($path) = @_;
    return '"' . ($path =~ s/\n/\\n/gr =~ s/\t/\\t/gr) . '"';
}

my $root = temp_dir() . '/vol';
{
    local $ENV{VORN_BOOT_VOLUME} = $root;
    for my $case (@$paths) {
        my ($path, $rest) = @$case;
        my $want = defined $rest ? "$root$rest" : $path;
        is(VornBoot::boot_path($path), $want, 'perl: ' . shown($path));
        is(sh_path($path, env => { VORN_BOOT_VOLUME => $root }), $want, 'sh: ' . shown($path));
    }
}

# Where the volume is: the variables the case names, the others unset, and
# again with the others set but empty.
my @names = qw(VORN_BOOT_VOLUME XDG_DATA_HOME HOME);
for my $case (@$roots) {
    my ($env, $want) = @$case;
    my $name = join(' ', map { "$_=$env->{$_}" } sort keys %$env);
    my @unset = grep { !exists $env->{$_} } @names;
    for my $others ('unset', 'empty') {
        local @ENV{@names} = map { $env->{$_} // '' } @names;
        delete @ENV{@unset} if $others eq 'unset';
        is_deeply([map { VornBoot::boot_path($_) } '/boot', '/boot/x'], [$want, "$want/x"],
                  "perl: the volume with $name, the others $others");
        my %opt = (env => { %$env, $others eq 'empty' ? (map { $_ => '' } @unset) : () },
                   unset => $others eq 'unset' ? \@unset : []);
        is_deeply([map { sh_path($_, %opt) } '/boot', '/boot/x'], [$want, "$want/x"],
                  "sh: the volume with $name, the others $others");
    }
}

# The scripts run in folders of their own: a relative volume is taken from
# the working folder, the same in both.
{
    my $dir = temp_dir();
    my ($rc, $perl) = run_cmd([$^X, "-I$scripts", '-MVornBoot', '-e', 'print VornBoot::boot_path("/boot/x")'],
                              env => { VORN_BOOT_VOLUME => 'rel/vol' }, dir => $dir);
    is($perl, "$dir/rel/vol/x", 'perl: a relative volume lies in the working folder');
    is(sh_path('/boot/x', env => { VORN_BOOT_VOLUME => 'rel/vol' }, dir => $dir), "$dir/rel/vol/x",
       'sh: a relative volume lies in the working folder');
}

# Names from the tree must be one path component.
my @names = (['Glimpse', 1], ['two words', 1], ['-dash', 1], [q{"q'}, 1], ['.hidden', 1], ['..x', 1],
             ['', 0], ['.', 0], ['..', 0], ['a/b', 0], ['/', 0], ['x' x 256, 0]);
for my $n (@names) {
    is(VornBoot::is_name($n->[0]) ? 1 : 0, $n->[1], "is_name(\"" . substr($n->[0], 0, 20) . "\") is $n->[1]");
}

done_testing();
