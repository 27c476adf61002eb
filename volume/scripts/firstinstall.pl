#!/usr/bin/perl
# First set-up of a boot volume for the package manager:
#   firstinstall.pl CLOSE|STAYOPEN
# Creates the registry, the archive folders and the config folder, checks
# the tools, and removes the first-install marker only when all of it
# succeeded, so a failed set-up runs again at the next start.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use File::Path qw(make_path);
use VornBoot qw(boot_path check_close_word say_line finish);

$| = 1;
my $me = 'firstinstall.pl';
my $close = $ARGV[0];
my $failed = 0;

if (@ARGV != 1 || !check_close_word($close)) {
    say_line($me, 'usage: firstinstall.pl CLOSE|STAYOPEN');
    finish('CLOSE', 2);
}

say_line($me, 'setting up the Vorn package folders');
for my $dir (qw(registry distfiles sourcefiles docfiles config tmp)) {
    my $host = boot_path("/boot/vorn/$dir");
    if (-d $host) {
        say_line($me, "found /boot/vorn/$dir");
        next;
    }
    eval { make_path($host, { mode => 0775 }); 1 };
    if (-d $host) {
        say_line($me, "created /boot/vorn/$dir");
    } else {
        say_line($me, "ERROR: could not create /boot/vorn/$dir");
        $failed = 1;
    }
}

say_line($me, 'checking the tools');
my @tools = (['/boot/beos/apps/Terminal'],
             map { ["/boot/beos/bin/$_"] } qw(perl sh cvs ssh wget zip unzip));
for my $t (@tools) {
    my $path = $t->[0];
    if (-x boot_path($path) && !-d _) {
        say_line($me, "found $path");
    } else {
        say_line($me, "ERROR: $path is missing or not executable");
        $failed = 1;
    }
}

my $marker_shown = '/boot/vorn/config/_firstinstall_';
my $marker = boot_path($marker_shown);
if ($failed) {
    say_line($me, "set-up FAILED; $marker_shown stays, so this runs again at the next start");
    finish($close, 1);
}
if (-e $marker && !unlink $marker) {
    say_line($me, "ERROR: could not remove $marker_shown: $!");
    finish($close, 1);
}
say_line($me, "set-up complete; removed $marker_shown") ;
finish($close, 0);
