#!/usr/bin/perl
# Every installed file has one owner: an install that would take a file
# from another installed component (another version of the same
# application included) is refused before anything changes, a remove puts
# back the user's own file that its install replaced, an archive is used
# only by the version it belongs to, and file: addresses stay on the boot
# volume. Each step runs through the Terminal, as the program runs it, and
# is followed by a check of the disk and of every marker.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
get_tree($vol);
my $work = temp_dir();
my %area = (SYS => "$vol/beos", USER => "$vol/home/config");

# What each component installs, by its registry path: path => bytes.
my %ships;

sub zip_of {
    my ($name, %files) = @_;
    write_zip("$work/$name", map { [$_, $files{$_}] } sort keys %files);
    return "$work/$name";
}

sub package_of {
    my ($cat, $sub, $app, $ver, %files) = @_;
    my $zip = zip_of(lc("$app-$ver.zip"), %files);
    add_package($vol, $cat, $sub, $app, $ver, $zip);
    $ships{"$cat/$sub/$app/$ver/BIN"} = {%files};
}

# Runs a script through the Terminal and returns what it wrote to the log.
sub job {
    my ($script, $comp, $cat, $sub, $app, $ver, $where) = @_;
    my $log = "$vol/var/log/Terminal.log";
    my $from = -s $log // 0;
    my ($rc) = run_cmd(["$vol/beos/apps/Terminal", '-t', "Vorn Manager: $app $ver", '/boot/beos/bin/perl',
                        "/boot/vorn/scripts/$script", component_args($comp, $cat, $sub, $app, $ver, $where)]);
    die "the Terminal failed with $rc" if $rc != 0;
    return substr(slurp($log), $from);
}

