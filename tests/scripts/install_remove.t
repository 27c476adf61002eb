#!/usr/bin/perl
# install.pl and remove.pl on a demo volume: each component in both areas,
# with and without revert, over files that were already there.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
get_tree($vol);
my %area = (SYS => "$vol/beos", USER => "$vol/home/config");
my %archives = (BIN => 'distfiles', SRC => 'sourcefiles', DOC => 'docfiles');

sub archive_of {
    my ($comp, $cat, $sub, $app, $ver) = @_;
    my $info = slurp("$vol/vorn/packages/$cat/$sub/$app/$ver/info");
    my ($url) = $info =~ /^X86_${comp}_URL = (.*)$/m;
    (my $file = $url) =~ s{.*/}{};
    return ($file, "$vol/var/mirror/$cat/$sub/$app/$file");
}

sub members {
    my ($zip) = @_;
    my ($rc, $out) = run_cmd(['unzip', '-Z1', $zip]);
    return grep { !m{/\z} } split /\n/, $out;
}

my @cases = (
    # component, category, sub-category, application, version, area, revert
    ['BIN', 'system', 'kernel', 'SerialFix', '1.2', 'SYS', 1],
    ['BIN', 'system', 'utilities', 'CpuGauge', '2.0b1', 'USER', 0],
    ['SRC', 'graphics', 'viewers', 'Glimpse', '2.0b1', 'SYS', 1],
    ['SRC', 'development', 'languages', 'Tinylisp', '0.3', 'USER', 0],
    ['DOC', 'network', 'mail', 'PostHorn', '1.0', 'USER', 1],
    ['DOC', 'development', 'languages', 'Tinylisp', '0.3', 'SYS', 0],
    ['BIN', 'utilities', 'text', 'Word Count', '1.0', 'USER', 1],
);
for my $case (@cases) {
    my ($comp, $cat, $sub, $app, $ver, $area, $revert) = @$case;
    my $name = "$comp of $app $ver into $area";
    my $root = $area{$area};
    my ($file, $mirror) = archive_of($comp, $cat, $sub, $app, $ver);
    my @files = members($mirror);
    ok(@files >= 2, "$name: the archive has files");

    # One file of the archive is already there.
    spit("$root/$files[0]", "original\n");
    my $before = snapshot($root);
    my $reg = "$vol/vorn/registry/$cat/$sub/$app/$ver/$comp";
    my @args = component_args($comp, $cat, $sub, $app, $ver, $area);

    my ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$name: install succeeds") or diag $out;
    ok(-f "$reg/install", "$name: the marker is written");
    is(-f "$reg/revert.zip" ? 1 : 0, $revert, "$name: revert.zip " . ($revert ? 'written' : 'not written'));
    ok($revert || -f "$reg/saved.zip", "$name: without revert.zip the replaced file is kept in saved.zip");
    ok(-f "$vol/vorn/$archives{$comp}/$cat/$sub/$app/$file", "$name: the archive is kept in $archives{$comp}");
    my @wrong = grep { slurp("$root/$_") ne scalar(`unzip -p '$mirror' '$_'`) } @files;
    is_deeply(\@wrong, [], "$name: every file is in the area with the archive's bytes");
    like($out, qr/replacing \/boot\/\S+\/\Q$files[0]\E/, "$name: the replaced file is reported");
    ok(!-e "$reg/pending" && !grep({ /^install-/ } map { s{.*/}{}r } glob("$vol/vorn/tmp/*")),
       "$name: no journal or work folder is left");

    ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$name: a second install succeeds");
    like($out, qr/already installed; nothing to do/, "$name: and changes nothing");

    # The area word of a remove does not matter: the record knows the area.
    my @remove = @args;
    $remove[6] = $area eq 'SYS' ? 'USER' : 'SYS';
    ($rc, $out) = run_script($vol, 'remove.pl', @remove);
    is($rc, 0, "$name: remove succeeds") or diag $out;
    ok(!-e "$vol/vorn/registry/$cat/$sub/$app/$ver", "$name: the registry folder of the version is gone");
    # The replaced file comes back whether or not the package asked for a
    # revert archive: without one it was kept in saved.zip.
    is_deeply(snapshot($root), $before, "$name: the area is as before, the replaced file restored");
    unlink "$root/$files[0]";
}

