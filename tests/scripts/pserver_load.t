#!/usr/bin/perl
# Many users, one server: 20 volumes check the tree out from one pserver at
# once, then all 20 update at once; each gets the repository's whole tree.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use POSIX qw(:sys_wait_h);
use Test::More;
use Time::HiRes qw(time sleep);
use VornTest;

my $clients = 20;
my $vol = demo_volume();
my ($server, $port) = cvs_server($vol);
my $config = slurp("$vol/vorn/servers/0/config");
my @volumes = map {
    my $v = temp_dir() . '/boot';
    my ($rc, $out) = run_cmd([source_dir() . '/tools/install-volume', $v]);
    die "install-volume failed: $out" if $rc != 0;
    spit("$v/vorn/servers/0/config", $config);
    $v;
} 1 .. $clients;

# Starts the script on every volume at once; returns each exit status and
# output, and the seconds the whole took.
sub all_at_once {
    my ($script) = @_;
    my $started = time;
    my @runs;
    for my $v (@volumes) {
        my $log = File::Temp->new(TMPDIR => 1);
        my $pid = fork // die;
        if ($pid == 0) {
            $ENV{VORN_BOOT_VOLUME} = $v;
            open(STDIN, '<', '/dev/null');
            open(STDOUT, '>', $log->filename);
            open(STDERR, '>&', \*STDOUT);
            { no warnings 'exec'; exec "$v/beos/bin/sh", "$v/vorn/servers/0/$script", 'anoncvs', 'CLOSE'; }
            POSIX::_exit(127);
        }
        push @runs, [$pid, $log];
    }
    my @done;
    for my $run (@runs) {
        my $status = -1;
        while (time - $started < 90) {
            if (waitpid($run->[0], WNOHANG) == $run->[0]) { $status = $? >> 8; last }
            sleep 0.05;
        }
        if ($status == -1) { kill 'KILL', $run->[0]; waitpid($run->[0], 0) }
        push @done, [$status, slurp($run->[1]->filename)];
    }
    return (\@done, time - $started);
}

sub check_all {
    my ($script, $done, $took) = @_;
    my %want = map { $_ => repository_tree($vol, $_) } qw(packages scripts servers);
    my @bad;
    for my $i (0 .. $#volumes) {
        my ($status, $out) = @{ $done->[$i] };
        my @wrong = grep { !eq_hash(module_tree("$volumes[$i]/vorn/$_"), $want{$_}) } sort keys %want;
        push @bad, "client $i: status $status, modules differing: @wrong\n$out" if $status != 0 || @wrong;
    }
    is_deeply(\@bad, [], "$clients clients run $script at once; each tree is the repository's");
    ok($took < 90, sprintf('%s on %d clients took %.1f s', $script, $clients, $took));
}

check_all('get.sh', all_at_once('get.sh'));
my ($rc, $out) = run_cmd([source_dir() . '/tools/demo-volume', '--commit-change', $vol]);
is($rc, 0, 'a new version is committed') or diag $out;
check_all('update.sh', all_at_once('update.sh'));
ok(-f "$volumes[0]/vorn/packages/games/puzzle/Tangle/1.2/info", 'the update brought the new version');

done_testing();
