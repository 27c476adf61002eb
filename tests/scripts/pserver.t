#!/usr/bin/perl
# get.sh and update.sh over a real cvs pserver on loopback (tools/cvs-server):
# the anonymous login, Get and Update through the Terminal stand-in, and a
# server that refuses the connection, refuses the login, stalls before or
# after the login, drips messages full of control bytes, or is killed
# half-way: each ends with a one-line reason in bounded time, shows nothing
# raw and leaves the tree as it was. A job whose shell is killed while cvs
# runs leaves nothing running and the lock free, and the next one works.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use IO::Select;
use IO::Socket::INET;
use POSIX qw(:sys_wait_h);
use Test::More;
use Time::HiRes qw(time sleep);
use VornTest;

my $vol = demo_volume();
my ($server, $port) = cvs_server($vol);
my $config = "$vol/vorn/servers/0/config";
my $served = slurp($config);
like($served, qr{^CVSROOT = :pserver:127\.0\.0\.1:$port\Q$vol\E/var/cvs$}m, 'server 0 names the pserver on loopback');

my $terminal = "$vol/beos/apps/Terminal";
my $log = "$vol/var/log/Terminal.log";
sub through_terminal {
    my ($script, $title) = @_;
    my $size = -s $log // 0;
    my ($rc) = run_cmd([$terminal, '-t', "Vorn Manager: $title", '/boot/beos/bin/sh', "/boot/vorn/servers/0/$script",
                        'anoncvs', 'STAYOPEN']);
    return ($rc, substr(slurp($log) // '', $size));
}
sub checked_out_as_repository {
    my ($root) = @_;
    return !grep { !eq_hash(module_tree("$root/vorn/$_"), repository_tree($vol, $_)) } qw(packages scripts servers);
}

my ($rc, $out) = through_terminal('get.sh', 'CVS Get');
is($rc, 0, 'CVS Get over pserver through the Terminal');
like($out, qr{get.sh: logging in to :pserver:anoncvs\@127\.0\.0\.1:$port\Q$vol\E/var/cvs as an anonymous user}, 'logs in anonymously');
like($out, qr{checked out\n}, 'and checks the tree out');
like(slurp("$vol/home/.cvspass"), qr{^/1 :pserver:anoncvs\@127\.0\.0\.1:$port\Q$vol\E/var/cvs A$}m, 'the empty password is stored on the volume');
ok(checked_out_as_repository($vol), 'the three modules are as the repository holds them');
is(slurp($config), $served, 'the volume keeps its choice of server');
is_deeply(staging_left($vol), [], 'no staging folder is left');

($rc, $out) = run_cmd([source_dir() . '/tools/demo-volume', '--commit-change', $vol]);
my ($new) = $out =~ m{committed games/puzzle/Tangle/(\S+)};
($rc, $out) = through_terminal('update.sh', 'CVS Update');
is($rc, 0, 'CVS Update over pserver through the Terminal');
unlike($out, qr/logging in/, 'the stored password is used');
ok(defined $new && -f "$vol/vorn/packages/games/puzzle/Tangle/$new/info", "the new version Tangle $new arrived");
ok(checked_out_as_repository($vol), 'the tree is as the repository holds it');
is_deeply(staging_left($vol), [], 'no staging folder is left');

# Servers that misbehave. Each is given to the scripts by server 0's config.
sub point_at {
    my ($at, @extra) = @_;
    spit($config, join('', map { "$_\n" } "CVSROOT = :pserver:127.0.0.1:$at$vol/var/cvs", @extra));
}
my @helpers;
sub helper {
    my ($code) = @_;
    my $listener = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16, ReuseAddr => 1) or die;
    my $pid = fork // die;
    if ($pid == 0) {
        # A group of its own, so that the end of the test stops the
        # helper's children too.
        setpgrp(0, 0);
        $code->($listener);
        POSIX::_exit(0);
    }
    push @helpers, $pid;
    my $at = $listener->sockport;
    close $listener;
    return $at;
}
END { local $?; kill "KILL", -$_ for @helpers; waitpid($_, 0) for @helpers }

# A port nobody listens on: bound, then closed.
sub closed_port {
    my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 1) or die;
    my $p = $s->sockport;
    close $s;
    return $p;
}
# Accepts connections and never answers.
sub silent_port {
    return helper(sub {
        my ($l) = @_;
        my @held;
        while (my $c = $l->accept) { push @held, $c }
    });
}
# Forwards connections to the real server, counting the bytes the
# server sends (into $count_file); with $kill_after, kills the whole server
# once that many bytes have come from it.
sub proxy_port {
    my ($count_file, $kill_after) = @_;
    return helper(sub {
        my ($l) = @_;
        $SIG{CHLD} = 'IGNORE';
        my $total = 0;
        my $killed = 0;
        while (my $c = $l->accept) {
            my $up = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port) or next;
            my $sel = IO::Select->new($c, $up);
            my $open = 1;
            while ($open && (my @ready = $sel->can_read(30))) {
                for my $from (@ready) {
                    my $to = $from == $c ? $up : $c;
                    my $n = sysread($from, my $buf, 512);
                    if (!$n) { $open = 0; last }
                    # What the killed server had sent but the kernel still
                    # held is lost with it.
                    next if $killed && $from == $up;
                    syswrite($to, $buf);
                    next if $from == $c;
                    $total += $n;
                    spit($count_file, "$total\n");
                    if ($kill_after && $total >= $kill_after) {
                        kill 'KILL', -$server;
                        $killed = 1;
                    }
                }
            }
            close $c;
            close $up;
        }
    });
}