my ($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER'));
is($rc, 0, 'removing what is not installed succeeds');
like($out, qr/not installed; nothing to remove/, 'and says so');

# Names that are not single path components are refused before anything
# is touched; odd but single names are fine.
my @bad = (['..', 'viewers', 'Glimpse', '1.0'], ['graphics', 'viewers/../..', 'Glimpse', '1.0'],
           ['graphics', 'viewers', '', '1.0'], ['graphics', 'viewers', 'Glimpse', '.'],
           ['graphics', 'viewers', 'Glimpse', "1.0/../1.2"]);
for my $names (@bad) {
    for my $script ('install.pl', 'remove.pl') {
        ($rc, $out) = run_script($vol, $script, 'X86', 'BIN', @$names, 'USER', 'CLOSE', 'NO');
        isnt($rc, 0, "$script refuses the names " . join('|', @$names));
        like($out, qr/not a single name/, "$script names the bad name");
    }
}
for my $args (['X86', 'BOTH', 'graphics', 'viewers', 'Glimpse', '1.0', 'USER', 'CLOSE', 'NO'],
              ['PPC', 'BIN', 'graphics', 'viewers', 'Glimpse', '1.0', 'USER', 'CLOSE', 'NO'],
              ['X86', 'BIN', 'graphics', 'viewers', 'Glimpse', '1.0', 'HOME', 'CLOSE', 'NO'],
              ['X86', 'BIN', 'graphics', 'viewers', 'Glimpse', '1.0', 'USER', 'CLOSE'],
              ['X86', 'BIN', 'graphics', 'viewers', 'Glimpse', '1.0', 'USER', 'MAYBE', 'NO']) {
    ($rc, $out) = run_script($vol, 'install.pl', @$args);
    isnt($rc, 0, 'install.pl refuses ' . join(' ', @$args));
}
ok(!-e "$vol/vorn/registry/graphics", 'the refused runs wrote nothing to the registry');

# A version whose folder name starts with a dash and holds quotes arrives as
# one argument and installs.
my $odd = q{-1.0 "odd" 'v'};
my $src = "$vol/vorn/packages/games/puzzle/Tangle";
mkdir "$src/$odd";
spit("$src/$odd/info", slurp("$src/1.1/info"));
spit("$src/$odd/checksums", slurp("$src/1.1/checksums"));
($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', $odd, 'USER'));
is($rc, 0, 'a version named with a dash and quotes installs') or diag $out;
ok(-f "$vol/vorn/registry/games/puzzle/Tangle/$odd/BIN/install", 'its marker lies in the folder of that name');
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', $odd, 'USER'));
is($rc, 0, 'and removes') or diag $out;

# Through the Terminal, with the command lines the program builds.
for my $job (['Install', 'install.pl', qr/install\.pl: wrote \/boot\/vorn\/registry\/games\/puzzle\/Tangle\/1\.1\/BIN\/install/],
             ['Remove', 'remove.pl', qr/remove\.pl: removed the BIN component of games\/puzzle\/Tangle\/1\.1/]) {
    my ($word, $script, $done) = @$job;
    ($rc) = run_cmd(["$vol/beos/apps/Terminal", '-t', "Vorn Manager $word: Tangle 1.1", '/boot/beos/bin/perl',
                     "/boot/vorn/scripts/$script", component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER')]);
    is($rc, 0, "$word through the Terminal");
    my $log = slurp("$vol/var/log/Terminal.log");
    like($log, qr/Terminal "Vorn Manager $word: Tangle 1\.1": "\Q$vol\E\/beos\/bin\/perl" "\Q$vol\E\/vorn\/scripts\/$script" "X86" "BIN" "games" "puzzle" "Tangle" "1\.1" "USER" "CLOSE" "NO"/,
         "$word: the log shows the command line");
    like($log, $done, "$word: and the script's report");
}
ok(!-e "$vol/vorn/registry/games/puzzle/Tangle", 'after install and remove through the Terminal the registry is empty again');

# A package's install and remove texts are shown, and its restart mode told.
($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'audio', 'players', 'Tunebox', '1.0', 'USER'));
is($rc, 0, 'Tunebox installs') or diag $out;
like($out, qr/^Thank you for installing Tunebox\. Restart the shell to use it\.$/m, 'its installtext is shown');
like($out, qr/this package asks you to restart the shell/, 'its restart mode is told');
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', 'audio', 'players', 'Tunebox', '1.0', 'USER'));
is($rc, 0, 'Tunebox is removed') or diag $out;
like($out, qr/^Tunebox has been removed\. Your play lists are kept\.$/m, 'its removetext is shown');

done_testing();
