#!/usr/bin/perl
# The scripts read a description file exactly as the program does: every
# case of the shared table (tests/data/description-files.txt, which the
# program's reader runs too) through read_info.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

unshift @INC, source_dir() . '/volume/scripts';
require VornBoot;

my $quoted = table_quoted();
my @cases;
open(my $table, '<:raw', source_dir() . '/tests/data/description-files.txt') or die "no table: $!";
while (my $line = <$table>) {
    chomp $line;
    if ($line =~ /^case (.*)\z/) {
        push @cases, { name => $1, file => '', want => {} };
    } elsif ($line =~ /^file $quoted\z/) {
        $cases[-1]{file} .= table_text($1);
    } elsif ($line =~ /^want (\S+) $quoted\z/) {
        $cases[-1]{want}{$1} = table_text($2);
    } elsif ($line eq 'fails' || $line eq 'longer') {
        $cases[-1]{$line} = 1;
    } else {
        die "not a line of the table: $line\n" unless $line eq '' || $line =~ /^#/;
    }
}
close $table;
ok(scalar @cases, 'the table has cases');

# read_info on a file: what it returned (undef when it died, with $@ set)
# and what it printed.
sub read_info {
    my ($file) = @_;
    open(my $out, '>', \my $said) or die;
    my $stdout = select $out;
    my $info = eval { VornBoot::read_info('install.pl', $file) };
    select $stdout;
    close $out;
    return ($info, $said // '');
}

my $dir = temp_dir();
my $limit_line = "install.pl: WARNING: the description file is longer than 1048576 bytes; the rest of it is not read\n";
for my $case (@cases) {
    spit("$dir/info", $case->{file});
    my ($info, $said) = read_info("$dir/info");
    my $count = () = $said =~ /\Q$limit_line\E/g;
    is($count, $case->{longer} ? 1 : 0, "$case->{name}: " . ($case->{longer} ? 'says once that the rest is not read' : 'says nothing of a limit'));
    if ($case->{fails}) {
        ok(!defined $info, "$case->{name}: refused") or diag explain $info;
        like($@, qr/description file/, "$case->{name}: with a reason");
    } else {
        is_deeply($info, $case->{want}, $case->{name}) or diag $@;
    }
}

# A sparse file: a gigabyte of zero bytes after the version line.
spit("$dir/info", "PARSER_VERSION = 1.0\n");
truncate("$dir/info", 1 << 30) or die "cannot extend the file: $!";
my ($info, $said) = read_info("$dir/info");
is_deeply($info, {}, 'a gigabyte of zero bytes reads as no keys');
is($said, $limit_line, 'and says that the rest is not read');

# What the program shows is what the scripts do: a revert value the program
# reads as YES keeps a revert archive, so the remove puts the user's own
# file back.
my $vol = demo_volume();
get_tree($vol);
my $work = temp_dir();
write_zip("$work/kept-1.0.zip", ['apps/Kept/README', "the package's readme\n"], ['apps/Kept/Kept', "binary\n"]);
add_package($vol, 'test', 'info', 'Kept', '1.0', "$work/kept-1.0.zip", revert => "Y\0ES");
my $user = "$vol/home/config";
spit("$user/apps/Kept/README", "my own readme\n");
my $before = snapshot($user);
my @args = component_args('BIN', 'test', 'info', 'Kept', '1.0', 'USER');
my ($rc, $out) = run_script($vol, 'install.pl', @args);
is($rc, 0, 'a package whose revert value holds a zero byte installs') or diag $out;
ok(-f "$vol/vorn/registry/test/info/Kept/1.0/BIN/revert.zip", 'with a revert archive') or diag $out;
($rc, $out) = run_script($vol, 'remove.pl', @args);
is($rc, 0, 'and is removed') or diag $out;
is_deeply(snapshot($user), $before, "the user's own file is back");

done_testing();
