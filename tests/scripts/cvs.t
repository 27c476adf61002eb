#!/usr/bin/perl
# get.sh and update.sh against the demo volume's local CVS repository, run
# through the Terminal stand-in as the program runs them.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
my $terminal = "$vol/beos/apps/Terminal";
my @get = ($terminal, '-t', 'Vorn Manager: CVS Get', '/boot/beos/bin/sh', '/boot/vorn/servers/0/get.sh');
my @update = ($terminal, '-t', 'Vorn Manager: CVS Update', '/boot/beos/bin/sh', '/boot/vorn/servers/0/update.sh');
my $log = "$vol/var/log/Terminal.log";

ok(-f "$vol/vorn/scripts/install.pl" && !-e "$vol/vorn/scripts/CVS", 'before the get the scripts are there unversioned');
ok(!-e "$vol/vorn/packages", 'and there is no package tree');

my ($rc, $out) = run_cmd([$update[0], @update[1 .. 4], 'anoncvs', 'CLOSE']);
like(slurp($log), qr/update.sh: ERROR: \/boot\/vorn\/packages is not checked out; use CVS Get first/, 'an update before the get says to get first');

for my $user ('-x', 'a b', '', 'x@y') {
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/get.sh", $user, 'CLOSE']);
    isnt($rc, 0, "get.sh refuses the user name \"$user\"");
}
($rc) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/get.sh", 'anoncvs', 'LATER']);
isnt($rc, 0, 'get.sh refuses an unknown close word');

# A root that does not exist: the get fails and the tree stays as it was.
my $config = "$vol/vorn/servers/0/config";
my $good = slurp($config);
spit($config, "CVSROOT = /boot/var/nothing\n");
($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/get.sh", 'anoncvs', 'CLOSE']);
isnt($rc, 0, 'a get from a missing repository fails');
like($out, qr{get.sh: ERROR: the checkout failed \(\S+/var/nothing/CVSROOT: No such file or directory\); /boot/vorn is unchanged\n\z},
     'and its last line says why and that the tree is unchanged');
ok(-f "$vol/vorn/scripts/install.pl" && !-e "$vol/vorn/packages", 'the unversioned scripts are still there');
spit($config, $good);

($rc) = run_cmd([@get, 'anoncvs', 'STAYOPEN']);
is($rc, 0, 'CVS Get through the Terminal');
like(slurp($log), qr/get.sh: \/boot\/vorn\/packages, \/boot\/vorn\/scripts and \/boot\/vorn\/servers are checked out/, 'the log says the tree is checked out');
for my $m (qw(packages scripts servers)) {
    ok(-d "$vol/vorn/$m/CVS", "/boot/vorn/$m/CVS exists");
}
ok(-f "$vol/vorn/packages/graphics/viewers/Glimpse/2.0b1/info", 'the package tree is there');
ok(-f "$vol/vorn/scripts/install.pl" && -f "$vol/vorn/servers/0/get.sh", 'the scripts and servers are checked-out copies');
is_deeply([map { s{.*/}{}r } glob("$vol/vorn/tmp/*")], [], 'no staging folder is left');

# Update picks up a committed version and, with -P, drops a removed one.
($rc, $out) = run_cmd([source_dir() . '/tools/demo-volume', '--commit-change', $vol]);
is($rc, 0, 'a new version is committed to the repository') or diag $out;
my ($new) = $out =~ m{committed games/puzzle/Tangle/(\S+)};
my $work = temp_dir();
my $root = "$vol/var/cvs";
($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', $root, 'checkout', 'packages'], dir => $work);
is($rc, 0, 'a second checkout for a removal');
my $gone = "$work/packages/graphics/viewers/Glimpse/1.0";
my @files = map { s{.*/}{}r } grep { -f } glob("$gone/*");
unlink "$gone/$_" for @files;
($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', $root, 'remove', @files], dir => $gone);
($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', $root, 'commit', '-m', 'drop Glimpse 1.0', 'graphics/viewers/Glimpse/1.0'], dir => "$work/packages");
is($rc, 0, 'Glimpse 1.0 is removed from the repository') or diag $out;

($rc) = run_cmd([@update, 'anoncvs', 'STAYOPEN']);
is($rc, 0, 'CVS Update through the Terminal');
like(slurp($log), qr/update.sh: the package tree is up to date/, 'the log says the tree is up to date');
ok(defined $new && -f "$vol/vorn/packages/games/puzzle/Tangle/$new/info", "the new version Tangle $new arrived");
ok(!-e "$vol/vorn/packages/graphics/viewers/Glimpse/1.0", 'the removed version is pruned');
ok(-f "$vol/vorn/packages/graphics/viewers/Glimpse/1.2/info", 'the others stay');

# A second get replaces the tree with a fresh checkout.
($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/get.sh", 'anoncvs', 'CLOSE']);
is($rc, 0, 'a second get succeeds') or diag $out;
ok(-f "$vol/vorn/packages/games/puzzle/Tangle/$new/info" && -d "$vol/vorn/packages/CVS", 'and brings the current tree');

# Another job that holds the lock and does not end: the next one waits
# LOCKWAIT seconds, then names who holds it and changes nothing.
{
    use Fcntl qw(:flock);
    open(my $lock, '>>', "$vol/vorn/tmp/.cvs-lock") or die;
    flock($lock, LOCK_EX) or die;
    spit($config, $good . "LOCKWAIT = 2\n");
    my $before = snapshot("$vol/vorn/packages");
    my $started = time;
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/update.sh", 'anoncvs', 'CLOSE'], timeout => 30);
    my $took = time - $started;
    isnt($rc, 0, 'an update while another job holds the lock fails');
    is($out, "update.sh: waiting for another CVS Get or Update to end\n"
           . "update.sh: ERROR: /boot/vorn/tmp/.cvs-lock is still held after 2 seconds (held by process $$ (perl)); /boot/vorn is unchanged\n",
       'after LOCKWAIT seconds, naming the process that holds the lock');
    ok($took < 10, sprintf('within its bound (%.0f s)', $took));
    ok(eq_hash(snapshot("$vol/vorn/packages"), $before), 'the tree is as it was');
    close $lock;
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/update.sh", 'anoncvs', 'CLOSE'], timeout => 30);
    is($rc, 0, 'once the lock is free the update runs') or diag $out;
    spit($config, $good);
}

done_testing();
