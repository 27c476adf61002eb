#!/usr/bin/perl
# Downloads over HTTP from a server on the loopback address that this test
# starts and stops: a good download, a missing file, a refused connection, a
# connection that drops half-way.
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
    while (my $c = $listen->accept) {
        my $request = <$c> // '';
        while (my $line = <$c>) { last if $line =~ /^\r?\n\z/ }
        my ($drop, $name) = $request =~ m{^GET /(drop/|cut/)?([A-Za-z0-9._-]+) HTTP};
        my $body = defined $name ? slurp("$served/$name") : undef;
        if (defined $body && $drop) {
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

done_testing();
