#!/usr/bin/perl
# tools/install-volume: the layout, a second run, nothing outside the
# volume, and a tool the host lacks staying missing.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

sub which {
    my ($name) = @_;
    my ($path) = grep { -f && -x } map { "$_/$name" } grep { $_ ne '' } split /:/, $ENV{PATH};
    return $path;
}

my $install = source_dir() . '/tools/install-volume';
my @tools = qw(perl sh cvs ssh wget zip unzip);
my $base = temp_dir();
my $vol = "$base/volume";
my ($rc, $out) = run_cmd([$install, $vol]);
is($rc, 0, 'install-volume succeeds') or diag $out;

for my $app (qw(Terminal NetPositive)) {
    ok(-f "$vol/beos/apps/$app" && -x _, "beos/apps/$app is an executable file");
}
is(slurp("$vol/beos/apps/VornBoot.pm"), slurp(source_dir() . '/volume/scripts/VornBoot.pm'),
   'the helper the stand-ins share with the scripts lies beside them');
for my $tool (@tools) {
    my $host = which($tool);
    SKIP: {
        skip "the host has no $tool", 1 unless $host;
        is(readlink("$vol/beos/bin/$tool"), $host, "beos/bin/$tool links to the host's $tool");
    }
}
my %pages = (
    'vorn.html' => qr/Vorn package system/,
    'manager.html' => qr/Vorn Package Manager/,
    'index.html' => qr/Tolvik Development.*2002/s,
    'help.html' => qr/Installing and removing.*Where things lie/s,
);
for my $page (sort keys %pages) {
    like(slurp("$vol/beos/Errata/system/Vorn/Manager/$page") // '', $pages{$page}, "help page $page");
}
ok(-d "$vol/home/config", 'home/config exists');
is_deeply([sort map { s{.*/}{}r } glob("$vol/vorn/*")], ['servers'], 'of vorn/ only the server folders are laid out');
for my $file (qw(vorn-boot.sh 0/get.sh 0/update.sh 0/server.sh 0/config)) {
    is(slurp("$vol/vorn/servers/$file"), slurp(source_dir() . "/volume/servers/$file"), "vorn/servers/$file");
}
unlike(slurp("$vol/vorn/servers/0/config"), qr/^CVSROOT/m, 'server 0 names no server yet');
like(slurp("$vol/vorn/servers/0/config"), qr/write a line "CVSROOT = ROOT"/, 'and says how to name one');
for my $script (qw(get.sh update.sh)) {
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], env => { VORN_BOOT_VOLUME => $vol });
    isnt($rc, 0, "$script with no server named fails");
    is($out, "$script: ERROR: no CVS server is named; set CVSROOT in /boot/vorn/servers/0/config\n",
       'with one line saying where to name it');
}

spit("$vol/vorn/servers/0/config", "CVSROOT = /boot/var/cvs\n");
my $before = snapshot($vol);
spit("$vol/home/config/mine", "kept\n");
($rc, $out) = run_cmd([$install, $vol]);
is($rc, 0, 'a second run succeeds') or diag $out;
my $after = snapshot($vol);
delete $after->{'home/config/mine'};
is_deeply($after, $before, 'a second run gives the same volume and keeps the named server');
is(slurp("$vol/home/config/mine"), "kept\n", 'and keeps what was added');
is_deeply([sort grep { $_ ne 'volume' } map { s{.*/}{}r } glob("$base/*")], [], 'nothing was made beside the volume');

# A PATH whose only programs are links to what the installer itself needs
# and to all tools but wget.
my $bin = temp_dir();
for my $name (qw(mkdir cp chmod mv ln rm dirname), grep { $_ ne 'wget' } @tools) {
    my $host = which($name);
    symlink($host, "$bin/$name") if $host;
}
my $vol2 = temp_dir() . '/second';
($rc, $out) = run_cmd(['/bin/sh', $install, $vol2], env => { PATH => $bin });
is($rc, 0, 'install-volume runs on a host without wget') or diag $out;
ok(!-e "$vol2/beos/bin/wget" && !-l "$vol2/beos/bin/wget", 'beos/bin/wget stays missing');
ok(-l "$vol2/beos/bin/zip", 'the other tools are linked');
like($out, qr{the host has no wget; /boot/beos/bin/wget stays missing}, 'and the installer says so');

($rc) = run_cmd([$install]);
isnt($rc, 0, 'install-volume without a folder is refused');

done_testing();
