#!/usr/bin/perl
# The swap of a CVS Get or Update into /boot/vorn: killed at random points
# (with slowed moves to widen the window), the next Get or Update always
# works and leaves no staging copy; a swap left half done by the two-move
# fallback is completed from its journal; the scripts' error branches for a
# missing include are real under dash.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX qw(:sys_wait_h);
use Test::More;
use Time::HiRes qw(time sleep);
use VornTest;

my $vol = demo_volume();
my $sh = "$vol/beos/bin/sh";
my $dash = -x '/bin/dash' ? '/bin/dash' : $sh;
my %want = map { $_ => repository_tree($vol, $_) } qw(packages scripts servers);
sub tree_is_whole {
    return !grep { !-d "$vol/vorn/$_/CVS" || !eq_hash(module_tree("$vol/vorn/$_"), $want{$_}) } sort keys %want;
}
sub run_script_sh {
    my ($script, %opt) = @_;
    return run_cmd([$dash, "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], %opt);
}

my ($rc, $out) = run_script_sh('get.sh');
is($rc, 0, 'the first get') or diag $out;

# How long a slowed get takes, so that the kills spread over all of it.
my $started = time;
($rc, $out) = run_script_sh('get.sh', env => { VORN_TEST_SWAP => 'slow' });
my $span = time - $started;
is($rc, 0, 'a slowed get') or diag $out;

my ($mid_swap, @bad) = (0);
srand(24);
for my $round (1 .. 12) {
    my $round_started = time;
    my $script = $round % 2 ? 'get.sh' : 'update.sh';
    my $pid = fork // die;
    if ($pid == 0) {
        setpgrp(0, 0);
        $ENV{VORN_TEST_SWAP} = 'slow';
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', '/dev/null');
        open(STDERR, '>&', \*STDOUT);
        { no warnings 'exec'; exec $dash, "$vol/vorn/servers/0/get.sh", 'anoncvs', 'CLOSE'; }
        POSIX::_exit(127);
    }
    if ($round % 3) {
        # Into the swap: once the journal is written, a little later.
        my $until = time + $span * 2;
        sleep 0.005 while !-e "$vol/vorn/tmp/cvs-swap" && time < $until && !waitpid($pid, WNOHANG);
        sleep(rand(0.4));
    } else {
        sleep(rand($span * 1.1));
    }
    kill 'KILL', -$pid;
    waitpid($pid, 0);
    $mid_swap++ if -e "$vol/vorn/tmp/cvs-swap";
    ($rc, $out) = run_script_sh($script);
    my $left = staging_left($vol);
    push @bad, "round $round (then $script): status $rc, left @$left\n$out"
        if $rc != 0 || @$left || !tree_is_whole();
    note(sprintf('round %d: %.1f s', $round, time - $round_started));
}
diag(sprintf('a slowed get takes %.2f s', $span));
is_deeply(\@bad, [], 'after each killed get the next get or update works, the tree is whole, nothing is left');
ok($mid_swap > 0, "some kills landed in the middle of the swap ($mid_swap)");

# A swap the two-move fallback left half done: packages is in, the old
# scripts were moved aside, the new ones not yet moved in. The next update
# completes it, with the shell helper from the servers module.
sub inode { return (stat $_[0])[1] }
my $stage = "$vol/vorn/tmp/get.half";
($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', "$vol/var/cvs", 'checkout', 'packages', 'scripts', 'servers'],
                      dir => do { mkdir $stage; $stage });
is($rc, 0, 'a staged checkout') or diag $out;
spit("$vol/vorn/tmp/cvs-swap", "stage get.half\n" . join('', map { "module $_ " . inode("$stage/$_") . "\n" } qw(packages scripts servers)));
my %new = map { $_ => inode("$stage/$_") } qw(packages scripts servers);
spit("$stage/servers/0/config", slurp("$vol/vorn/servers/0/config"));
rename("$vol/vorn/packages", "$stage/old-packages") && rename("$stage/packages", "$vol/vorn/packages") or die;
rename("$vol/vorn/scripts", "$stage/old-scripts") or die;
($rc, $out) = run_script_sh('update.sh');
is($rc, 0, 'an update after a half-done swap without /boot/vorn/scripts') or diag $out;
like($out, qr/^update.sh: finishing the swap of an interrupted CVS Get or Update$/m, 'finishes the swap first');
ok(tree_is_whole(), 'the tree is whole');
is_deeply(staging_left($vol), [], 'the journal and the staging folder are gone');

# A staging folder of a killed get (no journal) is removed.
mkdir "$vol/vorn/tmp/get.stale" or die;
spit("$vol/vorn/tmp/get.stale/packages/x", "left\n");
($rc, $out) = run_script_sh('update.sh');
is($rc, 0, 'an update with a stale staging folder');
like($out, qr/removing the staging folder of an interrupted CVS Get or Update/, 'says it removes it');
is_deeply(staging_left($vol), [], 'and it is gone');

# A journal naming anything but a staging folder of /boot/vorn/tmp is
# dropped, and nothing it names is touched.
for my $name ('../../var', 'get.x/../../../var', 'packages') {
    spit("$vol/vorn/tmp/cvs-swap", "stage $name\nmodule packages 1\n");
    my $mirror = snapshot("$vol/var/mirror");
    ($rc, $out) = run_script_sh('update.sh');
    is($rc, 0, "an update with a journal naming \"$name\"") or diag $out;
    like($out, qr/the journal \/boot\/vorn\/tmp\/cvs-swap names no staging folder; it is removed/, 'drops the journal');
    ok(tree_is_whole() && eq_hash(snapshot("$vol/var/mirror"), $mirror), 'and touches nothing else');
    is_deeply(staging_left($vol), [], 'the journal is gone');
}

# A missing include ends the script with its own message under dash.
for my $case (['servers/0/server.sh', qr/^get.sh: ERROR: cannot read \S+\/servers\/0\/server.sh$/],
              ['servers/vorn-boot.sh', qr/^get.sh: ERROR: \/boot\/vorn\/servers\/vorn-boot.sh is missing$/]) {
    my ($file, $message) = @$case;
    rename("$vol/vorn/$file", "$vol/vorn/$file.away") or die;
    ($rc, $out) = run_script_sh('get.sh');
    is($rc, 1, "without $file get.sh fails under $dash");
    like($out, $message, 'with its own message');
    rename("$vol/vorn/$file.away", "$vol/vorn/$file") or die;
}

done_testing();