# A pserver of its own: takes the login of each connection (at most 20,
# each in a child that ends itself within 30 s), answers it, notes it in
# $note, and then either holds the connection silent ('stall') or drips a
# message every 2 s ('drip'), whose text carries a terminal's control bytes.
sub hostile_port {
    my ($how, $note) = @_;
    return helper(sub {
        my ($l) = @_;
        $SIG{CHLD} = 'IGNORE';
        alarm 90;
        for (1 .. 20) {
            my $c = $l->accept or last;
            my $pid = fork // next;
            if ($pid) { close $c; next }
            alarm 30;
            $c->autoflush(1);
            while (my $line = <$c>) { last if $line eq "END AUTH REQUEST\n" }
            print $c "I LOVE YOU\n";
            spit($note, "logged in\n") if $note;
            if ($how eq 'drip') {
                for my $n (1 .. 14) {
                    print $c "M drip $n \e]0;owned\a\e[2J\r\xc2\x9b1m\xff\n" or last;
                    sleep 2;
                }
            } else {
                sleep 30;
            }
            POSIX::_exit(0);
        }
    });
}

sub tree_now {
    my $tree = snapshot("$vol/vorn");
    delete $tree->{$_} for grep { m{^(tmp|servers/0/config)(/|$)} } keys %$tree;
    return $tree;
}

# The bytes a whole Get and a whole Update take, through a proxy that kills
# nothing: half of each is where the server is killed below.
my $counts = temp_dir();
my %size;
for my $script ('get.sh', 'update.sh') {
    point_at(proxy_port("$counts/$script"));
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE']);
    is($rc, 0, "$script through a proxy") or diag $out;
    $size{$script} = slurp("$counts/$script") + 0;
}
# An update with something to fetch.
run_cmd([source_dir() . '/tools/demo-volume', '--commit-change', $vol]);

my @faults = (
    ['connection refused', sub { point_at(closed_port()) }, qr/\(connect to 127\.0\.0\.1\S* failed: Connection refused\)/],
    ['a login refused', sub {
        spit("$vol/var/cvs/CVSROOT/passwd", 'anoncvs:' . crypt('secret', 'ab') . ":nobody\n");
        point_at($port);
     }, qr/\(authorization failed: server 127\.0\.0\.1 rejected access to \Q$vol\E\/var\/cvs for user anoncvs\)/],
    ['a stalled server', sub { point_at(silent_port(), 'TIMEOUT = 2') }, qr/\(the server sent nothing for 2 seconds\)/],
    ['the server killed half-way', sub {
        my ($script) = @_;
        point_at(proxy_port("$counts/killed-$script", int($size{$script} / 2)));
     }, qr/\(end of file from server \(consult above messages if any\)\)/],
    ['a server that stalls after the login', sub { point_at(hostile_port('stall'), 'TIMEOUT = 2') },
     qr/\(the server sent nothing for 2 seconds\)/],
    ['a server that drips a message every 2 s', sub { point_at(hostile_port('drip'), 'TIMEOUT = 5', 'MINRATE = 100', 'WINDOW = 4') },
     qr/\(the server sent less than 100 bytes a second over 4 seconds\)/,
     qr/^drip 1 \\x1b\]0;owned\\x07\\x1b\[2J\\x0d\\xc2\\x9b1m\\xff$/m],
);
for my $script ('get.sh', 'update.sh') {
    for my $fault (@faults) {
        my ($name, $prepare, $reason, $shown) = @$fault;
        my $passwd = slurp("$vol/var/cvs/CVSROOT/passwd");
        ($server, $port) = cvs_server($vol) if (run_cmd([source_dir() . '/tools/cvs-server', 'port', $vol]))[0] != 0;
        $prepare->($script);
        my $before = tree_now();
        my $started = time;
        ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], timeout => 30);
        my $took = time - $started;
        ok($rc > 0, "$script, $name: fails");
        my ($last) = $out =~ /([^\n]*)\n\z/;
        like($last // '', qr/^\Q$script\E: ERROR: .*$reason; \/boot\/vorn is unchanged$/, "$script, $name: the last line says why")
            or diag $out;
        ok($took < 15, "$script, $name: within bounded time (" . sprintf('%.1f', $took) . ' s)');
        unlike($out, qr/[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xff/, "$script, $name: no control byte reaches the terminal");
        like($out, $shown, "$script, $name: the server's messages are shown made printable") if $shown;
        is_deeply(tree_now(), $before, "$script, $name: the tree is as before");
        is_deeply(staging_left($vol), [], "$script, $name: no staging folder is left");
        spit("$vol/var/cvs/CVSROOT/passwd", $passwd);
    }
}

