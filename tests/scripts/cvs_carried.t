#!/usr/bin/perl
# What a server's tree may carry, and CVS Get and Update on the demo
# volume's local repository: a committed servers/0/config, a servers module
# without update.sh, a scripts module without a perl module its scripts
# load or with no scripts at all, a change that conflicts with the user's,
# a file or folder of the user's where the server adds one, and a file the
# config marks as local. Each ends with one line that says what happened; a
# failure leaves the tree as it was; the user's config is kept throughout
# and the next Update succeeds.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

my $vol = demo_volume();
my $root = "$vol/var/cvs";
my $config = "$vol/vorn/servers/0/config";
get_tree($vol);

# One working copy of each module, from which every change is committed.
my $work = temp_dir();
my ($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', $root, 'checkout', 'packages', 'scripts', 'servers'], dir => $work);
die "checkout: $out" if $rc;
sub commit_to {
    my ($module, $change) = @_;
    for my $args ($change->("$work/$module"), ['commit', '-m', 'a change']) {
        my ($rc, $out) = run_cmd(['cvs', '-f', '-Q', '-d', $root, @$args], dir => "$work/$module");
        die "cvs @$args: $out" if $rc;
    }
}
sub remove_files {
    my ($module, @files) = @_;
    commit_to($module, sub { unlink "$_[0]/$_" for @files; ['remove', @files] });
}
sub restore_files {
    my ($module, @files) = @_;
    commit_to($module, sub { spit("$_[0]/$_", slurp(source_dir() . "/volume/$module/$_")) for @files; ['add', @files] });
}
sub append_to {
    my ($path, $line) = @_;
    spit($path, slurp($path) . $line);
}
sub run_server_script {
    my ($script) = @_;
    my ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/$script", 'anoncvs', 'CLOSE'], timeout => 30);
    my ($last) = $out =~ /([^\n]*)\n\z/;
    return ($rc, $last // '', $out);
}
sub tree_now {
    my $tree = snapshot("$vol/vorn");
    delete $tree->{$_} for grep { m{^tmp(/|$)} } keys %$tree;
    return $tree;
}

my $users = "NAME = demo repository, the user's own copy\nCVSROOT = /boot/var/cvs\n";
spit($config, $users);
my $dir = 'games/puzzle/Tangle/1.1';
my $notes = "packages/$dir/notes";
my @scripts = qw(install.pl remove.pl make_bemenu.pl firstinstall.pl VornBoot.pm VornJournal.pm);
my $up_to_date = qr/^update.sh: the package tree is up to date$/;
my $checked_out = qr/^get.sh: .* are checked out$/;
my $unchanged = qr/; \/boot\/vorn is unchanged/;
my $kept_config = qr/^(get|update).sh: the server has a \/boot\/vorn\/servers\/0\/config of its own; the volume's is kept$/m;

# Each case: its name, what it does first, the runs with the status and
# last line each must give, and what it checks and undoes afterwards.
my @cases = (
    ['a committed servers/0/config',
     sub { commit_to('servers', sub { spit("$_[0]/0/config", "CVSROOT = /boot/var/elsewhere\n"); ['add', '0/config'] }) },
     [['update.sh', 0, $up_to_date, $kept_config], ['get.sh', 0, $checked_out, $kept_config]],
     sub { }],
    ['servers without update.sh', sub { remove_files('servers', '0/update.sh') },
     [['update.sh', 1, qr/^update.sh: ERROR: the update is incomplete \(the server's tree lacks servers\/0\/update.sh\)$unchanged$/],
      ['get.sh', 1, qr/^get.sh: ERROR: the checkout is incomplete \(the server's tree lacks servers\/0\/update.sh\)$unchanged$/]],
     sub {
        ok(-s "$vol/vorn/servers/0/update.sh", 'update.sh is still there');
        restore_files('servers', '0/update.sh');
     }],
    ['scripts without a module they load', sub { remove_files('scripts', 'VornJournal.pm') },
     [['update.sh', 1, qr/^update.sh: ERROR: the update is incomplete \(the server's tree lacks scripts\/VornJournal.pm\)$unchanged$/],
      ['get.sh', 1, qr/^get.sh: ERROR: the checkout is incomplete \(the server's tree lacks scripts\/VornJournal.pm\)$unchanged$/]],
     sub { restore_files('scripts', 'VornJournal.pm') }],
    ['no scripts at all', sub { remove_files('scripts', @scripts) },
     [['get.sh', 1, qr/^get.sh: ERROR: the checkout is incomplete \(the server's tree lacks (scripts\/CVS, )?scripts\/install.pl, scripts\/remove.pl, scripts\/make_bemenu.pl, scripts\/firstinstall.pl\)$unchanged$/]],
     sub { restore_files('scripts', @scripts) }],
    ['a change that conflicts with the user\'s', sub {
        append_to("$vol/vorn/$notes", "the user's line\n");
        commit_to('packages', sub { append_to("$_[0]/$dir/notes", "the server's line\n"); () });
     }, [['update.sh', 1, qr/^update.sh: ERROR: the server's changes conflict with yours in \Q$notes\E$unchanged/]],
     sub {
        unlike(slurp("$vol/vorn/$notes"), qr/^(<<<<<<<|=======|>>>>>>>)/m, 'no conflict markers are left in the file');
        my ($rc, $last, $all) = run_server_script('get.sh');
        is($rc, 0, 'the next get succeeds') or diag $all;
        like(slurp("$vol/vorn/$notes"), qr/the server's line\n\z/, 'and brings the server\'s file');
     }],
    ['a file of the user\'s where the server adds one', sub {
        spit("$vol/vorn/packages/$dir/extra", "the user's own\n");
        commit_to('packages', sub { spit("$_[0]/$dir/extra", "the server's\n"); ['add', "$dir/extra"] });
     }, [['update.sh', 0, $up_to_date]],
     sub {
        is(slurp("$vol/vorn/packages/$dir/extra"), "the server's\n", 'the server\'s file is in place');
        is(slurp("$vol/vorn/packages/$dir/.#extra.local"), "the user's own\n", 'the user\'s is kept beside it');
     }],
    ['a folder of the user\'s where the server adds one', sub {
        spit("$vol/vorn/packages/games/puzzle/Tangle/9.9/info", "the user's own\n");
        spit("$vol/vorn/packages/games/puzzle/Tangle/9.8/info", "the user's own, the server has none\n");
        commit_to('packages', sub {
            spit("$_[0]/games/puzzle/Tangle/9.9/info", "the server's\n");
            (['add', 'games/puzzle/Tangle/9.9'], ['add', 'games/puzzle/Tangle/9.9/info']);
        });
     }, [['update.sh', 0, $up_to_date]],
     sub {
        is(slurp("$vol/vorn/packages/games/puzzle/Tangle/9.9/info"), "the server's\n", 'the server\'s folder is in place');
        is(slurp("$vol/vorn/packages/games/puzzle/Tangle/.#9.9.local/info"), "the user's own\n", 'the user\'s is kept beside it');
        is(slurp("$vol/vorn/packages/games/puzzle/Tangle/9.8/info"), "the user's own, the server has none\n",
           'a folder of the user\'s that the server has not stays');
     }],
    ['a file the config marks as local', sub {
        spit($config, $users . "LOCAL = $notes\n");
        spit("$vol/vorn/$notes", "the user's notes\n");
        commit_to('packages', sub { append_to("$_[0]/$dir/notes", "another server line\n"); () });
     }, [['update.sh', 0, $up_to_date], ['get.sh', 0, $checked_out]],
     sub {
        is(slurp("$vol/vorn/$notes"), "the user's notes\n", 'the local file is the user\'s after an update and a get');
        spit($config, $users);
     }],
);
for my $case (@cases) {
    my ($name, $prepare, $runs, $after) = @$case;
    $prepare->();
    for my $run (@$runs) {
        my ($script, $want_rc, $want_last, $want_said) = @$run;
        my $before = tree_now();
        my ($rc, $last, $all) = run_server_script($script);
        is($rc, $want_rc, "$name: $script ends with status $want_rc") or diag $all;
        like($last, $want_last, "$name: $script says what happened") or diag $all;
        like($all, $want_said, "$name: $script says so on the way") if $want_said;
        is_deeply(tree_now(), $before, "$name: $script leaves the tree as it was") if $want_rc;
        is_deeply(staging_left($vol), [], "$name: $script leaves no staging folder");
    }
    $after->();
    my ($rc, $last, $all) = run_server_script('update.sh');
    is($rc, 0, "$name: then an update succeeds") or diag $all;
    is(slurp($config), $users, "$name: the user's config is kept");
}

# A LOCAL line that leads out of the three modules is refused.
for my $path ('../../etc/passwd', '/etc/passwd', 'packages/../../x', 'tmp/x', 'packages/') {
    spit($config, $users . "LOCAL = $path\n");
    my ($rc, $last) = run_server_script('update.sh');
    is($last, "update.sh: ERROR: LOCAL in /boot/vorn/servers/0/config is not a file below packages, scripts or servers: \"$path\"",
       "LOCAL = $path is refused");
}
spit($config, $users);

done_testing();
