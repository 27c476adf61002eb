#!/usr/bin/perl
# install.pl refuses what it must refuse and leaves nothing behind: a
# checksum mismatch, archives that would write outside the area, files in
# the way, a missing archive, a failure half-way.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
get_tree($vol);
my $user = "$vol/home/config";
my $dir = temp_dir();

sub install_bin {
    my ($cat, $sub, $app, $ver, %opt) = @_;
    return run_script($vol, 'install.pl', component_args('BIN', $cat, $sub, $app, $ver, 'USER'), { env => $opt{env} || {} });
}

# Checksum mismatch of a download, and of an archive already in distfiles.
{
    my $mirror = "$vol/var/mirror/games/puzzle/Tangle/tangle-1.1-x86.zip";
    my $good = slurp($mirror);
    open(my $fh, '>>', $mirror) or die;
    print $fh "tampered";
    close $fh;
    my $before = snapshot($user);
    my ($rc, $out) = install_bin('games', 'puzzle', 'Tangle', '1.1');
    isnt($rc, 0, 'a tampered download is refused');
    like($out, qr/checksum mismatch for tangle-1.1-x86.zip/, 'the mismatch is named');
    ok(!-e "$vol/vorn/distfiles/games/puzzle/Tangle/tangle-1.1-x86.zip", 'the bad download is removed');
    ok(!-e "$vol/vorn/distfiles/games/puzzle/Tangle", 'and the folder made for it');
    ok(registry_clean($vol, 'games', 'puzzle', 'Tangle', '1.1'), 'the registry holds nothing of it');
    is_deeply(snapshot($user), $before, 'the area is untouched');

    # An archive in distfiles that does not match is fetched again: it is
    # not this version's, and is only replaced by a download that matches.
    my $stored = "$vol/vorn/distfiles/games/puzzle/Tangle/tangle-1.1-x86.zip";
    spit($stored, "not the archive\n");
    open($fh, '>>', $mirror) or die;
    print $fh "tampered";
    close $fh;
    ($rc, $out) = install_bin('games', 'puzzle', 'Tangle', '1.1');
    isnt($rc, 0, 'a bad archive in distfiles and a bad download are refused');
    like($out, qr/is not the archive this version names; fetching it again/, 'the archive in distfiles is passed over');
    is(slurp($stored), "not the archive\n", 'and kept as it was when the download does not match either');
    spit($mirror, $good);
    ($rc, $out) = install_bin('games', 'puzzle', 'Tangle', '1.1');
    is($rc, 0, 'with a good download the install succeeds') or diag $out;
    is(slurp($stored), $good, 'and the download takes the place of the archive that did not match');
}

# Archives that would reach outside the area, and areas with things in the way.
my $outside = "$dir/outside";
mkdir $outside;
my @hostile = (
    ['a member climbing out with ..', [['apps/Evil/ok', "x"], ['apps/../../../escaped', "x"]], qr/climbs out with \.\./],
    ['a member with ../ at the start', [['../escaped', "x"]], qr/climbs out with \.\./],
    ['an absolute member', [['apps/Evil/ok', "x"], ["$outside/abs", "x"]], qr/is an absolute path/],
    ['a link to an absolute path', [['apps/Evil/ok', "x"], ['apps/Evil/l', $outside, 'link']], qr/points to the absolute path/],
    ['a link climbing above the area', [['apps/Evil/l', '../../../..', 'link']], qr/points outside the install area/],
    ['a link climbing back after a name', [['apps/Evil/self', '.', 'link'], ['apps/Evil/l', 'self/../../..', 'link']],
     qr/climbs back after a name/],
);
my $n = 0;
for my $case (@hostile) {
    my ($name, $members, $why) = @$case;
    $n++;
    my $zip = "$dir/evil$n.zip";
    write_zip($zip, @$members);
    add_package($vol, 'test', 'hostile', "Evil$n", '1.0', $zip);
    my $before = snapshot($user);
    my ($rc, $out) = install_bin('test', 'hostile', "Evil$n", '1.0');
    isnt($rc, 0, "$name: refused");
    like($out, $why, "$name: the reason is given");
    is_deeply(snapshot($user), $before, "$name: the area is untouched");
    ok(registry_clean($vol, 'test', 'hostile', "Evil$n", '1.0'), "$name: nothing in the registry");
    ok(!-e "$vol/vorn/distfiles/test/hostile/Evil$n", "$name: the download is removed");
}
is_deeply([glob("$outside/*"), grep { -e } "$vol/../escaped", "$vol/../../escaped", "$vol/escaped"], [], 'nothing was written outside');