# The shell of a Get or Update killed while cvs waits on a server that
# stalls after the login: nothing of the job lives on, the lock is free at
# once, and the next run succeeds with the tree whole and the config kept.
use Fcntl qw(:flock);
sub job_processes {
    my ($mark) = @_;
    return grep { index(slurp("/proc/$_/cmdline") // '', $mark) >= 0 } map { m{(\d+)$} } glob('/proc/[0-9]*');
}
sub lock_free {
    open(my $lock, '>>', "$vol/vorn/tmp/.cvs-lock") or return 0;
    my $free = flock($lock, LOCK_EX | LOCK_NB);
    close $lock;
    return $free;
}
# A CVS Terminal closed early is the same, and says so.
for my $case (['get.sh', 'KILL'], ['update.sh', 'KILL'], ['update.sh', 'HUP'], ['update.sh', 'TERM', 'Terminal']) {
    my ($script, $signal, $through) = @$case;
    my $name = $through ? "$script, its Terminal closed by SIG$signal while cvs runs"
                        : "$script, its shell killed by SIG$signal while cvs runs";
    my $said = "$counts/said-$script-$signal";
    ($server, $port) = cvs_server($vol) if (run_cmd([source_dir() . '/tools/cvs-server', 'port', $vol]))[0] != 0;
    my $note = "$counts/login-$script-$signal";
    my $at = hostile_port('stall', $note);
    my $mark = ":$at$vol/var/cvs";
    point_at($at, 'TIMEOUT = 30');
    my $pid = fork // die;
    if ($pid == 0) {
        setpgrp(0, 0);
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $said);
        open(STDERR, '>&', \*STDOUT);
        my @job = ('/boot/beos/bin/sh', "/boot/vorn/servers/0/$script", 'anoncvs', 'CLOSE');
        exec $through ? ($terminal, '-t', 'Vorn Manager: CVS Update', @job) : ("$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", @job[2, 3])
            or POSIX::_exit(127);
    }
    my $until = time + 10;
    sleep 0.05 while !-e $note && time < $until;
    ok(-e $note && job_processes($mark), "$name: cvs was logged in") or diag slurp($note);
    my @holding = grep { my $p = $_; grep { (readlink($_) // '') eq "$vol/vorn/tmp/.cvs-lock" } glob("/proc/$p/fd/*") }
        job_processes($mark);
    is_deeply(\@holding, [], "$name: neither cvs nor its watcher has the lock's descriptor");
    kill $signal, $pid;
    waitpid($pid, 0);
    $until = time + 3;
    sleep 0.05 while job_processes($mark) && time < $until;
    is_deeply([job_processes($mark)], [], "$name: nothing of the job lives on");
    ok(lock_free(), "$name: the lock is free");
    kill 'KILL', -$pid;
    if ($through) {
        my $line = "Terminal \"Vorn Manager: CVS Update\": the Terminal was closed (SIG$signal) before "
                 . "/boot/vorn/servers/0/$script ended; the job did not finish";
        is(slurp($said), "$line\n", "$name: the Terminal says the job did not finish");
        like(slurp($log), qr/^\[[^\]]+\] \Q$line\E$/m, "$name: and so does its log");
    }

    point_at($port);
    my $users = slurp($config);
    my $started = time;
    ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], timeout => 30);
    is($rc, 0, "$name: the next $script succeeds") or diag $out;
    ok(time - $started < 15, "$name: at once");
    ok(checked_out_as_repository($vol), "$name: the tree is whole");
    is(slurp($config), $users, "$name: the config is kept");
    is_deeply(staging_left($vol), [], "$name: no staging folder is left");
}

done_testing();
