#!/usr/bin/perl
# Downloads over HTTP from a server on the loopback address that this test
# starts and stops: a good download, a missing file, a refused connection, a
# connection that drops half-way, a server that drips its bytes, and a
# download whose script is killed.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use IO::Socket::INET;
use Test::More;
use VornTest;

delete @ENV{qw(http_proxy https_proxy ftp_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY)};
$ENV{no_proxy} = '127.0.0.1';

my $vol = demo_volume();
get_tree($vol);
my $dir = temp_dir();
my $served = "$dir/served";
mkdir $served;
write_zip("$served/fetched-1.0.zip", ['apps/Fetched/Fetched', "#!/bin/sh\necho fetched\n"], ['apps/Fetched/README', "over http\n"]);

# A small HTTP server: GET of a file in $served, 404 otherwise. It ends by
# itself after 60 seconds and is killed at the end of the test.
my $listen = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 5, ReuseAddr => 1, Proto => 'tcp')
    or die "cannot listen: $!";
my $port = $listen->sockport;
my $server = fork // die;
if ($server == 0) {
    alarm 60;
    $SIG{PIPE} = 'IGNORE';
    while (my $c = $listen->accept) {
        my $request = <$c> // '';
        while (my $line = <$c>) { last if $line =~ /^\r?\n\z/ }
        my ($drop, $name) = $request =~ m{^GET /(drop/|cut/|drip/)?([A-Za-z0-9._-]+) HTTP};
        my $body = defined $name ? slurp("$served/$name") : undef;
        if (defined $body && $drop && $drop eq 'drip/') {
            # A byte every 0.2 s, well inside wget's silence limit, for at
            # most 20 s or until the client goes.
            print $c "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " . length($body) . "\r\n\r\n";
            $c->autoflush(1);
            for my $i (0 .. 99) {
                last unless print $c substr($body, $i, 1);
                select(undef, undef, undef, 0.2);
            }
        } elsif (defined $body && $drop) {
            # The connection drops half-way: after the announced length
            # (drop/), or with no length given, so only the close ends it (cut/).
            my $length = $drop eq 'drop/' ? 'Content-Length: ' . length($body) . "\r\n" : '';
            print $c "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n$length\r\n"
                . substr($body, 0, length($body) / 2);
        } elsif (defined $body) {
            print $c "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " . length($body) . "\r\n\r\n$body";
        } else {
            print $c "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        close $c;
    }
    exit 0;
}
close $listen;
END { local $?; if ($server) { kill 'KILL', $server; waitpid($server, 0) } }

# A port that nothing listens on.
my $closed = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp', Listen => 1);
my $dead_port = $closed->sockport;
close $closed;

my $user = "$vol/home/config";
add_package($vol, 'test', 'http', 'Fetched', '1.0', "$served/fetched-1.0.zip",
            url => "http://127.0.0.1:$port/fetched-1.0.zip");
my ($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'test', 'http', 'Fetched', '1.0', 'USER'));
is($rc, 0, 'an install over http succeeds') or diag $out;
like($out, qr{downloading http://127\.0\.0\.1:$port/fetched-1\.0\.zip}, 'the download is reported');
like($out, qr/checksum of fetched-1.0.zip verified/, 'and verified');
is(slurp("$vol/vorn/distfiles/test/http/Fetched/fetched-1.0.zip"), slurp("$served/fetched-1.0.zip"), 'the archive is stored in distfiles');
is(slurp("$user/apps/Fetched/README"), "over http\n", 'and its files installed');

my @failing = (
    ['a file the server does not have', "http://127.0.0.1:$port/absent-1.0.zip", 'Absent', qr/the download of .* failed/],
    ['a refused connection', "http://127.0.0.1:$dead_port/refused-1.0.zip", 'Refused', qr/the download of .* failed/],
    ['a connection dropped before the announced length', "http://127.0.0.1:$port/drop/fetched-1.0.zip", 'Dropped',
     qr/the download of .* failed/, "$served/fetched-1.0.zip"],
    ['a connection cut with no length announced', "http://127.0.0.1:$port/cut/fetched-1.0.zip", 'Cut',
     qr/checksum mismatch for fetched-1\.0\.zip/, "$served/fetched-1.0.zip"],
    ['a cut connection and no checksum to catch it', "http://127.0.0.1:$port/cut/fetched-1.0.zip", 'CutUnsummed',
     qr/unzip cannot read the archive/],
    ['a kind of URL that is not supported', 'gopher://127.0.0.1/x-1.0.zip', 'Gopher', qr/unsupported kind of URL/],
    ['a URL that names no file', "http://127.0.0.1:$port/", 'NoFile', qr/names no archive file/],
);
for my $case (@failing) {
    my ($name, $url, $app, $why, $zip) = @$case;
    add_package($vol, 'test', 'http', $app, '1.0', $zip, url => $url);
    ($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'test', 'http', $app, '1.0', 'USER'));
    isnt($rc, 0, "$name: the install fails");
    like($out, $why, "$name: the reason is given");
    ok(!-e "$vol/vorn/distfiles/test/http/$app", "$name: no partial download is left");
    ok(registry_clean($vol, 'test', 'http', $app, '1.0'), "$name: nothing in the registry");
}

# A server that drips: the download is ended by the rate limit of the
# server config, and nothing of it is left running or on the disk.
sub dripping {
    open(my $ps, '-|', 'pgrep', '-f', 'drip/fetched') or die "pgrep: $!";
    my @pids = <$ps>;
    close $ps;
    return scalar @pids;
}
{
    my $config = "$vol/vorn/servers/0/config";
    my $kept = slurp($config);
    spit($config, "$kept" . "MINRATE = 1000\nWINDOW = 2\n");
    my $url = "http://127.0.0.1:$port/drip/fetched-1.0.zip";
    add_package($vol, 'test', 'http', 'Drip', '1.0', "$served/fetched-1.0.zip", url => $url);
    my $start = time;
    ($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'test', 'http', 'Drip', '1.0', 'USER'));
    isnt($rc, 0, 'a dripping download fails');
    like($out, qr{^install\.pl: FAILED: the download of \Q$url\E made less than 1000 bytes a second over 2 seconds; gave up$}m,
         'in one line naming the limit');
    cmp_ok(time - $start, '<', 15, 'long before the drip would have ended');
    ok(!-e "$vol/vorn/distfiles/test/http/Drip", 'no partial download is left');
    ok(!dripping(), 'and no download runs on');
    spit($config, $kept);

    # A script killed while it downloads takes its download with it.
    add_package($vol, 'test', 'http', 'Killed', '1.0', "$served/fetched-1.0.zip", url => $url);
    my $log = File::Temp->new(TMPDIR => 1);
    my $pid = fork // die;
    if ($pid == 0) {
        open(STDOUT, '>', $log->filename);
        exec "$vol/beos/bin/perl", "$vol/vorn/scripts/install.pl", component_args('BIN', 'test', 'http', 'Killed', '1.0', 'USER');
        exit 127;
    }
    my $until = time + 20;
    select(undef, undef, undef, 0.1) until (slurp($log->filename) // '') =~ /downloading/ || time > $until;
    select(undef, undef, undef, 0.5);
    ok(dripping(), 'the download runs');
    kill 'KILL', $pid;
    waitpid($pid, 0);
    my $gone;
    for (1 .. 50) {
        last if $gone = !dripping();
        select(undef, undef, undef, 0.1);
    }
    ok($gone, 'a killed install leaves no download running');
}

done_testing();