my @in_the_way = (
    ['a file where the archive has a folder', sub { spit("$user/apps/Way1", "mine\n") }, 'Way1',
     [['apps/Way1/prog', "x"]], qr/in the way/],
    ['a folder where the archive has a file', sub { mkdir "$user/apps/Way2"; mkdir "$user/apps/Way2/prog" }, 'Way2',
     [['apps/Way2/prog', "x"]], qr/directory in the way/],
    ['a link where the archive has a folder', sub { symlink($outside, "$user/apps/Way3") }, 'Way3',
     [['apps/Way3/prog', "x"]], qr/is a link/],
);
for my $case (@in_the_way) {
    my ($name, $prepare, $app, $members, $why) = @$case;
    mkdir "$user/apps";
    $prepare->();
    my $zip = "$dir/$app.zip";
    write_zip($zip, @$members);
    add_package($vol, 'test', 'way', $app, '1.0', $zip);
    my $before = snapshot($user);
    my ($rc, $out) = install_bin('test', 'way', $app, '1.0');
    isnt($rc, 0, "$name: refused");
    like($out, $why, "$name: the reason is given");
    is_deeply(snapshot($user), $before, "$name: the area is untouched");
    ok(registry_clean($vol, 'test', 'way', $app, '1.0'), "$name: nothing in the registry");
}
is_deeply([glob("$outside/*")], [], 'nothing was written through the link');

# The archive of Ferry is missing from the mirror.
{
    my ($rc, $out) = install_bin('network', 'ftp', 'Ferry', '1.0');
    isnt($rc, 0, 'an archive missing from the mirror fails');
    like($out, qr/does not exist/, 'and says so');
    ok(!-e "$vol/vorn/distfiles/network/ftp", 'no archive folder is left');
    ok(registry_clean($vol, 'network', 'ftp', 'Ferry', '1.0'), 'nothing in the registry');
}

# A component the version does not offer, and a version that does not exist.
{
    my ($rc, $out) = run_script($vol, 'install.pl', component_args('SRC', 'games', 'puzzle', 'Tangle', '1.1', 'USER'));
    isnt($rc, 0, 'a component without a URL fails');
    like($out, qr/gives no X86_SRC_URL/, 'and names the missing URL');
    ($rc, $out) = install_bin('games', 'puzzle', 'Tangle', '9.9');
    isnt($rc, 0, 'a version that does not exist fails');
}

# A failure half-way through placing files undoes everything of this run.
{
    my @files = ('apps/Glimpse/Glimpse', 'apps/Glimpse/README', 'apps/Glimpse/settings/defaults');
    spit("$user/$files[1]", "my own readme\n");
    my $before = snapshot($user);
    my ($rc, $out) = install_bin('graphics', 'viewers', 'Glimpse', '1.0', env => { VORN_TEST_FAULT => 'die:2' });
    isnt($rc, 0, 'an install failing after two files fails');
    like($out, qr/undid 2 changes/, 'and undoes its changes');
    is_deeply(snapshot($user), $before, 'the area is as before, the replaced file back');
    ok(registry_clean($vol, 'graphics', 'viewers', 'Glimpse', '1.0'), 'nothing in the registry');
    ok(!-e "$vol/vorn/distfiles/graphics/viewers/Glimpse/glimpse-1.0-x86.zip", 'the archive it downloaded is removed');
}

done_testing();
