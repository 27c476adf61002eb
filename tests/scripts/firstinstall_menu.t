#!/usr/bin/perl
# firstinstall.pl and make_bemenu.pl.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Cwd qw(abs_path);
use Test::More;
use VornTest;

my $vol = demo_volume();
my $marker = "$vol/vorn/config/_firstinstall_";
ok(-e $marker, 'the demo volume has the first-install marker');

# A missing tool: the set-up fails and the marker stays.
rename("$vol/beos/bin/zip", "$vol/beos/bin/zip.away") or die;
my ($rc, $out) = run_script($vol, 'firstinstall.pl', 'CLOSE');
is($rc, 1, 'the set-up fails without zip');
like($out, qr{ERROR: /boot/beos/bin/zip is missing}, 'and names it');
ok(-e $marker, 'the marker stays');
rename("$vol/beos/bin/zip.away", "$vol/beos/bin/zip") or die;

($rc, $out) = run_script($vol, 'firstinstall.pl', 'STAYOPEN');
is($rc, 0, 'the set-up succeeds') or diag $out;
for my $d (qw(registry distfiles sourcefiles docfiles config)) {
    ok(-d "$vol/vorn/$d", "/boot/vorn/$d exists");
}
ok(!-e $marker, 'the marker is removed');
($rc) = run_script($vol, 'firstinstall.pl', 'CLOSE');
is($rc, 0, 'a second set-up succeeds too');
($rc) = run_script($vol, 'firstinstall.pl');
is($rc, 2, 'firstinstall.pl without its close word is a usage error');

# The menu: one link per installed application, by category.
get_tree($vol);
for my $p (['graphics', 'viewers', 'Glimpse', '1.2', 'USER'], ['system', 'kernel', 'SerialFix', '1.2', 'SYS'],
           ['utilities', 'text', 'Word Count', '1.0', 'USER'], ['network', 'mail', 'PostHorn', '1.0', 'USER', 'DOC']) {
    my $comp = $p->[5] // 'BIN';
    ($rc, $out) = run_script($vol, 'install.pl', component_args($comp, @$p[0 .. 4]));
    is($rc, 0, "installed $comp of $p->[2]") or diag $out;
}
my $menu = "$vol/home/config/be";
spit("$menu/graphics/my note", "kept\n");
symlink('/nowhere', "$menu/stale link");
($rc, $out) = run_script($vol, 'make_bemenu.pl', 'CLOSE');
is($rc, 0, 'the menu is rebuilt') or diag $out;
my %want = (
    'graphics/Glimpse' => "$vol/home/config/apps/Glimpse/Glimpse",
    'system/SerialFix' => "$vol/beos/apps/SerialFix/SerialFix",
    'utilities/Word Count' => "$vol/home/config/apps/Word Count/Word Count",
);
my %got;
for my $link (glob("$menu/*/*"), glob("$menu/*")) {
    next unless -l $link;
    (my $rel = $link) =~ s{^\Q$menu\E/}{};
    $got{$rel} = abs_path($link);
}
is_deeply(\%got, \%want, 'one link per installed application, by category; documentation adds none');
is(slurp("$menu/graphics/my note"), "kept\n", 'a file of the user stays');
ok(!-l "$menu/stale link", 'an old link goes');

($rc) = run_script($vol, 'remove.pl', component_args('BIN', 'graphics', 'viewers', 'Glimpse', '1.2', 'USER'));
is($rc, 0, 'Glimpse is removed');
($rc) = run_script($vol, 'make_bemenu.pl', 'CLOSE');
ok(!-e "$menu/graphics/Glimpse" && !-l "$menu/graphics/Glimpse", 'after a rebuild its link is gone');
ok(-l "$menu/system/SerialFix", 'the others stay');

done_testing();
