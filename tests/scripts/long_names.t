#!/usr/bin/perl
# Names as long as a file system takes (250 to 255 bytes) install and are
# removed again, whether the install area is on the volume's own file
# system (files are renamed into place) or on one of its own (files are
# copied in beside their target first, under a temporary name that must fit
# as well). The mounts live in a private mount namespace that ends with the
# test.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

private_mounts();

my @long = map { sprintf('%03d', $_) . ('n' x ($_ - 3)) } 250 .. 255;
for my $case (['on the volume\'s file system', 0], ['on a file system of its own', 1]) {
    my ($where, $mounted) = @$case;
    my $vol = demo_volume();
    my $work = temp_dir();
    my %archived = map { ("apps/Long/$_" => "the file of $_\n") } @long;
    $archived{"apps/Long/link-$long[0]"} = undef;
    write_zip("$work/long-1.0.zip", (map { [$_, $archived{$_}] } grep { defined $archived{$_} } sort keys %archived),
              ["apps/Long/link-$long[0]", $long[0], 'link']);
    delete $archived{"apps/Long/link-$long[0]"};
    add_package($vol, 'test', 'names', 'Long', '1.0', "$work/long-1.0.zip");
    my $user = "$vol/home/config";
    small_disk($user, '4m') if $mounted;
    # A file of the user's own that the archive replaces, so the remove has
    # one of these names to put back.
    spit("$user/apps/Long/$long[-1]", "my own file\n");
    my $before = snapshot($user);

    my @args = component_args('BIN', 'test', 'names', 'Long', '1.0', 'USER');
    my ($rc, $out) = run_script($vol, 'install.pl', @args);
    is($rc, 0, "$where: the install succeeds") or diag $out;
    my %want = map { ($_ => "file $archived{$_}") } keys %archived;
    $want{"apps/Long/link-$long[0]"} = "link $long[0]";
    $want{$_} = 'dir' for qw(apps apps/Long);
    is_deeply(snapshot($user), \%want, "$where: every file is in place, and nothing else");

    ($rc, $out) = run_script($vol, 'remove.pl', @args);
    is($rc, 0, "$where: the remove succeeds") or diag $out;
    is_deeply(snapshot($user), $before, "$where: the area is as before, the user's own file back");
    ok(registry_clean($vol, 'test', 'names', 'Long', '1.0'), "$where: the registry holds nothing of it");
    run_quiet('umount', $user) if $mounted;
}

done_testing();
