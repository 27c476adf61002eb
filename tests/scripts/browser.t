#!/usr/bin/perl
# The NetPositive stand-in on a private Xvfb screen: the desktop's handler
# for HTML when there is one, else a text browser in a Terminal window,
# else nothing and a non-zero status. The desktop's settings are pinned to
# folders of the test, so the machine's own handlers never count.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornScreen;
use VornTest;

plan skip_all => 'needs Xvfb, xterm and xdg-utils'
    unless find_program('Xvfb') && find_program('xterm') && find_program('xdg-open');
my $display = start_xvfb();
plan skip_all => 'Xvfb did not start' unless $display;

my $vol = fresh_volume();
my $dir = temp_dir();
my $netpositive = "$vol/beos/apps/NetPositive";
my $page = "$vol/beos/Errata/system/Vorn/Manager/help.html";

# Desktop settings of the test's own: a handler for HTML that notes what it
# was given, or none.
mkdir "$dir/$_" for qw(empty data data/applications config);
my $handler = "$dir/handler";
spit($handler, "#!/bin/sh\nprintf '%s\\n' \"\$@\" > '$dir/handled'\n");
chmod 0755, $handler;
spit("$dir/data/applications/vorn-test-browser.desktop",
     "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=$handler %f\nMimeType=text/html;\n");
spit("$dir/config/mimeapps.list", "[Default Applications]\ntext/html=vorn-test-browser.desktop\n");
my %desktop = (DISPLAY => $display, VORN_DISPLAY => 'sdl', XDG_DATA_DIRS => "$dir/empty",
               XDG_CONFIG_DIRS => "$dir/empty", XDG_CURRENT_DESKTOP => undef, DESKTOP_SESSION => undef,
               BROWSER => undef);
my %handled = (%desktop, XDG_DATA_HOME => "$dir/data", XDG_CONFIG_HOME => "$dir/config");
my %none = (%desktop, XDG_DATA_HOME => "$dir/empty", XDG_CONFIG_HOME => "$dir/empty");
my @no_env = (unset => [grep { !defined $none{$_} } keys %none]);
sub defined_only { my %e = @_; return { map { defined $e{$_} ? ($_ => $e{$_}) : () } keys %e } }

# 1. The desktop's handler shows the page.
my ($rc) = run_cmd([$netpositive, '/boot/beos/Errata/system/Vorn/Manager/help.html'],
                   env => defined_only(%handled), @no_env, timeout => 30);
is($rc, 0, 'with a desktop handler: status 0');
is(slurp("$dir/handled"), "$page\n", 'the handler was given the page on the volume');

# 2. No desktop handler: a text browser in a Terminal window.
SKIP: {
    skip 'needs w3m and xdotool', 5 unless find_program('w3m') && find_program('xdotool');
    unlink "$dir/handled";
    my $pid = start_bg(\%none, $netpositive, '/boot/beos/Errata/system/Vorn/Manager/help.html');
    my $window = window_appears($display, 'NetPositive: help.html');
    ok($window, 'without a desktop handler the page opens in a terminal window');
    my $browsing = sub {
        for my $cmdline (glob '/proc/[0-9]*/cmdline') {
            my @argv = split /\0/, slurp($cmdline) // '';
            return 1 if @argv > 1 && $argv[0] =~ m{(^|/)w3m$} && $argv[-1] eq $page;
        }
        return 0;
    };
    my $shown = 0;
    for (1 .. 100) { last if ($shown = $browsing->()); select(undef, undef, undef, 0.1) }
    ok($shown, 'w3m shows the page there');
    is(wait_exit($pid, 1), undef, 'NetPositive waits while the page is shown');
    system('env', "DISPLAY=$display", 'xdotool', 'windowfocus', $window, 'key', 'Q') if $window;
    is(wait_exit($pid, 15), 0, 'closing the browser ends it with status 0');
    ok(!-e "$dir/handled", 'the desktop handler was not asked');
}

# 3. Neither: PATH without any text browser.
my $bin = "$dir/bin";
mkdir $bin;
opendir(my $dh, '/usr/bin') or die;
for my $name (readdir $dh) {
    next if $name =~ /^\./ || $name =~ /^(w3m|lynx|elinks|links2?|www-browser|x-www-browser)$/;
    symlink("/usr/bin/$name", "$bin/$name");
}
closedir $dh;
unlink "$vol/var/log/NetPositive.log";
($rc, my $said) = run_cmd([$netpositive, '/boot/beos/Errata/system/Vorn/Manager/help.html'],
                          env => defined_only(%none, PATH => $bin), @no_env, timeout => 30);
is($rc, 1, 'no desktop handler and no text browser: status 1');
like($said, qr/NetPositive: cannot show \Q$page\E/, 'standard error says so');
like(slurp("$vol/var/log/NetPositive.log") // '', qr/NetPositive: cannot show page \Q$page\E: no handler/,
     'and so does the log');

# The pages' links to each other read apart in a plain browser.
SKIP: {
    skip 'needs w3m', 1 unless find_program('w3m');
    my ($status, $text) = run_cmd(['w3m', '-dump', $page]);
    like($text, qr/^The Vorn package system \| The Manager \| Help \| About$/m, 'the navigation links are separated');
}

done_testing();
