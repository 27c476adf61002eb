#!/usr/bin/perl
# Runs cvs for get.sh and update.sh (server.sh starts it with the volume's
# perl):
#   vorn-watch.pl SCRIPT-PID TIMEOUT MINRATE WINDOW DIR COMMAND [ARG...]
# COMMAND runs in DIR with standard input from /dev/null and no descriptor
# but its output and messages, and dies with this watcher, which dies with
# the script (process SCRIPT-PID): nothing the job starts outlives it. It
# stays in the script's process group, so that ssh can still ask for a
# password on the terminal, and a closed terminal hangs up all of them. The command is ended when it reads nothing for
# TIMEOUT seconds, or less than MINRATE bytes a second over a window of
# WINDOW seconds (MINRATE 0: no such limit); its reads are the rchar count
# of /proc/PID/io, the bytes from the server and the files it reads.
# Its output and messages are shown as they come, each line made printable
# first, so a server's bytes never reach the terminal raw.
# On descriptor 3 it reports one item a line: "reason TEXT" when the command
# failed, "conflict PATH" for each file whose merge conflicted,
# "in-the-way PATH" for each file that kept cvs from writing its own copy
# and "unknown PATH" for each file or folder cvs does not know.
# Exit status: 0 when the command ended with status 0, else 1.
use strict;
use warnings;
use IO::Select;
use POSIX qw(:sys_wait_h);
use Time::HiRes qw(time);

my $LINE_MAX = 2000;

my ($script, $timeout, $minrate, $window, $dir, @command) = @ARGV;
die "usage: vorn-watch.pl SCRIPT-PID TIMEOUT MINRATE WINDOW DIR COMMAND [ARG...]\n"
    unless @command && $script =~ /^\d+$/ && $timeout =~ /^\d+$/ && $minrate =~ /^\d+$/ && $window =~ /^\d+$/;

# The kernel sends SIGKILL when the parent ends (prctl PR_SET_PDEATHSIG);
# false where this perl cannot ask for it.
sub die_with_parent {
    my $prctl = eval { require 'syscall.ph'; &SYS_prctl() } or return 0;
    return syscall($prctl, 1, 9, 0, 0, 0) == 0;
}

die_with_parent();
exit 1 if getppid() != $script;

open(my $report, '>&=', 3) or die "vorn-watch.pl: no report descriptor: $!\n";
$report->autoflush(1);
STDOUT->autoflush(1);
$SIG{PIPE} = 'IGNORE';

pipe(my $out_r, my $out_w) or die "vorn-watch.pl: pipe: $!\n";
pipe(my $err_r, my $err_w) or die "vorn-watch.pl: pipe: $!\n";
my $watcher = $$;
my $pid = fork // die "vorn-watch.pl: fork: $!\n";
if ($pid == 0) {
    open(STDIN, '<', '/dev/null');
    open(STDOUT, '>&', $out_w);
    open(STDERR, '>&', $err_w);
    # Descriptors inherited from the script (the lock's among them, where
    # the script missed one) end here.
    if (opendir(my $fds, '/proc/self/fd')) {
        my @open = grep { /^\d+$/ && $_ > 2 } readdir $fds;
        closedir $fds;
        POSIX::close($_) for @open;
    }
    die_with_parent();
    POSIX::_exit(1) if getppid() != $watcher;
    chdir $dir or do { print STDERR "vorn-watch.pl: cannot enter $dir: $!\n"; POSIX::_exit(1) };
    { no warnings 'exec'; exec { $command[0] } @command; }
    print STDERR "vorn-watch.pl: cannot run $command[0]: $!\n";
    POSIX::_exit(1);
}
close $out_w;
close $err_w;

# A line as the terminal may show it: control characters (C0, DEL and, in
# UTF-8, C1) and, in a line that is not UTF-8, every byte above 127, written
# as \xHH; at most $LINE_MAX bytes.
sub printable {
    my ($line) = @_;
    my $cut = length $line > $LINE_MAX;
    $line = substr($line, 0, $LINE_MAX) if $cut;
    my $text = $line;
    if (utf8::decode($text)) {
        $line =~ s/([\x00-\x08\x0a-\x1f\x7f]|\xc2[\x80-\x9f])/join('', map { sprintf('\\x%02x', ord) } split m{}, $1)/ge;
    } else {
        $line =~ s/([\x00-\x08\x0a-\x1f\x7f-\xff])/sprintf('\\x%02x', ord $1)/ge;
    }
    return $cut ? "$line..." : $line;
}

# A path cvs names that the script may move and show: below one of the
# three modules, every part a plain name, UTF-8 without control characters.
sub module_path {
    my ($path) = @_;
    return undef if printable($path) ne $path;
    my @parts = split m{/}, $path, -1;
    return undef unless @parts >= 2 && $parts[0] =~ /^(packages|scripts|servers)$/;
    return undef if grep { $_ eq '' || $_ eq '.' || $_ eq '..' } @parts;
    return $path;
}

