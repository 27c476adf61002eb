#!/usr/bin/perl
# Scripts killed half-way leave the registry consistent, and the next run
# finishes or undoes the work; two sessions at once wait for each other.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Fcntl qw(:flock);
use POSIX qw(:sys_wait_h);
use Test::More;
use VornTest;

my $vol = demo_volume();
get_tree($vol);
my $user = "$vol/home/config";
my @glimpse = ('graphics', 'viewers', 'Glimpse', '1.0');
my $reg = "$vol/vorn/registry/graphics/viewers/Glimpse/1.0/BIN";

# An install killed after two of its three files.
spit("$user/apps/Glimpse/README", "my own readme\n");
my $before = snapshot($user);
my ($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'), { env => { VORN_TEST_FAULT => 'kill:2' } });
is($rc, 128 + 9, 'the install was killed');
ok(!-e "$reg/install", 'a killed install leaves no marker');
isnt(slurp("$user/apps/Glimpse/README"), "my own readme\n", 'it had changed the area when it was killed');

($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'the next remove runs');
like($out, qr/found an interrupted install of this component; undoing it/, 'and undoes the interrupted install');
like($out, qr/not installed; nothing to remove/, 'then finds nothing to remove');
is_deeply(snapshot($user), $before, 'the area is as before the killed install');
ok(registry_clean($vol, @glimpse), 'the registry holds nothing of it');

# zip's own temporary file, left in the registry folder by an install that
# an older release made its revert archive in, goes with the undo.
($rc) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'), { env => { VORN_TEST_FAULT => 'kill:3' } });
is($rc, 128 + 9, 'an install was killed after its files');
spit("$reg/ziX1b2C3", 'half a zip');
spit("$reg/revert.zip.tmp", 'half a zip');
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'the next remove undoes it') or diag $out;
ok(registry_clean($vol, @glimpse), 'and leaves no temporary file in the registry');
is_deeply(snapshot($user), $before, 'the area is as before');

# A killed install of another version is undone by any later session.
($rc) = run_script($vol, 'install.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER'), { env => { VORN_TEST_FAULT => 'kill:1' } });
is($rc, 128 + 9, 'an install of Tangle was killed');
($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'an install of another package succeeds') or diag $out;
like($out, qr/undoing it/, 'and undoes the killed one first');
ok(!-e "$user/apps/Tangle", 'nothing of the killed install is left');

# A remove killed after one file keeps the marker; the next remove finishes.
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'), { env => { VORN_TEST_FAULT => 'kill:1' } });
is($rc, 128 + 9, 'the remove was killed');
ok(-e "$reg/install", 'a killed remove leaves the marker');
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'the remove runs again') or diag $out;
is_deeply(snapshot($user), $before, 'the area is as before the install, the replaced file restored');
ok(registry_clean($vol, @glimpse), 'the registry holds nothing of it');

# A remove killed or failed half-way leaves a component that is not
# installed: the next install finishes the remove first (the user's own file
# comes back from the revert archive), then installs every file again, so a
# later remove still puts the area back as it was.
my $mirror = "$vol/var/mirror/graphics/viewers/Glimpse/glimpse-1.0-x86.zip";
my %archived = map { $_ => scalar(`unzip -p '$mirror' '$_'`) } grep { !m{/\z} } split /\n/, `unzip -Z1 '$mirror'`;
for my $fault ('kill:1', 'kill:2', 'kill:3', 'die:2') {
    my @args = component_args('BIN', @glimpse, 'USER');
    ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$fault: installed") or diag $out;
    ($rc, $out) = run_script($vol, 'remove.pl', @args, { env => { VORN_TEST_FAULT => $fault } });
    isnt($rc, 0, "$fault: the remove was stopped");
    ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$fault: the next install runs") or diag $out;
    like($out, qr/found an interrupted remove of graphics\/viewers\/Glimpse\/1\.0\/BIN; finishing it/,
         "$fault: and finishes the remove first");
    unlike($out, qr/already installed/, "$fault: it does not take the component for installed");
    my @wrong = grep { slurp("$user/$_") ne $archived{$_} } sort keys %archived;
    is_deeply(\@wrong, [], "$fault: every file of the archive is in place");
    ok(-e "$reg/install" && !-e "$reg/removing", "$fault: the component is installed");
    my @records = grep { /^(file|replaced) / } split /\n/, slurp("$reg/files") // '';
    is(scalar(@records), scalar(keys %archived), "$fault: the install record lists each file once");
    ($rc, $out) = run_script($vol, 'remove.pl', @args);
    is($rc, 0, "$fault: then removed") or diag $out;
    is_deeply(snapshot($user), $before, "$fault: the area is as before the first install, the user's file back");
    ok(registry_clean($vol, @glimpse), "$fault: the registry holds nothing of it");
}

