# Interrupted runs: the journal that install.pl writes before each change to
# an install area, read backwards to put the area back as it was, and the
# mark that remove.pl leaves while it removes, so a remove stopped half-way
# is finished by the next install or remove.
package VornJournal;

use strict;
use warnings;
use Exporter qw(import);
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use VornBoot qw(dec_path say_line safe_parents rmdir_up clean_tree area_path tool
    run_tool read_tool_lines shown_path temp_beside read_record fault_point);

our @EXPORT_OK = qw(recover_component recover_all rollback_journal clean_stale_work move_into
    remove_component);

sub move_into {
    my ($from, $to) = @_;
    return 1 if rename($from, $to);
    my $tmp = temp_beside($to, 'new');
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

# Finishes or undoes a run that was interrupted. An install: with the
# marker written only the journal is left to clear; without it everything
# the run did is undone. A remove: some files may be gone already, so it is
# finished (a failure to finish is said, and the mark stays), unless
# $keep_remove asks to leave that to the caller.
sub recover_component {
    my ($me, $regcomp, $registry, $keep_remove) = @_;
    if (-d "$regcomp/pending") {
        if (-e "$regcomp/install") {
            clean_tree("$regcomp/pending");
        } else {
            say_line($me, 'found an interrupted install of this component; undoing it');
            rollback_journal($me, $regcomp, undef);
            unlink "$regcomp/$_" for qw(files files.tmp revert.zip revert.zip.tmp install.tmp);
            clean_tree("$regcomp/pending");
            rmdir_up($regcomp, $registry);
        }
    }
    if (-e "$regcomp/removing" && !$keep_remove) {
        say_line($me, 'found an interrupted remove of ' . shown_path(substr($regcomp, length($registry) + 1))
                      . '; finishing it');
        (my $vorn = $registry) =~ s{/[^/]*\z}{};
        eval { remove_component($me, $regcomp, $registry, $vorn); 1 }
            or say_line($me, "WARNING: could not finish it: $@" =~ s/\n\z//r);
    }
}

# Removes an installed component, whose registry folder is $regcomp: the
# files its install record lists go, what the install overwrote comes back
# from revert.zip, empty folders the install made go, and the registry
# entries go last. The mark "removing" is written before anything changes
# and removed last, so a run stopped anywhere is finished by running this
# again. Options: area, the area the remove was asked for (the record's
# own is used, and a difference is said); fault, the test hook of remove.pl.
sub remove_component {
    my ($me, $comp, $registry, $vorn, %opt) = @_;
    if (!-e "$comp/removing") {
        open(my $mark, '>', "$comp/removing") or die "cannot mark the remove in the registry: $!\n";
        print $mark 'remove started ' . scalar(gmtime) . " UTC\n";
        close $mark or die "cannot mark the remove in the registry: $!\n";
    }
    if (-e "$comp/files") {
        my $work;
        my $ok = eval { remove_files($me, $comp, $vorn, \$work, %opt); 1 };
        my $error = $@;
        clean_tree($work) if $work;
        die $error unless $ok;
    } elsif (-e "$comp/install") {
        # A remove stopped after its work dropped the record first; only the
        # revert archive and the marker are left to go.
        say_line($me, 'the install record is already gone; finishing an earlier remove');
    }
    unlink "$comp/revert.zip" if -e "$comp/revert.zip";
    if (-e "$comp/install") {
        unlink "$comp/install" or die "cannot remove the registry marker: $!\n";
    }
    unlink "$comp/removing" or die "cannot remove the mark of the remove: $!\n";
    rmdir_up($comp, $registry);
}

sub remove_files {
    my ($me, $comp, $vorn, $work, %opt) = @_;
    my $record = read_record("$comp/files") or die "cannot read the install record: $!\n";
    die "the install record holds a bad path \"$record->{bad}\"\n" if defined $record->{bad};
    my ($dirs, $files, $replaced, $area_word) = @$record{qw(dir file replaced area)};
    die "the install record names no install area\n" unless defined $area_word && $area_word =~ /^(SYS|USER)\z/;
    if (defined $opt{area} && $area_word ne $opt{area}) {
        say_line($me, "note: the component was installed into the " . ($area_word eq 'SYS' ? 'system' : 'user')
                      . ' area; removing it from there');
    }
    my ($area, $area_shown) = area_path($area_word);

    # Unpack the saved files first, so nothing is deleted before they are at hand.
    my $saved;
    my $revert = "$comp/revert.zip";
    if (-e $revert) {
        die "/boot/beos/bin/unzip is missing\n" unless tool('unzip');
        make_path("$vorn/tmp");
        $$work = tempdir("remove-XXXXXX", DIR => "$vorn/tmp");
        my ($rc, @names) = read_tool_lines('unzip', '-Z1', $revert);
        die "unzip cannot read revert.zip (status $rc)\n" unless $rc == 0;
        for my $name (@names) {
            die "revert.zip holds the bad member \"$name\"\n"
                if $name =~ m{^/} || grep { $_ eq '..' } split m{/}, $name;
        }
        run_tool('unzip', '-qq', '-o', $revert, '-d', $$work) == 0
            or die "unzip could not unpack revert.zip\n";
        $saved = "$$work/overwritten";
        say_line($me, 'revert.zip holds ' . scalar(grep { m{^overwritten/.*[^/]\z} } @names)
                      . ' overwritten files to put back');
    } elsif (@$replaced) {
        say_line($me, 'no revert archive: ' . scalar(@$replaced) . ' files the install replaced are removed, not restored');
    }

    my $count = 0;
    for my $rel (@$files, @$replaced) {
        my $target = "$area/$rel";
        if (!safe_parents($area, $rel)) {
            say_line($me, "WARNING: skipped $area_shown/$rel: a folder above it is a link");
            next;
        }
        if (-l $target || -f _) {
            unlink $target or die "cannot remove $area_shown/$rel: $!\n";
            say_line($me, "removed $area_shown/$rel");
        }
        fault_point($opt{fault}, ++$count);
    }
    if ($saved) {
        for my $rel (@$replaced) {
            my $from = "$saved/$rel";
            next unless -e $from || -l $from;
            die "cannot restore $area_shown/$rel: a folder above it is a link\n" unless safe_parents($area, $rel);
            (my $parent = $rel) =~ s{/?[^/]*\z}{};
            make_path("$area/$parent") if $parent ne '';
            move_into($from, "$area/$rel") or die "cannot restore $area_shown/$rel: $!\n";
            say_line($me, "restored $area_shown/$rel");
        }
    }
    for my $rel (sort { length($b) <=> length($a) } @$dirs) {
        rmdir "$area/$rel" if !-l "$area/$rel" && -d _;
    }

    # The record goes first (a rerun then knows the files are done), the
    # marker last.
    unlink "$comp/files" or die "cannot remove the install record: $!\n";
}

# Recovers every interrupted install and remove in the registry (category,
# sub-category, application, version, component: five levels). A stopped
# remove of the component $own is left to the caller, which is removing it.
sub recover_all {
    my ($me, $registry, $own) = @_;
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
    for my $regcomp (grep { -d "$_/pending" || -e "$_/removing" } @level) {
        recover_component($me, $regcomp, $registry, defined $own && $regcomp eq $own);
    }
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