my (@messages, @conflicts, @unknown, %in_the_way, $full);
my %pending = ($out_r => '', $err_r => '');
sub take_line {
    my ($from, $line) = @_;
    print STDOUT printable($line), "\n";
    if ($from == $out_r) {
        if ($line =~ /^([C?]) (.+)$/ && defined(my $path = module_path($2))) {
            push @{ $1 eq 'C' ? \@conflicts : \@unknown }, $path;
        }
        return;
    }
    push @messages, printable($line) if @messages < 200;
    if ($line =~ /move away [`'](.+)'; it is in the way$/) {
        my $path = module_path($1);
        $in_the_way{$path} = 1 if defined $path;
    } elsif ($line =~ /conflicts found in (.+)$/) {
        my $path = module_path($1);
        push @conflicts, $path if defined $path;
    }
    $full = 1 if $line =~ /No space left on device|Disk quota exceeded/;
}
sub take {
    my ($from, $data) = @_;
    $pending{$from} .= $data;
    while ($pending{$from} =~ s/^([^\n]*)\n//) {
        take_line($from, $1);
    }
    if (length $pending{$from} > $LINE_MAX) {
        take_line($from, $pending{$from});
        $pending{$from} = '';
    }
}

sub rchar {
    open(my $io, '<', "/proc/$pid/io") or return undef;
    my $first = <$io>;
    close $io;
    return defined $first && $first =~ /^rchar:\s*(\d+)/ ? $1 : undef;
}

# The command and every process below it.
sub job {
    my %parent;
    for my $stat (glob('/proc/[0-9]*/stat')) {
        open(my $f, '<', $stat) or next;
        my $line = <$f>;
        close $f;
        $parent{$1} = $2 if defined $line && $line =~ /^(\d+) \(.*\) \S+ (\d+)/s;
    }
    my @job = ($pid);
    for (my $i = 0; $i < @job; $i++) {
        push @job, grep { $parent{$_} == $job[$i] } keys %parent;
    }
    return @job;
}

my ($stopped, $status);
sub stop {
    my ($why) = @_;
    $stopped //= $why;
    kill 'TERM', job();
    for (1 .. 20) {
        if (waitpid($pid, WNOHANG) == $pid) {
            $status = $?;
            return;
        }
        select(undef, undef, undef, 0.05);
    }
    kill 'KILL', job();
    waitpid($pid, 0);
    $status = $?;
}
for my $signal (qw(HUP INT TERM)) {
    $SIG{$signal} = sub { $stopped //= "stopped by SIG$signal" };
}

# After the command ended, the processes it left that still hold its output
# (they were its children, now the children of init or of a subreaper): each
# one with the pipe open is ended.
sub stop_orphans {
    my %ours = map { join(':', (stat $_)[0, 1]) => 1 } $out_r, $err_r;
    for my $fd (glob('/proc/[0-9]*/fd/[0-9]*')) {
        my ($other) = $fd =~ m{^/proc/(\d+)/} or next;
        next if $other == $$;
        my @st = stat($fd) or next;
        kill 'KILL', $other if $ours{"$st[0]:$st[1]"};
    }
}

my $select = IO::Select->new($out_r, $err_r);
my $started = time;
my ($last, $quiet_since, $window_start, $window_reads) = (undef, $started, $started, undef);
my $ended_at;
while (1) {
    if ($select->count) {
        for my $from ($select->can_read(0.2)) {
            my $n = sysread($from, my $data, 65536);
            if ($n) {
                take($from, $data);
            } else {
                $select->remove($from);
            }
        }
    } else {
        # The command closed its output but may still run: the limits hold.
        select(undef, undef, undef, 0.2);
    }
    my $now = time;
    if (!defined $status) {
        if (waitpid($pid, WNOHANG) == $pid) {
            $status = $?;
        } elsif (defined $stopped) {
            stop($stopped);
        } elsif (getppid() != $script) {
            stop('the script ended');
        } elsif (defined(my $reads = rchar())) {
            if (!defined $last || $reads != $last) {
                ($last, $quiet_since) = ($reads, $now);
            }
            $window_reads //= $reads;
            if ($now - $quiet_since >= $timeout) {
                stop("the server sent nothing for $timeout seconds");
            } elsif ($minrate > 0 && $now - $window_start >= $window) {
                if ($reads - $window_reads < $minrate * ($now - $window_start)) {
                    stop("the server sent less than $minrate bytes a second over $window seconds");
                }
                ($window_start, $window_reads) = ($now, $reads);
            }
        }
    }
    # What the command started may hold its output open after it ended:
    # the rest is read for a moment, then those processes go.
    if (defined $status) {
        last if !$select->count;
        $ended_at //= $now;
        if ($now - $ended_at > 2) {
            stop_orphans();
            last;
        }
    }
}
for my $from ($out_r, $err_r) {
    take_line($from, $pending{$from}) if $pending{$from} ne '';
}

my %seen;
print $report "conflict $_\n" for grep { !$in_the_way{$_} && !$seen{$_}++ } @conflicts;
print $report "in-the-way $_\n" for sort keys %in_the_way;
print $report "unknown $_\n" for @unknown;
exit 0 if !defined $stopped && $status == 0;

my $reason = $stopped;
if (!defined $reason && $full) {
    $reason = 'the boot volume is full';
}
if (!defined $reason) {
    for my $line (@messages) {
        if ($line =~ /aborted\]: (.*)$/) {
            $reason = $1;
            last;
        }
    }
}
if (!defined $reason) {
    ($reason) = grep { /\S/ } @messages;
    $reason =~ s/^cvs [^:]*: // if defined $reason;
}
$reason //= $status & 127 ? 'cvs was killed by signal ' . ($status & 127) : 'cvs ended with status ' . ($status >> 8);
print $report "reason $reason\n";
exit 1;
