#!/usr/bin/perl
# CVS Get and Update on a full boot volume, through the Terminal stand-in:
# with no room at all, and with room for the Update's copy of the tree but
# not for what the server sends, each fails with one line that names the
# full volume, leaves the tree as it was and no staging folder; with the
# room back the same job succeeds. With the Terminal's log full as well,
# the reason still reaches the Terminal's output. The volume's vorn and
# var/log folders are small tmpfs in a private mount namespace that ends
# with the test.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

private_mounts();

my $vol = demo_volume();
get_tree($vol);
my $config = "$vol/vorn/servers/0/config";
my $users = slurp($config);

# A change that needs room: a new version with a large, incompressible file.
my $work = temp_dir();
my ($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', "$vol/var/cvs", 'checkout', 'packages'], dir => $work);
die $out if $rc;
my ($x, $noise) = (7, '');
while (length $noise < 1_000_000) { $x = ($x * 1103515245 + 12345) % 2**31; $noise .= pack('N', $x) }
spit("$work/packages/games/puzzle/Tangle/2.0/info", "PARSER_VERSION = 1.0\nPACKAGE_NAME = Tangle\nPACKAGE_VERSION = 2.0\n");
spit("$work/packages/games/puzzle/Tangle/2.0/notes", $noise);
for my $args (['add', 'games/puzzle/Tangle/2.0'], ['add', 'games/puzzle/Tangle/2.0/info', 'games/puzzle/Tangle/2.0/notes'],
              ['commit', '-m', 'Tangle 2.0']) {
    ($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', "$vol/var/cvs", @$args], dir => "$work/packages");
    die "cvs @$args: $out" if $rc;
}

small_disk("$vol/vorn", '6m');
sub used {
    my ($line) = grep { /^\s*\d+\s*$/ } split /\n/, (run_cmd(['df', '--output=used', '-B1', "$vol/vorn"]))[1];
    return $line + 0;
}
# Fills the file system of the volume's folder $dir (vorn unless given)
# up, then frees $room bytes of it again.
sub fill {
    my ($room, $dir) = @_;
    my $filler = "$vol/" . ($dir // 'vorn') . "/.filler";
    open(my $fh, '>:raw', $filler) or die "cannot fill: $!";
    my $block = "\0" x 4096;
    while (syswrite($fh, $block)) { }
    close $fh;
    truncate($filler, (-s $filler) - $room) or die if $room;
    return $filler;
}
sub tree_now {
    my $tree = snapshot("$vol/vorn");
    delete $tree->{$_} for grep { m{^(tmp(/|$)|\.filler$)} } keys %$tree;
    $_ = length($_) . ' bytes' for grep { length > 200 } values %$tree;
    return $tree;
}
my $log = "$vol/var/log/Terminal.log";
sub through_terminal {
    my ($script) = @_;
    my $size = -s $log // 0;
    my ($rc) = run_cmd(["$vol/beos/apps/Terminal", '-t', 'Vorn Manager: CVS', '/boot/beos/bin/sh',
                        "/boot/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], timeout => 30);
    my @lines = grep { !/^\[/ } split /\n/, substr(slurp($log) // '', $size);
    return ($rc, $lines[-1] // '', join("\n", @lines));
}

# The room each case leaves, from what the tree takes then: an Update's
# copy of the three modules needs as much as they take, and a little more
# for the journal.
my $full = qr/ \(the boot volume is full\); \/boot\/vorn is unchanged$/;
my @cases = (
    ['update.sh', 'room for the copy, not for the new version', sub { used() + 200_000 },
     qr/^update.sh: ERROR: the update failed$full/],
    ['get.sh', 'no room at all', sub { 0 }, qr/^get.sh: ERROR: (cannot create a staging folder in \/boot\/vorn\/tmp|the checkout failed)$full/],
    ['update.sh', 'no room at all', sub { 0 },
     qr/^update.sh: ERROR: (cannot create a staging folder in \/boot\/vorn\/tmp|cannot copy \/boot\/vorn\/\w+ for the update)$full/],
    ['get.sh', 'room for half the checkout', sub { int(used() / 2) }, qr/^get.sh: ERROR: the checkout failed$full/],
);
for my $case (@cases) {
    my ($script, $name, $room, $said) = @$case;
    my $filler = fill($room->());
    my $before = tree_now();
    my ($rc, $last, $all) = through_terminal($script);
    is($rc, 0, "$script, $name: the Terminal ran it");
    like($last, $said, "$script, $name: the last line names the full volume") or diag $all;
    is_deeply(tree_now(), $before, "$script, $name: the tree is as it was");
    is_deeply(staging_left($vol), [], "$script, $name: no staging folder is left");
    unlink $filler;
    ($rc, $last, $all) = through_terminal($script);
    like($last, qr/^\Q$script\E: (the package tree is up to date|.* are checked out)$/, "$script, $name: with room again it succeeds")
        or diag $all;
    is(slurp($config), $users, "$script, $name: the config is kept");
}
ok(-s "$vol/vorn/packages/games/puzzle/Tangle/2.0/notes", 'the new version arrived in the end');

# The Terminal's log is full too: the Terminal says so on its own output,
# and the job's lines, its reason the last of them, follow there.
small_disk("$vol/var/log", '64k');
# A log with room left in its last page would still take a line or two.
unlink $log;
my @fillers = (fill(0, 'var/log'), fill(0));
($rc, $out) = run_cmd(["$vol/beos/apps/Terminal", '-t', 'Vorn Manager: CVS Update', '/boot/beos/bin/sh',
                       '/boot/vorn/servers/0/update.sh', 'anoncvs', 'CLOSE'], timeout => 30);
is($rc, 0, 'with the log full as well the Terminal runs the Update');
like($out, qr/^Terminal "Vorn Manager: CVS Update": cannot write \/boot\/var\/log\/Terminal.log \(the boot volume is full\); the rest of this run goes here$/m,
     'it says the log is full');
like($out, qr/^update.sh: ERROR: (cannot create a staging folder in \/boot\/vorn\/tmp|cannot copy \/boot\/vorn\/\w+ for the update) \(the boot volume is full\); \/boot\/vorn is unchanged\n(\[[^\n]*\] Terminal "Vorn Manager: CVS Update": the program ended with status 1\n)?\z/m,
     'and the job\'s reason reaches its output') or diag $out;
unlink @fillers;
run_quiet('umount', "$vol/var/log");
run_quiet('umount', "$vol/vorn");

done_testing();
