#!/usr/bin/perl
# tools/cvs-server's record of who started it: two starts at once give one
# server, started by one of them; a stop by the other leaves it serving (a
# second run-demo on the volume must not take the first one's server away),
# and only its owner's stop, or a stop that names no owner, ends it.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use IO::Socket::INET;
use POSIX ();
use Test::More;
use VornTest;

my $vol = demo_volume();
my $tool = source_dir() . '/tools/cvs-server';
my $state = "$vol/var/run/cvs-server";

sub serves {
    my ($port) = @_;
    my $s = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port, Timeout => 5);
    close $s if $s;
    return $s ? 1 : 0;
}
sub alive { my ($pid) = @_; return kill(0, $pid) && (slurp("/proc/$pid/stat") // '') !~ /\) [ZX] / }
END { local $?; run_cmd([$tool, 'stop', $vol]) }

# Two starts at once, each in a child of its own.
my %out;
my @children;
for my $owner ('first', 'second') {
    my $file = temp_dir() . "/$owner";
    my $pid = fork // die;
    if ($pid == 0) {
        my ($rc, $out) = run_cmd([$tool, 'start', '--owner', "run $owner", $vol]);
        spit($file, "$rc\n$out");
        POSIX::_exit(0);
    }
    push @children, [$pid, $owner, $file];
}
for my $child (@children) {
    my ($pid, $owner, $file) = @$child;
    waitpid($pid, 0);
    my ($rc, $out) = split /\n/, slurp($file) // '', 2;
    is($rc, 0, "start by $owner") or diag $out;
    $out{$owner} = $out // '';
}
my @started = grep { $out{$_} =~ /^cvs-server: serving / } keys %out;
is(scalar @started, 1, 'two starts at once start one server') or diag explain \%out;
my $winner = $started[0] // 'first';
my $other = $winner eq 'first' ? 'second' : 'first';
my ($port, $pid) = $out{$winner} =~ /port (\d+) \(process (\d+)\)/;
like($out{$other}, qr/^cvs-server: already serving .* on port \Q$port\E \(process \Q$pid\E\), started by run \Q$winner\E$/m,
     'the other start finds it and says who started it');
is(slurp("$state/owner"), "run $winner\n", 'the state folder records who started it');
ok(serves($port), 'the server takes connections');

my ($rc, $out) = run_cmd([$tool, 'stop', '--owner', "run $other", $vol]);
is($rc, 0, 'a stop by the run that did not start it succeeds');
like($out, qr/^cvs-server: the server of \Q$vol\E was started by run \Q$winner\E; it is left running$/m, 'and says so');
ok(alive($pid) && serves($port), 'the server still serves');
($rc, $out) = run_cmd([$tool, 'port', $vol]);
is($out, "$port\n", 'its port is still there');
($rc, $out) = run_cmd([$tool, 'start', '--owner', "run $other", $vol]);
is(slurp("$state/owner"), "run $winner\n", 'a later start keeps the record');

($rc, $out) = run_cmd([$tool, 'stop', '--owner', "run $winner", $vol]);
is($rc, 0, 'the owner stops it');
like($out, qr/^cvs-server: stopped the server of /m, 'and is told so');
ok(!alive($pid) && !serves($port), 'the server and its port are gone');
ok(!-e "$state/owner", 'and with them the record');

# Started without an owner, the caller's process is recorded; a stop that
# names no owner ends any server.
($rc, $out) = run_cmd([$tool, 'start', $vol]);
($port, $pid) = $out =~ /port (\d+) \(process (\d+)\)/;
is(slurp("$state/owner"), "process $$\n", 'the calling process is recorded');
($rc, $out) = run_cmd([$tool, 'stop', $vol]);
ok(defined $pid && !alive($pid) && !serves($port), 'a stop with no owner ends it') or diag $out;

done_testing();
