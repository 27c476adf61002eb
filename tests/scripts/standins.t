#!/usr/bin/perl
# The Terminal and NetPositive stand-ins without a display: argument vectors
# arrive intact, /boot arguments are translated, exit statuses, the logs.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX ();
use Test::More;
use VornTest;

my $vol = fresh_volume();
my $terminal = "$vol/beos/apps/Terminal";
my $netpositive = "$vol/beos/apps/NetPositive";
my $dir = temp_dir();

# A program that writes its argument vector, one hex-encoded argument a
# line, so any byte would show.
my $echo = "$dir/echo-args";
spit($echo, "#!/usr/bin/perl\nopen(my \$f, '>', shift) or die; print \$f unpack('H*', \$_), qq{\\n} for \@ARGV;\n"
          . "my \$in = <STDIN>; print defined \$in ? qq{stdin had data\\n} : qq{stdin empty\\n}; exit 3;\n");
chmod 0755, $echo;

sub args_of {
    my ($file) = @_;
    my $text = slurp($file) // return undef;
    # Every line ends in a newline, so the last field of the split is none.
    my @lines = split /\n/, $text, -1;
    pop @lines;
    return [map { pack('H*', $_) } @lines];
}

my @odd = ('two words', q{it's "quoted"}, "line\nbreak", '-leading-dash', '--', '', '*', '$HOME', "tab\there",
           "\xff\xfe not utf-8", 'a' x 255);
# Every path of the shared table of /boot paths (tests/data/boot-paths.txt).
my ($paths) = boot_path_table();
my @cases = (
    ['odd arguments travel unchanged', [@odd], [@odd]],
    ['/boot arguments are translated', [map { $_->[0] } @$paths],
     [map { defined $_->[1] ? "$vol$_->[1]" : $_->[0] } @$paths]],
);
for my $case (@cases) {
    my ($name, $given, $want) = @$case;
    my $out = "$dir/args";
    unlink $out;
    my ($rc) = run_cmd([$terminal, '-t', 'Odd "title"', $echo, $out, @$given]);
    is($rc, 0, "$name: status 0 although the program returned 3");
    is_deeply(args_of($out), $want, $name);
}

my $log = slurp("$vol/var/log/Terminal.log");
like($log, qr/^\[[^\]]+\] Terminal "Odd \\"title\\"": "\Q$echo\E" "\Q$dir\E\/args" "two words" "it's \\"quoted\\"" "line\\nbreak" "-leading-dash" "--" "" "\*"/m,
     'the log line quotes the title and every argument');
