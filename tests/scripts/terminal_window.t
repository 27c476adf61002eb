#!/usr/bin/perl
# The Terminal stand-in with a display: the program runs in an xterm window
# on a private Xvfb screen, with its argument vector intact, and the
# stand-in waits until the window has closed; a program or script that
# cannot start gets a window that says so; the sub-shell's folder and
# environment; the note of a failed start is a new file of the run's own.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX ();
use Test::More;
use VornScreen;
use VornTest;

plan skip_all => 'needs Xvfb and xterm' unless find_program('Xvfb') && find_program('xterm');
my $display = start_xvfb();
plan skip_all => 'Xvfb did not start' unless $display;

my $vol = fresh_volume();
my $dir = temp_dir();

my $echo = "$dir/echo-args";
spit($echo, "#!/usr/bin/perl\nopen(my \$f, '>', shift) or die; print \$f unpack('H*', \$_), qq{\\n} for \@ARGV; close \$f; sleep 1;\n");
chmod 0755, $echo;
my @odd = ('two words', q{"quoted"}, "new\nline", '-e', '/boot/inside');
my ($rc, $said) = run_cmd([$vol . '/beos/apps/Terminal', '-t', 'Window test', $echo, "$dir/args", @odd],
                          env => { DISPLAY => $display, VORN_DISPLAY => 'sdl' }, timeout => 30);
