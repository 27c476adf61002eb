#!/usr/bin/perl
# tools/demo-volume: what the demo tree offers, its mirror and checksums,
# and that it refuses to build over an existing volume.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
my $tool = source_dir() . '/tools/demo-volume';
my $tree = temp_dir() . '/tree';
my ($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', "$vol/var/cvs", 'export', '-D', 'now', '-d', $tree, 'packages']);
is($rc, 0, 'the packages module exports from the repository') or diag $out;

my (%apps, %categories, %licence, %restart, %revert, %url_kind, @versions);
for my $info (glob("$tree/*/*/*/*/info")) {
    my ($cat, $sub, $app, $ver) = $info =~ m{^\Q$tree\E/([^/]+)/([^/]+)/([^/]+)/([^/]+)/info$} or next;
    my %kv = map { /^(\S+) = (.*)$/ ? ($1 => $2) : () } split /\n/, slurp($info);
    $apps{"$cat/$sub/$app"}++;
    $categories{$cat} = 1;
    $licence{ $kv{PACKAGE_LICENSE} } = 1;
    $restart{ $kv{PACKAGE_RESTART} } = 1;
    $revert{ $kv{PACKAGE_REVERT} } = 1;
    ok($kv{AUTHOR_NAME} && $kv{MAINTAINER_EMAIL} =~ /\@/ && -s "$tree/$cat/$sub/$app/$ver/notes",
       "$app $ver has people, an e-mail address and notes");
    my %sums = map { /^([0-9a-f]{64})  (.+)$/ ? ($2 => $1) : () } split /\n/, slurp("$tree/$cat/$sub/$app/$ver/checksums") // '';
    for my $comp (qw(BIN SRC DOC)) {
        my $url = $kv{"X86_${comp}_URL"};
        next if !defined $url || $url eq 'none';
        $url_kind{$comp}++;
        (my $file = $url) =~ s{.*/}{};
        my $archive = "$vol/var/mirror/$cat/$sub/$app/$file";
        if ($app eq 'Ferry') {
            ok(!-e $archive, 'the archive of Ferry is missing from the mirror');
            next;
        }
        like($url, qr{^file:///boot/var/mirror/}, "$app $ver $comp comes from the mirror");
        is($sums{$file}, sha256_of($archive), "$app $ver $comp: the checksum matches the archive");
        my ($zrc) = run_cmd(['unzip', '-tq', $archive]);
        is($zrc, 0, "$app $ver $comp is a sound zip archive");
    }
    push @versions, $ver;
}
my $count = keys %apps;
ok($count >= 10 && $count <= 15, "$count applications");
ok($categories{system} && keys(%categories) >= 4, 'several categories, one named system');
is_deeply([sort keys %licence], [sort qw(PUBLIC FREE OPEN POSTCARD SHARE COMMUNITY COMMERCIAL OTHER MIXED)], 'every licence');
is_deeply([sort keys %restart], [sort qw(NONE SHELL NETWORK SYSTEM)], 'every restart mode');
is_deeply([sort keys %revert], ['NO', 'YES'], 'revert YES and NO');
ok($url_kind{SRC} && $url_kind{DOC}, 'some offer source and documentation');
ok(grep({ $_ > 1 } values %apps), 'some applications have several versions');
ok(grep({ $_ eq '2.0b1' } @versions), 'a beta version');
my @optional = map { s{.*/}{}r } grep { !m{/(info|notes|checksums)$} } glob("$tree/audio/players/Tunebox/1.0/*");
is(scalar(@optional), 10, 'Tunebox has the optional files');

ok(-e "$vol/vorn/config/_firstinstall_", 'the first-install marker is there');
ok(-f "$vol/vorn/servers/0/get.sh" && -f "$vol/vorn/scripts/install.pl", 'scripts and server 0 are installed unversioned');
like(slurp("$vol/vorn/servers/0/config"), qr{^CVSROOT = /boot/var/cvs$}m, 'server 0 names the local repository');

my $before = snapshot($vol);
($rc, $out) = run_cmd([$tool, $vol]);
is($rc, 1, 'a second run over the volume refuses');
like($out, qr/already holds a volume/, 'and says why');
is_deeply(snapshot($vol), $before, 'and changes nothing');
($rc) = run_cmd([$tool, '--commit-change', temp_dir()]);
isnt($rc, 0, '--commit-change without a demo repository refuses');

done_testing();
