#!/usr/bin/perl
# The Terminal stand-in with a display: the program runs in an xterm window
# on a private Xvfb screen, with its argument vector intact, and the
# stand-in waits until the window has closed.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my ($xvfb) = grep { -x } map { "$_/Xvfb" } split /:/, $ENV{PATH};
my ($xterm) = grep { -x } map { "$_/xterm" } split /:/, $ENV{PATH};
plan skip_all => 'needs Xvfb and xterm' unless $xvfb && $xterm;

my $vol = fresh_volume();
my $dir = temp_dir();

# Xvfb picks a free display number and writes it to the pipe.
pipe(my $r, my $w) or die;
my $server = fork // die;
if ($server == 0) {
    close $r;
    use Fcntl qw(F_SETFD);
    fcntl($w, F_SETFD, 0);
    open(STDOUT, '>', '/dev/null');
    open(STDERR, '>', '/dev/null');
    exec $xvfb, '-displayfd', fileno($w), '-nolisten', 'tcp', '-screen', '0', '640x480x24';
    exit 127;
}
close $w;
my $number;
eval {
    local $SIG{ALRM} = sub { die "timeout\n" };
    alarm 20;
    $number = <$r>;
    alarm 0;
};
close $r;
END { local $?; if ($server) { kill 'TERM', $server; waitpid($server, 0) } }
plan skip_all => 'Xvfb did not start' unless defined $number && $number =~ /^(\d+)/;
my $display = ":$1";

my $echo = "$dir/echo-args";
spit($echo, "#!/usr/bin/perl\nopen(my \$f, '>', shift) or die; print \$f unpack('H*', \$_), qq{\\n} for \@ARGV; close \$f; sleep 1;\n");
chmod 0755, $echo;
my @odd = ('two words', q{"quoted"}, "new\nline", '-e', '/boot/inside');
my ($rc) = run_cmd([$vol . '/beos/apps/Terminal', '-t', 'Window test', $echo, "$dir/args", @odd],
                   env => { DISPLAY => $display, VORN_DISPLAY => 'sdl' }, timeout => 30);
is($rc, 0, 'the program ran in a window; status 0');
my $got = [map { pack('H*', $_) } split /\n/, slurp("$dir/args") // ''];
is_deeply($got, ['two words', '"quoted"', "new\nline", '-e', "$vol/inside"], 'the arguments reached the program in the window intact');
ok(!-e "$vol/var/log/Terminal.log", 'nothing went to the log');

($rc) = run_cmd([$vol . '/beos/apps/Terminal', '-t', 'x', "$dir/missing"], env => { DISPLAY => $display }, timeout => 30);
isnt($rc, 0, 'a program that cannot be started gives a non-zero status with a display too');

done_testing();