is($rc, 0, 'the program ran in a window; status 0');
unlike($said, qr/cannot load font/, 'xterm found its font');
my $got = [map { pack('H*', $_) } split /\n/, slurp("$dir/args") // ''];
is_deeply($got, ['two words', '"quoted"', "new\nline", '-e', "$vol/inside"], 'the arguments reached the program in the window intact');
ok(!-e "$vol/var/log/Terminal.log", 'nothing went to the log');

($rc) = run_cmd([$vol . '/beos/apps/Terminal', '-t', 'x', "$dir/missing"], env => { DISPLAY => $display, VORN_DISPLAY => 'sdl' }, timeout => 30);
is($rc, 127, 'a program that cannot be started gives status 127 with a display too');

# Windows for programs and scripts that cannot start, found with xdotool.
SKIP: {
    skip 'needs xdotool', 8 unless find_program('xdotool');
    my %env = (DISPLAY => $display, VORN_DISPLAY => 'sdl');

    my $pid = start_bg(\%env, "$vol/beos/apps/Terminal", '-t', 'Stays open', "$dir/missing", 'x', 'STAYOPEN');
    my $id = window_appears($display, 'Stays open');
    ok($id, 'a missing program still gets its window');
    is(wait_exit($pid, 4), undef, 'with STAYOPEN the window waits');
    system('env', "DISPLAY=$display", 'xdotool', 'windowfocus', $id, 'key', 'Return') if $id;
    is(wait_exit($pid, 10), 127, 'Enter closes it; the status stays 127');

    $pid = start_bg(\%env, "$vol/beos/apps/Terminal", '-t', 'Closes', "$dir/missing", 'CLOSE');
    ok(window_appears($display, 'Closes'), 'with CLOSE the window shows too');
    is(wait_exit($pid, 10), 127, 'and closes by itself; status 127');

    # The volume's sh with a script that is not there (no server 1).
    $pid = start_bg(\%env, "$vol/beos/apps/Terminal", '-t', 'No script', '/boot/beos/bin/sh',
                    '/boot/vorn/servers/1/get.sh', 'anoncvs', 'CLOSE');
    ok(window_appears($display, 'No script'), 'a missing script of the volume\'s sh gets a window');
    is(wait_exit($pid, 10), 127, 'and the status says it could not start');

    # New Terminal: an interactive shell (here one that notes where it is).
    my $shell = "$dir/shell";
    spit($shell, "#!/bin/sh\n{ pwd; echo \"\$VORN_BOOT_VOLUME\"; echo \"\$BOOT\"; } > '$dir/shell-env'\n");
    chmod 0755, $shell;
    ($rc) = run_cmd(["$vol/beos/apps/Terminal", '-t', 'Vorn Manager: Sub-Shell'],
                    env => { DISPLAY => $display, VORN_DISPLAY => 'sdl', SHELL => $shell }, dir => '/', timeout => 30);
    is_deeply([split /\n/, slurp("$dir/shell-env") // ''], ["$vol/home", $vol, $vol],
              'the shell starts in the volume\'s home, with VORN_BOOT_VOLUME and BOOT naming the volume');
}
like(slurp("$vol/var/log/Terminal.log") // '', qr/Terminal "Vorn Manager: Sub-Shell": a shell in \Q$vol\E\/home, BOOT=\Q$vol\E$/m,
     'the log names the shell\'s folder and the volume');

# What the window says, through an xterm of the test's own that runs the
# command with the answers of a person and keeps what it showed. It also
# plays an attacker who plants a link at the name of the run's note file,
# as another user could in a shared temporary folder.
my $fakebin = "$dir/fakebin";
mkdir $fakebin;
spit("$fakebin/xterm", <<'FAKE');
#!/usr/bin/perl
my @args = @ARGV;
my $dir = $ENV{FAKE_XTERM_DIR};
open(my $f, '>', "$dir/xterm-args") or die; print $f unpack('H*', $_), "\n" for @args; close $f;
my ($e) = grep { $args[$_] eq '-e' } 0 .. $#args;
exit 0 unless defined $e;
my @run = @args[$e + 1 .. $#args];
my $note = $run[3];
open($f, '>', "$dir/note-before") or die;
print $f (-f $note && !-l $note ? "plain file\n" : "none\n");
close $f;
symlink("$dir/victim", $note);
open(STDIN, '<', "$dir/answers");
open(STDOUT, '>', "$dir/xterm-out");
open(STDERR, '>&', \*STDOUT);
exec { $run[0] } @run;
FAKE
chmod 0755, "$fakebin/xterm";
spit("$dir/answers", "\n");
spit("$dir/victim", "precious\n");
my $broken = "$dir/broken";
spit($broken, "#!/nonexistent/interpreter\n");
chmod 0755, $broken;
my $tmp = "$dir/tmp";
mkdir $tmp;
my $shared = fresh_volume();
# No var/run on this volume: the note goes to the temporary folder.
mkdir "$shared/var";
spit("$shared/var/run", "");
my %fake = (DISPLAY => $display, VORN_DISPLAY => 'sdl', PATH => "$fakebin:$ENV{PATH}", FAKE_XTERM_DIR => $dir, TMPDIR => $tmp,
            VORN_BOOT_VOLUME => $shared);
($rc) = run_cmd(["$shared/beos/apps/Terminal", '-t', 'Broken', $broken, 'STAYOPEN'], env => \%fake, timeout => 30);
is($rc, 127, 'a program whose start fails: status 127');
is(slurp("$dir/xterm-out"), "Terminal: cannot start $broken: No such file or directory\n"
   . "Press Enter to close this window.\n", 'the window says why in one line, then waits for Enter (STAYOPEN)');
is(slurp("$dir/note-before"), "plain file\n", 'the note file was made, new, before the window opened');
is(slurp("$dir/victim"), "precious\n", 'a link planted at its name is never followed');
opendir(my $dh, $tmp) or die;
is_deeply([grep { !/^\./ } readdir $dh], [], 'and the note file is gone afterwards');
closedir $dh;
my @xargs = map { pack('H*', $_) } split /\n/, slurp("$dir/xterm-args") // '';
my ($fa) = grep { $xargs[$_] eq '-fa' } 0 .. $#xargs;
ok(defined $fa && $xargs[$fa + 1] eq 'DejaVu Sans Mono', 'xterm is given DejaVu Sans Mono through Xft');

# A window closed while its job runs hangs the program up, and the log and
# the Terminal's output say the job did not finish; a window closed at the
# Enter prompt after the job ended, or the window of a program that is no
# job (no close word, as a text browser), says nothing of the kind.
# A process that runs (a zombie has ended).
sub alive {
    my ($pid) = @_;
    my $stat = slurp("/proc/$pid/stat") // return 0;
    return $stat !~ /^\d+ \(.*\) Z /s;
}
SKIP: {
    skip 'needs xdotool', 15 unless find_program('xdotool');
    my $sleeper = "$dir/sleeper";
    spit($sleeper, "#!/usr/bin/perl\nopen(my \$f, '>', shift) or die; print \$f \$\$; close \$f; sleep(shift);\n");
    chmod 0755, $sleeper;
    # name, seconds the program runs, whether the job is cut short, close word
    for my $case (['Closed early', 30, 1, 'STAYOPEN'], ['Closed at the prompt', 0, 0, 'STAYOPEN'],
                  ['A browser closed', 30, 0]) {
        my ($title, $seconds, $early, @close) = @$case;
        my $pidfile = "$dir/pid-$title" =~ s/ /-/gr;
        my $out = "$dir/out-$title" =~ s/ /-/gr;
        my $pid = fork // die;
        if ($pid == 0) {
            $ENV{DISPLAY} = $display;
            $ENV{VORN_DISPLAY} = 'sdl';
            $ENV{VORN_BOOT_VOLUME} = $vol;
            open(STDIN, '<', '/dev/null');
            open(STDOUT, '>', $out);
            exec "$vol/beos/apps/Terminal", '-t', $title, '/boot/beos/bin/perl', $sleeper, $pidfile, $seconds, @close;
            POSIX::_exit(127);
        }
        my $id = window_appears($display, $title);
        my $until = time + 10;
        select(undef, undef, undef, 0.05) while !(slurp($pidfile) // '') && time < $until;
        my $program = slurp($pidfile);
        ok($id && $program, "$title: the window shows and the program started");
        # The program at the prompt has ended; the window waits for Enter.
        select(undef, undef, undef, 0.05) while !$seconds && alive($program) && time < $until;
        system('env', "DISPLAY=$display", 'xdotool', 'windowkill', $id) if $id;
        is(wait_exit($pid, 10), 0, "$title: the Terminal ends, status 0");
        $until = time + 5;
        select(undef, undef, undef, 0.05) while alive($program) && time < $until;
        ok(!alive($program), "$title: the program is gone");
        my $line = "Terminal \"$title\": the window was closed before $sleeper ended; the job did not finish";
        if ($early) {
            like(slurp("$vol/var/log/Terminal.log"), qr/^\[[^\]]+\] \Q$line\E$/m, "$title: the log says the job did not finish");
            is(slurp($out), "$line\n", "$title: and so does the Terminal's output");
        } else {
            unlike(slurp("$vol/var/log/Terminal.log"), qr/\Q$title\E.*did not finish/, "$title: the log says nothing of a job cut short");
            is(slurp($out), '', "$title: nor does the Terminal's output");
        }
    }
}

done_testing();
