#!/usr/bin/perl
# An install that runs out of disk space fails cleanly wherever the space
# runs out: the install area, the registry, the archive store or the work
# folder. Each case puts a small tmpfs over one folder of the volume, fills
# it (leaving some room where the case asks), and checks that the install
# fails, leaves no marker, puts the area back as it was and keeps no half
# written file anywhere; with the room back the same install succeeds. On
# a volume that cannot be written at all, a remove of what is not installed
# says so and succeeds, and an install fails in plain words.
# The mounts live in a private mount namespace that ends with the test.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Path ();
use Test::More;
use VornTest;

private_mounts();

# Fills the file system of $dir up, then frees $room bytes of it again.
sub fill {
    my ($dir, $room) = @_;
    my $filler = "$dir/.filler";
    open(my $fh, '>:raw', $filler) or die "cannot fill $dir: $!";
    my $block = "\0" x 4096;
    while (syswrite($fh, $block)) { }
    close $fh;
    truncate($filler, (-s $filler) - $room) or die if $room;
    return $filler;
}

# Every entry below a folder except the filler; long contents as their
# length and digest, so a difference stays readable.
sub contents {
    my ($dir) = @_;
    my $all = snapshot($dir);
    delete $all->{'.filler'};
    require Digest::SHA;
    length $_ > 200 and $_ = length($_) . ' bytes, sha1 ' . Digest::SHA::sha1_hex($_) for values %$all;
    return $all;
}

# A pseudo-random, incompressible payload of $n bytes.
sub noise {
    my ($n) = @_;
    my ($x, $s) = (12345, '');
    while (length $s < $n) {
        $x = ($x * 1103515245 + 12345) % 2**31;
        $s .= pack('N', $x);
    }
    return substr($s, 0, $n);
}

my $small = "mine: a small file the archive replaces\n";
my @cases = (
    # name, folder below the volume, room left
    ['the install area is full half-way', 'home/config', 16384],
    ['the install area has no room at all', 'home/config', 0],
    ['the registry has no room for the journal', 'vorn/registry', 0],
    ['the registry has no room for the saved files', 'vorn/registry', 4096],
    ['the archive store is full', 'vorn/distfiles', 0],
    ['the work folder is full', 'vorn/tmp', 0],
);
for my $case (@cases) {
    my ($name, $folder, $room) = @$case;
    my $vol = demo_volume();
    my $work = temp_dir();
    write_zip("$work/big-1.0.zip", ['apps/Big/a-readme', "read me\n"], ['apps/Big/b-replaced', "new\n" x 2000],
              ['apps/Big/c-data', noise(200_000)]);
    add_package($vol, 'test', 'disk', 'Big', '1.0', "$work/big-1.0.zip");
    my $user = "$vol/home/config";
    spit("$user/apps/Big/b-replaced", $small);

    small_disk("$vol/$folder", '1m');
    my $filler = fill("$vol/$folder", $room);
    my $area_before = contents($user);
    my @args = component_args('BIN', 'test', 'disk', 'Big', '1.0', 'USER');
    my ($rc, $out) = run_script($vol, 'install.pl', @args);
    isnt($rc, 0, "$name: the install fails");
    like($out, qr/install\.pl: FAILED: .*\n.*nothing was installed/, "$name: and says so");
    ok(!-e "$vol/vorn/registry/test/disk/Big/1.0/BIN/install", "$name: no marker");
    ok(registry_clean($vol, 'test', 'disk', 'Big', '1.0'), "$name: nothing of it in the registry");
    is_deeply(contents($user), $area_before, "$name: the area is as before, the replaced file back")
        or diag $out;
    ok(!-e "$vol/vorn/distfiles/test", "$name: no archive or part of one is kept");

    unlink $filler;
    ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$name: with room again the install succeeds") or diag $out;
    is(length(slurp("$user/apps/Big/c-data") // ''), 200_000, "$name: and places every file");
    run_quiet('umount', "$vol/$folder");
}

# A volume mounted read-only, with a registry and without one.
for my $registry (1, 0) {
    my $vol = demo_volume();
    get_tree($vol);
    my @args = component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER');
    if ($registry) {
        my ($rc, $out) = run_script($vol, 'install.pl', @args);
        is($rc, 0, 'read-only: Tangle installs first') or diag $out;
        ($rc, $out) = run_script($vol, 'remove.pl', @args);
    } else {
        File::Path::remove_tree("$vol/vorn/registry");
    }
    my $name = $registry ? 'read-only, with a registry' : 'read-only, without a registry';
    run_quiet('mount', '--bind', $vol, $vol) && run_quiet('mount', '-o', 'remount,bind,ro', $vol)
        or die 'cannot mount the volume read-only';
    my ($rc, $out) = run_script($vol, 'remove.pl', @args);
    is($rc, 0, "$name: a remove of what is not installed succeeds") or diag $out;
    like($out, qr/not installed; nothing to remove/, "$name: and says so");
    unlike($out, qr/not fully removed|closed filehandle/, "$name: with no word of a half-done remove") or diag $out;
    ($rc, $out) = run_script($vol, 'install.pl', @args);
    isnt($rc, 0, "$name: an install fails");
    like($out, qr/^install\.pl: FAILED: .*Read-only file system\n.*nothing was installed$/m, "$name: saying why in one line")
        or diag $out;
    unlike($out, qr/closed filehandle/, "$name: and nothing else") or diag $out;
    run_quiet('umount', $vol);
}

done_testing();
