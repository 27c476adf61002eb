# Undo of install runs: the journal that install.pl writes before each change
# to an install area, read backwards to put the area back as it was.
package VornJournal;

use strict;
use warnings;
use Exporter qw(import);
use File::Copy qw(copy);
use VornBoot qw(dec_path say_line safe_parents rmdir_up clean_tree area_path);

our @EXPORT_OK = qw(recover_component recover_all rollback_journal clean_stale_work move_into);

sub move_into {
    my ($from, $to) = @_;
    return 1 if rename($from, $to);
    my $tmp = "$to.vorn-new";
    unlink $tmp;
    my $ok = -l $from ? symlink(readlink($from), $tmp) : copy($from, $tmp);
    chmod((stat $from)[2] & 07777, $tmp) if $ok && !-l $from;
    $ok = rename($tmp, $to) if $ok;
    # A copy cut short (a full disk) must not stay beside the target.
    if (!$ok) {
        my $error = $!;
        unlink $tmp;
        $! = $error;
    }
    return $ok;
}

# Reverses the journal in $regcomp/pending: replaced files come back from
# pending/overwritten, new files go, made directories go when empty.
sub rollback_journal {
    my ($me, $regcomp, $area) = @_;
    my $pending = "$regcomp/pending";
    my @lines;
    if (open(my $fh, '<', "$pending/journal")) {
        @lines = <$fh>;
        close $fh;
    }
    chomp @lines;
    if (!defined $area) {
        my ($first) = grep { /^area (SYS|USER)\z/ } @lines;
        return unless $first;
        ($area) = area_path(substr($first, 5));
    }
    my $undone = 0;
    for my $line (reverse @lines) {
        my ($op, $enc) = split / /, $line, 2;
        next unless defined $enc;
        my $rel = dec_path($enc);
        next if $rel eq '' || grep { $_ eq '..' } split m{/}, $rel;
        next unless safe_parents($area, $rel);
        my $target = "$area/$rel";
        if ($op eq 'replace') {
            my $saved = "$pending/overwritten/$rel";
            if (-e $saved || -l $saved) {
                unlink $target if -l $target || -f _;
                move_into($saved, $target) or say_line($me, "WARNING: could not restore $target: $!");
                $undone++;
            }
        } elsif ($op eq 'new') {
            if (-l $target || -f _) {
                unlink $target;
                $undone++;
            }
        } elsif ($op eq 'mkdir') {
            rmdir $target;
        }
    }
    say_line($me, "undid $undone changes to the install area") if $undone;
}

# Finishes or undoes a run of install.pl that was interrupted: with the
# marker written only the journal is left to clear; without it everything
# the run did is undone.
sub recover_component {
    my ($me, $regcomp, $registry) = @_;
    return unless -d "$regcomp/pending";
    if (-e "$regcomp/install") {
        clean_tree("$regcomp/pending");
        return;
    }
    say_line($me, 'found an interrupted install of this component; undoing it');
    rollback_journal($me, $regcomp, undef);
    unlink "$regcomp/$_" for qw(files files.tmp revert.zip revert.zip.tmp install.tmp);
    clean_tree("$regcomp/pending");
    rmdir_up($regcomp, $registry);
}

# Recovers every interrupted install in the registry (category, sub-category,
# application, version, component: five levels).
sub recover_all {
    my ($me, $registry) = @_;
    my @level = ($registry);
    for (1 .. 5) {
        my @next;
        for my $dir (@level) {
            opendir(my $dh, $dir) or next;
            push @next, map { "$dir/$_" } grep { $_ ne '.' && $_ ne '..' && !-l "$dir/$_" && -d "$dir/$_" } readdir $dh;
            closedir $dh;
        }
        @level = @next;
    }
    recover_component($me, $_, $registry) for grep { -d "$_/pending" } @level;
}

# Work folders of runs that ended without cleaning up. Called with the
# install lock held, so no other run owns one.
sub clean_stale_work {
    my ($vorn) = @_;
    my $tmp = "$vorn/tmp";
    opendir(my $dh, $tmp) or return;
    my @stale = grep { /^(install|remove)-/ } readdir $dh;
    closedir $dh;
    clean_tree("$tmp/$_") for @stale;
}

1;