# The disk and the records agree: each component with a marker has every
# file it shipped in place with its bytes, and no install is half done.
sub records_true {
    my ($label) = @_;
    my @wrong;
    for my $regcomp (sort keys %ships) {
        my $reg = "$vol/vorn/registry/$regcomp";
        next unless -e "$reg/install";
        my $record = slurp("$reg/files") // '';
        my ($where) = $record =~ /^area (SYS|USER)$/m;
        for my $rel (sort keys %{ $ships{$regcomp} }) {
            push @wrong, "$regcomp: $rel" if !defined $where || (slurp("$area{$where}/$rel") // '') ne $ships{$regcomp}{$rel};
        }
    }
    push @wrong, 'a journal is left' if grep { -d "$_/pending" } glob("$vol/vorn/registry/*/*/*/*/*");
    is_deeply(\@wrong, [], "$label: every installed component has its files, the records are true");
}

sub installed {
    my ($regcomp) = @_;
    return -e "$vol/vorn/registry/$regcomp/install" ? 1 : 0;
}

# 1. Two components that ship the same path, over the user's own file.
{
    my $user = $area{USER};
    spit("$user/settings/shared.conf", "the user's settings\n");
    package_of('test', 'own', 'Alpha', '1.0', 'settings/shared.conf' => "alpha's settings\n", 'apps/Alpha/alpha' => "a\n");
    package_of('test', 'own', 'Beta', '1.0', 'settings/shared.conf' => "beta's settings\n", 'apps/Beta/beta' => "b\n");
    my $before = snapshot($user);

    my $log = job('install.pl', 'BIN', 'test', 'own', 'Alpha', '1.0', 'USER');
    ok(installed('test/own/Alpha/1.0/BIN'), 'Alpha installs over the user\'s file') or diag $log;
    records_true('Alpha installed');
    my $with_alpha = snapshot($user);

    $log = job('install.pl', 'BIN', 'test', 'own', 'Beta', '1.0', 'USER');
    like($log, qr{^install\.pl: FAILED: refused: the archive would overwrite /boot/home/config/settings/shared\.conf, which belongs to the BIN component of test/own/Alpha/1\.0; remove that component first$}m,
         'Beta is refused in one line naming the file and its owner');
    like($log, qr/^install\.pl: nothing was installed$/m, 'and says that nothing was installed');
    ok(!installed('test/own/Beta/1.0/BIN') && !-e "$vol/vorn/registry/test/own/Beta", 'Beta has no marker and no registry folder');
    is_deeply(snapshot($user), $with_alpha, 'the area is as Alpha left it');
    ok(!-e "$vol/vorn/distfiles/test/own/Beta", 'the refused download is not kept');
    records_true('Beta refused');

    $log = job('remove.pl', 'BIN', 'test', 'own', 'Alpha', '1.0', 'USER');
    is(slurp("$user/settings/shared.conf"), "the user's settings\n", 'removing Alpha brings the user\'s file back') or diag $log;
    is_deeply(snapshot($user), $before, 'and leaves the area as before');

    $log = job('install.pl', 'BIN', 'test', 'own', 'Beta', '1.0', 'USER');
    ok(installed('test/own/Beta/1.0/BIN'), 'with Alpha gone Beta installs') or diag $log;
    records_true('Beta installed');
    $log = job('remove.pl', 'BIN', 'test', 'own', 'Beta', '1.0', 'USER');
    is_deeply(snapshot($user), $before, 'removing Beta leaves the area as before, the user\'s file byte for byte');
}

# 2. Two versions of one application: the second is refused while the
# first is installed, and each installs once the other is removed.
{
    my $sys = $area{SYS};
    my $before = snapshot($sys);
    for my $ver ('1.0', '1.2') {
        my $mirror = "$vol/var/mirror/system/kernel/SerialFix/serialfix-$ver-x86.zip";
        $ships{"system/kernel/SerialFix/$ver/BIN"} = {map { $_ => scalar(`unzip -p '$mirror' '$_'`) } grep { !m{/\z} } split /\n/, `unzip -Z1 '$mirror'`};
    }
    my $log = job('install.pl', 'BIN', 'system', 'kernel', 'SerialFix', '1.0', 'SYS');
    ok(installed('system/kernel/SerialFix/1.0/BIN'), 'SerialFix 1.0 installs') or diag $log;
    my $with_one = snapshot($sys);
    $log = job('install.pl', 'BIN', 'system', 'kernel', 'SerialFix', '1.2', 'SYS');
    like($log, qr{FAILED: refused: the archive would overwrite /boot/beos/\S+, which belongs to the BIN component of system/kernel/SerialFix/1\.0}, 'SerialFix 1.2 is refused, naming 1.0');
    ok(!installed('system/kernel/SerialFix/1.2/BIN'), '1.2 has no marker');
    is_deeply(snapshot($sys), $with_one, '1.0\'s files are untouched');
    records_true('1.2 refused');

    $log = job('remove.pl', 'BIN', 'system', 'kernel', 'SerialFix', '1.0', 'SYS');
    is_deeply(snapshot($sys), $before, 'removing 1.0 leaves the area as before') or diag $log;
    $log = job('install.pl', 'BIN', 'system', 'kernel', 'SerialFix', '1.2', 'SYS');
    ok(installed('system/kernel/SerialFix/1.2/BIN'), 'then 1.2 installs') or diag $log;
    records_true('1.2 installed');
    $log = job('remove.pl', 'BIN', 'system', 'kernel', 'SerialFix', '1.2', 'SYS');
    is_deeply(snapshot($sys), $before, 'and its remove leaves the area as before');
}

# 3. Versions whose archives share a file name: each installs its own, with
# checksums and without, and a download that does not match never takes
# the place of an archive another version verified.
for my $summed (0, 1) {
    my $app = $summed ? 'SameSummed' : 'Same';
    my $stored = "$vol/vorn/distfiles/test/names/$app/same.zip";
    for my $ver ('1.0', '2.0') {
        my $zip = zip_of("same-$app-$ver.zip", "apps/$app/version" => "$ver\n");
        my $mirror = "$vol/var/mirror/test/v$ver/$app/same.zip";
        spit($mirror, slurp($zip));
        my $dir = add_package($vol, 'test', 'names', $app, $ver, undef, url => "file:///boot/var/mirror/test/v$ver/$app/same.zip");
        spit("$dir/checksums", sha256_of($zip) . "  same.zip\n") if $summed;
        $ships{"test/names/$app/$ver/BIN"} = { "apps/$app/version" => "$ver\n" };
    }
    my $how = $summed ? 'with checksums' : 'without checksums';
    my $log = job('install.pl', 'BIN', 'test', 'names', $app, '1.0', 'USER');
    ok(installed("test/names/$app/1.0/BIN"), "$how: 1.0 installs") or diag $log;
    job('remove.pl', 'BIN', 'test', 'names', $app, '1.0', 'USER');
    my $first = slurp($stored);

    my $mirror2 = "$vol/var/mirror/test/v2.0/$app/same.zip";
    my $good = slurp($mirror2);
    if ($summed) {
        spit($mirror2, "$good tampered");
        $log = job('install.pl', 'BIN', 'test', 'names', $app, '2.0', 'USER');
        like($log, qr/checksum mismatch for same\.zip/, "$how: a bad download of 2.0 is refused");
        is(slurp($stored), $first, "$how: and 1.0's verified archive is kept");
        spit($mirror2, $good);
    }
    $log = job('install.pl', 'BIN', 'test', 'names', $app, '2.0', 'USER');
    like($log, qr{same\.zip is not the archive this version names; fetching it again}, "$how: 2.0 does not take 1.0's archive");
    is(slurp("$area{USER}/apps/$app/version"), "2.0\n", "$how: 2.0 installs its own files");
    is(slurp($stored), $good, "$how: and its archive takes the place");
    records_true("$how: 2.0 installed");
    job('remove.pl', 'BIN', 'test', 'names', $app, '2.0', 'USER');
    $log = job('install.pl', 'BIN', 'test', 'names', $app, '2.0', 'USER');
    like($log, qr{using /boot/vorn/distfiles/test/names/$app/same\.zip}, "$how: its own archive is used again");
    job('remove.pl', 'BIN', 'test', 'names', $app, '2.0', 'USER');
}

# 4. file: addresses lead below the boot volume only, links included.
{
    my $outside = "$work/outside.zip";
    write_zip($outside, ['apps/Far/far', "far\n"]);
    symlink($outside, "$vol/var/mirror/to-host.zip") or die;
    symlink('/boot/var/mirror/test/v1.0/Same/same.zip', "$vol/var/mirror/to-volume.zip") or die;
    symlink('../../../../../../../../../..' . $outside, "$vol/var/mirror/climbing.zip") or die;
    my @cases = (
        ['a host path', "file://$outside", qr/names a file off the boot volume \(it is not a \/boot path\)/],
        ['a link to a host path', 'file:///boot/var/mirror/to-host.zip', qr/names a file off the boot volume \(a link in it leads to \Q$outside\E, off the boot volume\)/],
        ['a link that climbs above the volume', 'file:///boot/var/mirror/climbing.zip', qr/names a file off the boot volume \(a link in it climbs above the boot volume\)/],
        ['a link to a /boot path', 'file:///boot/var/mirror/to-volume.zip', undef],
    );
    my $n = 0;
    for my $case (@cases) {
        my ($name, $url, $refused) = @$case;
        my $app = 'Far' . ++$n;
        add_package($vol, 'test', 'far', $app, '1.0', undef, url => $url);
        my $log = job('install.pl', 'BIN', 'test', 'far', $app, '1.0', 'USER');
        if ($refused) {
            like($log, $refused, "$name: refused, saying why");
            ok(!installed("test/far/$app/1.0/BIN") && !-e "$vol/vorn/distfiles/test/far/$app", "$name: nothing was copied or installed");
        } else {
            ok(installed("test/far/$app/1.0/BIN"), "$name: installs") or diag $log;
            job('remove.pl', 'BIN', 'test', 'far', $app, '1.0', 'USER');
        }
    }
    ok(!-e "$area{USER}/apps/Far", 'nothing from off the volume reached the area');
}

done_testing();
