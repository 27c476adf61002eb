# Helpers of the script tests that need a display: a private Xvfb screen,
# programs started in the background with their own environment, and
# windows looked up by title with xdotool. Every wait is bounded.
package VornScreen;

use strict;
use warnings;
use Exporter qw(import);
use Fcntl qw(F_SETFD);
use POSIX ();

our @EXPORT = qw(find_program start_xvfb start_bg wait_exit window_of window_appears);

# The first executable of that name on PATH, or undef.
sub find_program {
    my ($name) = @_;
    my ($path) = grep { -f && -x } map { "$_/$name" } split /:/, $ENV{PATH} // '';
    return $path;
}

my @servers;
END { local $?; for my $pid (@servers) { kill 'TERM', $pid; waitpid($pid, 0) } }

# Starts Xvfb on a display number it picks free itself; the display name
# (":N"), or undef when it did not start. It ends with the test.
sub start_xvfb {
    my $xvfb = find_program('Xvfb') or return undef;
    pipe(my $r, my $w) or die;
    my $server = fork // die;
    if ($server == 0) {
        close $r;
        fcntl($w, F_SETFD, 0);
        open(STDOUT, '>', '/dev/null');
        open(STDERR, '>', '/dev/null');
        exec $xvfb, '-displayfd', fileno($w), '-nolisten', 'tcp', '-screen', '0', '800x600x24';
        POSIX::_exit(127);
    }
    close $w;
    push @servers, $server;
    my $number;
    eval {
        local $SIG{ALRM} = sub { die "timeout\n" };
        alarm 20;
        $number = <$r>;
        alarm 0;
    };
    close $r;
    return defined $number && $number =~ /^(\d+)/ ? ":$1" : undef;
}

# Starts a program in the background with these environment entries added
# (undef removes one); its pid.
sub start_bg {
    my ($env, @argv) = @_;
    my $pid = fork // die;
    if ($pid == 0) {
        for my $name (keys %$env) {
            if (defined $env->{$name}) { $ENV{$name} = $env->{$name} } else { delete $ENV{$name} }
        }
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', '/dev/null');
        open(STDERR, '>', '/dev/null');
        { no warnings 'exec'; exec { $argv[0] } @argv; }
        POSIX::_exit(126);
    }
    return $pid;
}

# The exit status of a program started by start_bg once it has ended, or
# undef when it still runs after that many seconds.
sub wait_exit {
    my ($pid, $seconds) = @_;
    for (0 .. $seconds * 20) {
        return $? >> 8 if waitpid($pid, POSIX::WNOHANG()) == $pid;
        select(undef, undef, undef, 0.05);
    }
    return undef;
}

# The id of the window with exactly that title, or undef.
sub window_of {
    my ($display, $title) = @_;
    open(my $saved, '>&', \*STDERR) or die;
    open(STDERR, '>', '/dev/null');
    my $ok = open(my $out, '-|', 'env', "DISPLAY=$display", 'xdotool', 'search', '--name', "^\Q$title\E\$");
    open(STDERR, '>&', $saved);
    return undef unless $ok;
    my ($id) = grep { /^\d+$/ } map { chomp; $_ } <$out>;
    close $out;
    return $id;
}

# Waits up to ten seconds for that window; its id or undef.
sub window_appears {
    my ($display, $title) = @_;
    for (1 .. 200) {
        my $id = window_of($display, $title);
        return $id if $id;
        select(undef, undef, undef, 0.05);
    }
    return undef;
}

1;