# A remove stopped half-way is finished by the next remove as well.
($rc) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'));
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'), { env => { VORN_TEST_FAULT => 'kill:2' } });
is($rc, 128 + 9, 'a remove was killed');
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'the next remove runs') or diag $out;
like($out, qr/finishing it/, 'and finishes the killed one');
is_deeply(snapshot($user), $before, 'the area is as before the install');
ok(registry_clean($vol, @glimpse), 'the registry holds nothing of it');

# A stopped remove that cannot be finished (its record names a path that
# climbs out) keeps the component from being installed over it, holds up no
# other install, and is finished once the record is sound again.
($rc) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'));
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'), { env => { VORN_TEST_FAULT => 'die:1' } });
isnt($rc, 0, 'a remove failed half-way');
my $record = slurp("$reg/files");
spit("$reg/files", "$record" . "file ../outside\n");
($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', @glimpse, 'USER'));
isnt($rc, 0, 'an install over a remove that cannot be finished fails');
like($out, qr/WARNING: could not finish it: the install record holds a bad path "\.\.\/outside"/, 'and says why');
like($out, qr/an earlier remove of this component could not be finished; run the remove again/, 'and what to do');
is(slurp("$reg/files"), $record . "file ../outside\n", 'the install record is kept for the remove');
ok(-e "$reg/install" && -e "$reg/removing", 'and so are the marker and the mark of the remove');
($rc, $out) = run_script($vol, 'install.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER'));
is($rc, 0, 'an install of another package succeeds meanwhile') or diag $out;
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', 'games', 'puzzle', 'Tangle', '1.1', 'USER'));
is($rc, 0, 'and its remove too') or diag $out;
spit("$reg/files", $record);
($rc, $out) = run_script($vol, 'remove.pl', component_args('BIN', @glimpse, 'USER'));
is($rc, 0, 'with the record sound the remove is finished') or diag $out;
is_deeply(snapshot($user), $before, 'the area is as before the install');
ok(registry_clean($vol, @glimpse), 'the registry holds nothing of it');

# Sessions wait for the lock. While this test holds it, two installs (and
# then an install and a remove) of one version start and wait; released,
# they run one after the other.
sub spawn {
    my (@args) = @_;
    my $log = File::Temp->new(TMPDIR => 1);
    my $pid = fork // die;
    if ($pid == 0) {
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $log->filename);
        open(STDERR, '>&', \*STDOUT);
        exec "$vol/beos/bin/perl", "$vol/vorn/scripts/$args[0]", @args[1 .. $#args];
        exit 127;
    }
    return [$pid, $log];
}
sub wait_all {
    my @runs = @_;
    my $until = time + 60;
    my @status;
    for my $run (@runs) {
        my $st;
        while (1) {
            my $done = waitpid($run->[0], WNOHANG);
            if ($done == $run->[0]) { $st = $? >> 8; last }
            if (time > $until) { kill 'KILL', $run->[0]; waitpid($run->[0], 0); $st = -1; last }
            select(undef, undef, undef, 0.05);
        }
        push @status, [$st, slurp($run->[1]->filename)];
    }
    return @status;
}
sub until_waiting {
    my @runs = @_;
    my $until = time + 30;
    while (time < $until) {
        return 1 unless grep { (slurp($_->[1]->filename) // '') !~ /waiting for another install or remove/ } @runs;
        select(undef, undef, undef, 0.05);
    }
    return 0;
}

open(my $lock, '>>', "$vol/vorn/registry/.lock") or die;
flock($lock, LOCK_EX) or die;
my @runs = map { spawn('install.pl', component_args('BIN', @glimpse, 'USER')) } 1 .. 2;
ok(until_waiting(@runs), 'two installs of one version wait for the lock');
flock($lock, LOCK_UN);
my @done = wait_all(@runs);
is_deeply([map { $_->[0] } @done], [0, 0], 'both end with success');
is(scalar(grep { $_->[1] =~ /already installed; nothing to do/ } @done), 1, 'one installs, the other finds it installed');
my @records = grep { /^(file|replaced) / } split /\n/, slurp("$reg/files");
is(scalar(@records), 3, 'the install record lists each file once');
ok(-e "$reg/install", 'the component is installed');

flock($lock, LOCK_EX) or die;
@runs = (spawn('remove.pl', component_args('BIN', @glimpse, 'USER')), spawn('install.pl', component_args('BIN', @glimpse, 'USER')));
ok(until_waiting(@runs), 'a remove and an install of one version wait for the lock');
flock($lock, LOCK_UN);
@done = wait_all(@runs);
is_deeply([map { $_->[0] } @done], [0, 0], 'both end with success');
if (-e "$reg/install") {
    is(slurp("$user/apps/Glimpse/Glimpse"), scalar(`unzip -p '$vol/var/mirror/graphics/viewers/Glimpse/glimpse-1.0-x86.zip' apps/Glimpse/Glimpse`),
       'installed at the end: the files are there');
} else {
    is_deeply(snapshot($user), $before, 'removed at the end: the area is as before');
}
close $lock;

done_testing();
