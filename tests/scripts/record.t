#!/usr/bin/perl
# The install record of VornBoot.pm, which install.pl writes and remove.pl
# and make_bemenu.pl read: the lines written, names of any bytes read back
# as written, and what a reader is told of a record written by hand.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;
use VornTest;

unshift @INC, source_dir() . '/volume/scripts';
require VornBoot;

my $dir = temp_dir();
my $record = "$dir/files";
my @odd = ('apps/two words/x', "apps/new\nline", 'apps/100%', "apps/cr\r", "apps/tab\t", 'apps/-dash');
VornBoot::write_record($record, area => 'USER', archive => 'odd name%.zip', dir => ['apps', 'apps/two words'],
                       file => [@odd[0 .. 2]], replaced => [@odd[3 .. 5]]);
is(slurp($record), "area USER\narchive odd%20name%25.zip\ndir apps\ndir apps/two%20words\n"
                 . "file apps/two%20words/x\nfile apps/new%0Aline\nfile apps/100%25\n"
                 . "replaced apps/cr%0D\nreplaced apps/tab%09\nreplaced apps/-dash\n",
   'a record is one entry a line, the bytes that could break one as %XX');
ok(!-e "$record.tmp", 'and nothing is left beside it');
is_deeply(VornBoot::read_record($record),
          { area => 'USER', archive => 'odd name%.zip', dir => ['apps', 'apps/two words'],
            file => [@odd[0 .. 2]], replaced => [@odd[3 .. 5]] },
          'it reads back as written');

# Records as a person or a broken run may leave them.
my @cases = (
    ['the last area counts', "area SYS\nfile a\narea USER\n", { area => 'USER', file => ['a'] }],
    ['an area word is kept as written', "area NONE%20\n", { area => 'NONE%20' }],
    ['lines without a space and unknown kinds are passed over', "area SYS\nfile\nlink x\nfile b\n",
     { area => 'SYS', file => ['b'] }],
    ['no area', "file a\n", { file => ['a'] }],
    ['a path that climbs out', "area SYS\nfile ok\nreplaced a/../../x\nfile /abs\n",
     { area => 'SYS', file => ['ok', '/abs'], replaced => ['a/../../x'], bad => 'a/../../x' }],
    ['an absolute directory', "dir /etc\n", { dir => ['/etc'], bad => '/etc' }],
    ['an empty archive name', "archive \n", { archive => '', bad => '' }],
    ['a bad path of an unknown kind', "area USER\nlink ..\n", { area => 'USER', bad => '..' }],
    ['a ".." hidden as %XX', "file %2E%2E/x\n", { file => ['../x'], bad => '../x' }],
    ['names that only look like ".."', "file ..x/x..\n", { file => ['..x/x..'] }],
);
for my $case (@cases) {
    my ($name, $text, $want) = @$case;
    spit($record, $text);
    is_deeply(VornBoot::read_record($record), { dir => [], file => [], replaced => [], %$want }, $name);
}
unlink $record;
ok(!defined VornBoot::read_record($record) && $!{ENOENT}, 'a missing record reads as undef, with the reason');

done_testing();