like($log, qr/^stdin empty$/m, 'the program reads an empty standard input and its output is logged');
like($log, qr/the program ended with status 3/, 'the log tells the program\'s own status');
my @lines = grep { /^\[/ } split /\n/, $log;
is(scalar(@lines), 4, 'one start and one end line per run, newlines in arguments escaped');

my ($rc) = run_cmd([$terminal, '-t', 'missing', "$vol/no/such/program", 'x']);
isnt($rc, 0, 'a program that cannot be started gives a non-zero status');
($rc) = run_cmd([$terminal, '-t', 'not executable', "$vol/beos/Errata/system/Vorn/Manager/help.html"]);
isnt($rc, 0, 'a file that is not executable cannot be started');
like(slurp("$vol/var/log/Terminal.log"), qr/Terminal "missing": cannot start/, 'the log says it could not start');

($rc) = run_cmd([$terminal, '-t', 'Vorn Manager: Sub-Shell']);
is($rc, 0, 'no program and no display: status 0');
like(slurp("$vol/var/log/Terminal.log"),
     qr/Terminal "Vorn Manager: Sub-Shell": no program given \(no display for a shell in \Q$vol\E\/home, BOOT=\Q$vol\E\)$/m,
     'and the log says so, naming the folder and the volume a shell would have');

# A display that is marked headless counts as none.
unlink "$dir/args";
($rc) = run_cmd([$terminal, '-t', 'x', $echo, "$dir/args", 'a'], env => { DISPLAY => ':987', VORN_DISPLAY => 'headless' });
is($rc, 0, 'VORN_DISPLAY=headless runs without a window');
is_deeply(args_of("$dir/args"), ['a'], 'and the program ran');

# The default volume follows XDG_DATA_HOME.
my $xdg = temp_dir();
($rc) = run_cmd([$terminal, '-t', 'x', $echo, "$dir/args", '/boot/q'], env => { XDG_DATA_HOME => $xdg }, unset => ['VORN_BOOT_VOLUME']);
is($rc, 0, 'runs without VORN_BOOT_VOLUME');
is_deeply(args_of("$dir/args"), ["$xdg/vorn/boot/q"], 'the volume defaults to $XDG_DATA_HOME/vorn/boot');
ok(-f "$xdg/vorn/boot/var/log/Terminal.log", 'and its log lies on that volume');

# NetPositive.
my @pages = (
    ['/boot/beos/Errata/system/Vorn/Manager/help.html', 0, 'an existing page'],
    ['file:///boot/beos/Errata/system/Vorn/Manager/vorn.html', 0, 'a file:// URL of a page'],
    ['/boot/beos/Errata/system/Vorn/Manager/nothing.html', 1, 'a missing page'],
    ['/boot/beos', 1, 'a folder'],
);
for my $p (@pages) {
    my ($page, $want, $name) = @$p;
    ($rc) = run_cmd([$netpositive, $page]);
    is($rc, $want, "NetPositive: $name");
}
my $nlog = slurp("$vol/var/log/NetPositive.log");
like($nlog, qr/NetPositive: page \Q$vol\E\/beos\/Errata\/system\/Vorn\/Manager\/help.html$/m, 'the page is logged with its volume path');
like($nlog, qr/missing page \Q$vol\E\/beos\/Errata\/system\/Vorn\/Manager\/nothing.html$/m, 'a missing page is logged as missing');
($rc) = run_cmd([$netpositive]);
is($rc, 2, 'NetPositive without a file is a usage error');

# NetPositive translates the page's path as the table says: none of its
# paths is a page, and each is named as the volume path it stands for.
for my $case (@$paths) {
    my ($path, $rest) = @$case;
    my $file = defined $rest ? "$vol$rest" : $path;
    next if -f $file;
    (my $shown = $file) =~ s/([\x00-\x1f\x7f])/sprintf('\\x%02x', ord $1)/ge;
    (my $name = $path) =~ s/\n/\\n/g;
    my ($rc, $out) = run_cmd([$netpositive, $path]);
    is($out, "NetPositive: no such page: $shown\n", "NetPositive: the path \"$name\"");
}

# A Terminal closed while its program runs: the program is hung up, and the
# log and the Terminal's own output say the job did not finish. A Terminal
# killed outright says nothing, but its program still goes.
# A process that runs (a zombie has ended).
sub alive {
    my ($pid) = @_;
    my $stat = slurp("/proc/$pid/stat") // return 0;
    return $stat !~ /^\d+ \(.*\) Z /s;
}
my $sleeper = "$dir/sleeper";
spit($sleeper, "#!/usr/bin/perl\nopen(my \$f, '>', shift) or die; print \$f \$\$; close \$f; \$| = 1; print qq{working\\n}; sleep 30; print qq{done\\n};\n");
chmod 0755, $sleeper;
for my $signal (qw(HUP INT TERM KILL)) {
    my $pidfile = "$dir/sleeper-$signal";
    my $out = "$dir/terminal-$signal";
    my $terminal_pid = fork // die;
    if ($terminal_pid == 0) {
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $out);
        { no warnings 'exec'; exec $terminal, '-t', "Closed by $signal", '/boot/beos/bin/perl', $sleeper, $pidfile, 'STAYOPEN'; }
        POSIX::_exit(127);
    }
    my $until = time + 10;
    select(undef, undef, undef, 0.05) while !(slurp($pidfile) // '') && time < $until;
    my $program = slurp($pidfile);
    ok($program && alive($program), "closed by SIG$signal: the program runs");
    kill $signal, $terminal_pid;
    $until = time + 10;
    select(undef, undef, undef, 0.05) while !waitpid($terminal_pid, POSIX::WNOHANG()) && time < $until;
    $until = time + 5;
    select(undef, undef, undef, 0.05) while $program && alive($program) && time < $until;
    ok($program && !alive($program), "closed by SIG$signal: the program is gone");
    my ($logged) = grep { /Terminal "Closed by $signal": / && !/"\// } split /\n/, slurp("$vol/var/log/Terminal.log");
    my $line = "the Terminal was closed (SIG$signal) before $sleeper ended; the job did not finish";
    if ($signal eq 'KILL') {
        is($logged, undef, 'killed outright: nothing is said');
        next;
    }
    like($logged // '', qr/^\[[^\]]+\] Terminal "Closed by $signal": \Q$line\E$/, "closed by SIG$signal: the log says the job did not finish");
    is(slurp($out), "Terminal \"Closed by $signal\": $line\n", "closed by SIG$signal: and so does the Terminal's output");
    unlike(slurp("$vol/var/log/Terminal.log"), qr/^done$/m, "closed by SIG$signal: the program did not go on");
}

done_testing();
