#!/usr/bin/perl
# An install and a remove killed before each of their changes to the disk in
# turn, through the Terminal as the program runs them: whatever the next
# session is (the same job again, or the other one), the disk and the
# records end true, the user's file that the install replaced comes back,
# and no temporary file of the killed run is left. An install that fails at
# each step undoes itself.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Path ();
use Test::More;
use VornTest;

my $vol = demo_volume();
get_tree($vol);
my $work = temp_dir();
my $user = "$vol/home/config";

# Alpha is installed throughout and shares a folder with the packages that
# are killed; each of those replaces a file of the user's.
my %ships = (
    Alpha => { 'apps/Shared/alpha' => "alpha\n" },
    Gamma => { 'apps/Shared/gamma' => "gamma\n", 'apps/Gamma/bin/gamma' => "#!/bin/sh\n", 'settings/gamma.conf' => "gamma's\n" },
    Delta => { 'apps/Shared/delta' => "delta\n", 'apps/Delta/delta' => "d\n", 'settings/delta.conf' => "delta's\n" },
);
for my $app (sort keys %ships) {
    write_zip("$work/$app.zip", map { [$_, $ships{$app}{$_}] } sort keys %{ $ships{$app} });
    add_package($vol, 'test', 'kill', $app, '1.0', "$work/$app.zip", revert => $app eq 'Delta' ? 'NO' : 'YES');
}
spit("$user/settings/gamma.conf", "the user's gamma settings\n");
spit("$user/settings/delta.conf", "the user's delta settings\n");

sub job {
    my ($script, $app, $fault) = @_;
    my $log = "$vol/var/log/Terminal.log";
    my $from = -s $log // 0;
    my ($rc) = run_cmd(["$vol/beos/apps/Terminal", '-t', "Vorn Manager: $app 1.0", '/boot/beos/bin/perl',
                        "/boot/vorn/scripts/$script", component_args('BIN', 'test', 'kill', $app, '1.0', 'USER')],
                       env => defined $fault ? { VORN_TEST_FAULT => $fault } : {});
    die "the Terminal failed with $rc" if $rc != 0;
    my $text = substr(slurp($log), $from);
    my ($how) = $text =~ /: the program (was killed by signal \d+|ended with status \d+)\n\z/;
    return ($how // 'did not end', $text);
}

# The area, the registry (names only: zip files differ in their times)
# and what the archive folders hold.
sub state {
    my %registry = map { $_ => 1 } grep { !/\.lock$/ } keys %{ snapshot("$vol/vorn/registry") };
    my %archives = map { $_ => 1 } keys %{ snapshot("$vol/vorn/distfiles") };
    return { area => snapshot($user), registry => \%registry, archives => \%archives,
             work => [map { s{.*/}{}r } glob("$vol/vorn/tmp/install-* $vol/vorn/tmp/remove-*")] };
}

# Temporary files of a run: part files and copies on their way, zip's own.
sub leftovers {
    my @names = grep { m{(^|/)(\.vorn-(part|new)-|zi[A-Za-z0-9]{6}$|[^/]*\.tmp$)} }
                keys %{ snapshot("$vol/vorn/distfiles") }, keys %{ snapshot("$vol/vorn/registry") };
    return \@names;
}

sub installed_true {
    my ($app, $label) = @_;
    my @wrong = grep { (slurp("$user/$_") // '') ne $ships{$app}{$_} } sort keys %{ $ships{$app} };
    push @wrong, 'no marker' unless -e "$vol/vorn/registry/test/kill/$app/1.0/BIN/install";
    push @wrong, "Alpha's file" unless (slurp("$user/apps/Shared/alpha") // '') eq "alpha\n";
    is_deeply(\@wrong, [], "$label: installed with every file in place, Alpha's too");
}

my ($how, $log) = job('install.pl', 'Alpha');
is($how, 'ended with status 0', 'Alpha installs') or diag $log;

for my $app ('Gamma', 'Delta') {
    my $before = state();
    my $archive = "distfiles/test/kill/$app";
    my ($installs, $removes) = (0, 0);

    # Kills of the install; the next session installs again or removes.
    for my $step (1 .. 200) {
        ($how, $log) = job('install.pl', $app, "kill\@$step");
        if ($how eq 'ended with status 0') {
            $installs = $step - 1;
            last;
        }
        is($how, 'was killed by signal 9', "$app install, step $step: killed") or last;
        if ($step % 2) {
            ($how, $log) = job('install.pl', $app);
            is($how, 'ended with status 0', "$app install, step $step: the next install succeeds") or diag $log;
            installed_true($app, "$app install, step $step");
            job('remove.pl', $app);
        } else {
            ($how, $log) = job('remove.pl', $app);
            is($how, 'ended with status 0', "$app install, step $step: the next remove succeeds") or diag $log;
        }
        my $now = state();
        delete @{ $now->{archives} }{ grep { m{^test/kill/$app(/|$)} } keys %{ $now->{archives} } };
        delete @{ $before->{archives} }{ grep { m{^test/kill/$app(/|$)} } keys %{ $before->{archives} } };
        is_deeply($now, $before, "$app install, step $step: then all is as before, the user's file back");
        is_deeply(leftovers(), [], "$app install, step $step: no temporary file is left");
        # The next kill meets the download again.
        File::Path::remove_tree("$vol/vorn/distfiles/test/kill/$app");
    }
    cmp_ok($installs, '>', 10, "$app: the install was killed at each of its $installs steps");
    installed_true($app, "$app install run through");

    # Kills of the remove; the next session removes again or installs.
    my $installed = state();
    for my $step (1 .. 200) {
        ($how, $log) = job('remove.pl', $app, "kill\@$step");
        if ($how eq 'ended with status 0') {
            $removes = $step - 1;
            last;
        }
        is($how, 'was killed by signal 9', "$app remove, step $step: killed") or last;
        if ($step % 2) {
            ($how, $log) = job('remove.pl', $app);
            is($how, 'ended with status 0', "$app remove, step $step: the next remove succeeds") or diag $log;
            is_deeply(state()->{area}, $before->{area}, "$app remove, step $step: the area is as before the install");
            job('install.pl', $app);
        } else {
            ($how, $log) = job('install.pl', $app);
            is($how, 'ended with status 0', "$app remove, step $step: the next install succeeds") or diag $log;
            like($log, qr/finishing it/, "$app remove, step $step: it finishes the remove first");
        }
        installed_true($app, "$app remove, step $step");
        is_deeply(state(), $installed, "$app remove, step $step: the records are as after the install");
        is_deeply(leftovers(), [], "$app remove, step $step: no temporary file is left");
    }
    cmp_ok($removes, '>', 5, "$app: the remove was killed at each of its $removes steps");
    is_deeply(state()->{area}, $before->{area}, "$app: removed at last, the area is as before");

    # An install that fails at a step undoes itself there and then.
    for my $step (1 .. $installs) {
        ($how, $log) = job('install.pl', $app, "die\@$step");
        is($how, 'ended with status 1', "$app install failing at step $step fails") or last;
        my $now = state();
        delete @{ $now->{archives} }{ grep { m{^test/kill/$app(/|$)} } keys %{ $now->{archives} } };
        is_deeply($now, $before, "$app install failing at step $step: all is as before");
        is_deeply(leftovers(), [], "$app install failing at step $step: no temporary file is left");
        File::Path::remove_tree("$vol/vorn/distfiles/test/kill/$app");
    }
}

done_testing();
