#!/usr/bin/perl
# vorn-watch.pl, which runs cvs for get.sh and update.sh, with stand-in
# commands: the silence limit and the rate limit end a command with a
# one-line reason and leave a healthy one alone; output reaches the terminal
# made printable; conflicts and files in the way are reported only below
# the three modules; a full volume is named; what the command leaves
# holding its output is ended; when the script ends the command goes too.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX ();
use Test::More;
use Time::HiRes qw(time sleep);
use VornTest;

my $watch = source_dir() . '/volume/servers/vorn-watch.pl';
my $dir = temp_dir();

# Runs COMMAND under the watcher as the script would, this process standing
# for the script; returns (status, output, report, seconds taken).
sub watched {
    my ($limits, @command) = @_;
    my ($timeout, $minrate, $window) = @$limits;
    my ($out, $report) = ("$dir/out", "$dir/report");
    my $started = time;
    my $pid = fork // die;
    if ($pid == 0) {
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $out) or die;
        # Descriptor 3 is the report's, kept open across exec.
        $^F = 3;
        open(my $r, '>', $report) or die;
        POSIX::dup2(fileno($r), 3) if fileno($r) != 3;
        exec $^X, $watch, getppid(), $timeout, $minrate, $window, $dir, @command or POSIX::_exit(127);
    }
    my $until = time + 30;
    sleep 0.02 while !waitpid($pid, POSIX::WNOHANG()) && time < $until;
    my $status = $? >> 8;
    if (time >= $until) { kill 'KILL', $pid; waitpid($pid, 0); $status = -1 }
    return ($status, slurp($out), slurp($report), time - $started);
}
sub perl_command { return ($^X, '-e', $_[0]) }
# A process that runs (a zombie has ended).
sub alive {
    my ($pid) = @_;
    my $stat = slurp("/proc/$pid/stat") // return 0;
    return $stat !~ /^\d+ \(.*\) Z /s;
}

my @cases = (
    # name, limits (TIMEOUT, MINRATE, WINDOW), command, status, report, output, most seconds
    ['a command that ends well', [5, 100, 1], [perl_command('print "U packages/a\n"; print STDERR "cvs update: note\n"')],
     0, '', qr/\A(?=.*^U packages\/a$)(?=.*^cvs update: note$)(?:[^\n]*\n){2}\z/ms, 3],
    ['a healthy reader is left alone by the rate limit', [5, 1000, 1],
     [perl_command('open(my $z, "<", "/dev/zero"); my $end = time + 3; while (time < $end) { sysread($z, my $b, 65536) } print "done\n"')],
     0, '', qr/^done\n\z/, 6],
    ['silence', [2, 0, 60], [perl_command('sleep 20')], 1, "reason the server sent nothing for 2 seconds\n", qr/^\z/, 5],
    ['a drip below the rate', [10, 100, 2],
     [perl_command('$| = 1; open(my $z, "<", "/dev/zero"); for (1 .. 20) { sysread($z, my $b, 10); print "drip\n"; sleep 1 }')],
     1, "reason the server sent less than 100 bytes a second over 2 seconds\n", qr/^drip\n/, 6],
    ['control bytes', [5, 0, 60], [perl_command('print "a\e]0;x\a\e[2J\rb\xc2\x9bc\n\xff\xfe\n", "z" x 3000, "\n"')],
     0, '', qr/^a\\x1b\]0;x\\x07\\x1b\[2J\\x0db\\xc2\\x9bc\n\\xff\\xfe\nz{2000}\.\.\.\n\z/, 3],
    ['conflicts and files in the way', [5, 0, 60],
     [perl_command('print "C packages/a/notes\nC servers/0/config\nC ../../etc/passwd\nC packages/../x\nC packages/\xc2\x9bx\nC packages/\xffx\n"; '
                 . 'print STDERR "cvs update: move away `servers/0/config\x27; it is in the way\n'
                 . 'cvs update: move away `/etc/passwd\x27; it is in the way\ncvs update: conflicts found in packages/a/notes\n"')],
     0, "conflict packages/a/notes\nin-the-way servers/0/config\n", qr/C packages\/a\/notes/, 3],
    ['a full volume', [5, 0, 60],
     [perl_command('print STDERR "cvs checkout: cannot open packages/x: No space left on device\ncvs [checkout aborted]: cannot write\n"; exit 1')],
     1, "reason the boot volume is full\n", qr/No space left/, 3],
    ['an abort', [5, 0, 60], [perl_command('print STDERR "cvs update: a note\ncvs [update aborted]: connect to x failed\n"; exit 1')],
     1, "reason connect to x failed\n", qr/aborted/, 3],
    ['silence after closing its output', [2, 0, 60], [perl_command('close STDOUT; close STDERR; sleep 20')],
     1, "reason the server sent nothing for 2 seconds\n", qr/^\z/, 5],
    ['a command that leaves a child holding its output', [5, 0, 60],
     [perl_command('if (!fork) { open(my $f, ">", "' . "$dir/orphan" . '"); print $f $$; close $f; sleep 20; exit } print "left\n"')],
     0, '', qr/^left\n\z/, 5],
);
for my $case (@cases) {
    my ($name, $limits, $command, $want_status, $want_report, $want_out, $most) = @$case;
    my ($status, $out, $report, $took) = watched($limits, @$command);
    is($status, $want_status, "$name: status $want_status");
    is($report, $want_report, "$name: the report");
    like($out, $want_out, "$name: the output");
    ok($took < $most, "$name: ends within $most s (" . sprintf('%.1f', $took) . ' s)');
}
my $orphan = slurp("$dir/orphan");
ok($orphan && !alive($orphan), 'the child left holding the output is gone');

# The script ends while the command runs: the watcher and the command go.
my $script = fork // die;
if ($script == 0) {
    my $pid = fork // die;
    if ($pid == 0) {
        open(STDOUT, '>', '/dev/null');
        $^F = 3;
        open(my $r, '>', "$dir/report2") or die;
        POSIX::dup2(fileno($r), 3) if fileno($r) != 3;
        exec $^X, $watch, getppid(), 60, 0, 60, $dir, perl_command('open(my $f, ">", "' . "$dir/runner" . '"); print $f $$; close $f; sleep 30');
    }
    sleep 30;
    POSIX::_exit(0);
}
my $until = time + 10;
sleep 0.02 while !(slurp("$dir/runner") // '') && time < $until;
my $runner = slurp("$dir/runner");
ok($runner && alive($runner), 'the command runs');
kill 'KILL', $script;
waitpid($script, 0);
$until = time + 3;
sleep 0.02 while alive($runner) && time < $until;
ok(!alive($runner), 'once the script is killed the command is gone');

done_testing();
