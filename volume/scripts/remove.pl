#!/usr/bin/perl
# Removes one installed component of a package version:
#   remove.pl X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO
# Deletes the files the install record lists, puts back what the install
# overwrote from revert.zip, removes empty folders the install made, and
# removes the registry marker last. The remove is marked in the registry
# before anything changes, so a remove that fails or is stopped is finished
# by the next install or remove.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VornBoot qw(parse_component_args say_line lock_install unlock_install finish);
use VornJournal qw(recover_all clean_stale_work remove_component clean_archive_temps);

$| = 1;
my $me = 'remove.pl';
my $close = defined $ARGV[7] ? $ARGV[7] : 'CLOSE';

my $comp;
my $status = eval { remove(@ARGV); 1 } ? 0 : 1;
if ($status) {
    print "$me: FAILED: $@";
    # Only a remove that has begun to change the disk is left half done.
    print defined $comp && -e "$comp/removing" ? "$me: the component is not fully removed; run the remove again\n"
                                                : "$me: nothing was removed\n";
}
unlock_install();
finish($close, $status);

sub remove {
    my $p = parse_component_args($me, @_);
    $comp = $p->{regcomp};
    say_line($me, "removing the $p->{comp} component of $p->{shown}");
    lock_install($me, $p->{registry});
    clean_stale_work($p->{vorn});
    recover_all($me, $p->{registry}, $comp);
    clean_archive_temps($p->{archivedir}, $p->{archivebase});

    if (!-e "$comp/install" && !-e "$comp/removing") {
        say_line($me, "the $p->{comp} component of $p->{shown} is not installed; nothing to remove");
        return;
    }
    say_line($me, 'found an interrupted remove of this component; finishing it') if -e "$comp/removing";
    remove_component($me, $comp, $p->{registry}, $p->{vorn},
                     area => $p->{area}, fault => $ENV{VORN_TEST_FAULT});
    say_line($me, "removed /boot/vorn/registry/$p->{shown}/$p->{comp}/install");
    say_line($me, "removed the $p->{comp} component of $p->{shown}");
    if (open(my $fh, '<', "$p->{package}/removetext")) {
        read($fh, my $text, 4096);
        close $fh;
        if (defined $text && $text ne '') {
            $text =~ s/[\x00-\x08\x0b-\x1f\x7f]//g;
            print $text, ($text =~ /\n\z/ ? '' : "\n");
        }
    }
}
