# The records of the registry: the journal that install.pl writes before
# each change to an install area, read backwards to put the area back as it
# was; the mark that remove.pl leaves while it removes, so a remove stopped
# half-way is finished by the next install or remove; and who owns each
# installed file, read from the components' install records.
package VornJournal;

use strict;
use warnings;
use Exporter qw(import);
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use VornBoot qw(dec_path say_line safe_parents rmdir_up clean_tree area_path tool
    run_tool read_tool_lines shown_path temp_beside read_record fault_point fault_step);

our @EXPORT_OK = qw(recover_component recover_all rollback_journal clean_stale_work move_into
    remove_component owners owner_words clean_component_temps clean_archive_temps);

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
            unlink "$regcomp/$_" for qw(files revert.zip saved.zip);
            clean_component_temps($regcomp);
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
# files its install record lists go, what the install replaced comes back
# from revert.zip (or saved.zip), empty folders the install made go, and
# the registry entries go last. The mark "removing" is written before
# anything changes and removed last, so a run stopped anywhere is finished
# by running this again. Options: area, the area the remove was asked for
# (the record's own is used, and a difference is said); fault, the test
# hook of remove.pl.
sub remove_component {
    my ($me, $comp, $registry, $vorn, %opt) = @_;
    if (!-e "$comp/removing") {
        fault_step('mark the remove');
        open(my $mark, '>', "$comp/removing") or die "cannot mark the remove in the registry: $!\n";
        print $mark 'remove started ' . scalar(gmtime) . " UTC\n";
        close $mark or die "cannot mark the remove in the registry: $!\n";
    }
    clean_component_temps($comp);
    if (-e "$comp/files") {
        my $work;
        my $ok = eval { remove_files($me, $comp, $registry, $vorn, \$work, %opt); 1 };
        my $error = $@;
        clean_tree($work) if $work;
        die $error unless $ok;
    } elsif (-e "$comp/install") {
        # A remove stopped after its work dropped the record first; only the
        # saved files and the marker are left to go.
        say_line($me, 'the install record is already gone; finishing an earlier remove');
    }
    for my $saved (grep { -e "$comp/$_" } qw(revert.zip saved.zip)) {
        fault_step("remove $saved");
        unlink "$comp/$saved";
    }
    if (-e "$comp/install") {
        fault_step('remove the marker');
        unlink "$comp/install" or die "cannot remove the registry marker: $!\n";
    }
    fault_step('remove the mark of the remove');
    unlink "$comp/removing" or die "cannot remove the mark of the remove: $!\n";
    rmdir_up($comp, $registry);
}

sub remove_files {
    my ($me, $comp, $registry, $vorn, $work, %opt) = @_;
    my $record = read_record("$comp/files") or die "cannot read the install record: $!\n";
    die "the install record holds a bad path \"$record->{bad}\"\n" if defined $record->{bad};
    my ($dirs, $files, $replaced, $area_word) = @$record{qw(dir file replaced area)};
    die "the install record names no install area\n" unless defined $area_word && $area_word =~ /^(SYS|USER)\z/;
    if (defined $opt{area} && $area_word ne $opt{area}) {
        say_line($me, "note: the component was installed into the " . ($area_word eq 'SYS' ? 'system' : 'user')
                      . ' area; removing it from there');
    }
    my ($area, $area_shown) = area_path($area_word);

    # What another installed component also lists is that component's now:
    # it stays as it is.
    my ($owned) = owners($registry, $comp);
    my %other = map { my $o = $owned->{"$area_word $_"}; defined $o ? ($_ => $o) : () } @$files, @$replaced;
    for my $rel (sort keys %other) {
        say_line($me, "kept $area_shown/$rel, which " . owner_words($other{$rel}) . ' also installed');
    }

    # Unpack the saved files first, so nothing is deleted before they are at hand.
    my $saved;
    my ($revert) = grep { -e $_ } "$comp/revert.zip", "$comp/saved.zip";
    if (defined $revert) {
        (my $name = $revert) =~ s{.*/}{};
        die "/boot/beos/bin/unzip is missing\n" unless tool('unzip');
        make_path("$vorn/tmp");
        $$work = tempdir("remove-XXXXXX", DIR => "$vorn/tmp");
        my ($rc, @names) = read_tool_lines('unzip', '-Z1', $revert);
        die "unzip cannot read $name (status $rc)\n" unless $rc == 0;
        for my $member (@names) {
            die "$name holds the bad member \"$member\"\n"
                if $member =~ m{^/} || grep { $_ eq '..' } split m{/}, $member;
        }
        run_tool('unzip', '-qq', '-o', $revert, '-d', $$work) == 0
            or die "unzip could not unpack $name\n";
        $saved = "$$work/overwritten";
        say_line($me, "$name holds " . scalar(grep { m{^overwritten/.*[^/]\z} } @names)
                      . ' overwritten files to put back');
    } elsif (@$replaced) {
        say_line($me, 'no revert archive: ' . scalar(@$replaced) . ' files the install replaced are removed, not restored');
    }

    my $count = 0;
    for my $rel (grep { !$other{$_} } @$files, @$replaced) {
        my $target = "$area/$rel";
        if (!safe_parents($area, $rel)) {
            say_line($me, "WARNING: skipped $area_shown/$rel: a folder above it is a link");
            next;
        }
        if (-l $target || -f _) {
            fault_step("remove $rel");
            unlink $target or die "cannot remove $area_shown/$rel: $!\n";
            say_line($me, "removed $area_shown/$rel");
        }
        fault_point($opt{fault}, ++$count);
    }
    if ($saved) {
        for my $rel (grep { !$other{$_} } @$replaced) {
            my $from = "$saved/$rel";
            next unless -e $from || -l $from;
            die "cannot restore $area_shown/$rel: a folder above it is a link\n" unless safe_parents($area, $rel);
            (my $parent = $rel) =~ s{/?[^/]*\z}{};
            make_path("$area/$parent") if $parent ne '';
            fault_step("restore $rel");
            move_into($from, "$area/$rel") or die "cannot restore $area_shown/$rel: $!\n";
            say_line($me, "restored $area_shown/$rel");
        }
    }
    for my $rel (sort { length($b) <=> length($a) } @$dirs) {
        next unless !-l "$area/$rel" && -d _;
        fault_step("remove the folder $rel");
        rmdir "$area/$rel";
    }

    # The record goes first (a rerun then knows the files are done), the
    # marker last.
    fault_step('remove the install record');
    unlink "$comp/files" or die "cannot remove the install record: $!\n";
}

# Recovers every interrupted install and remove in the registry. A stopped
# remove of the component $own is left to the caller, which is removing it.
sub recover_all {
    my ($me, $registry, $own) = @_;
    for my $regcomp (grep { -d "$_/pending" || -e "$_/removing" } component_dirs($registry)) {
        recover_component($me, $regcomp, $registry, defined $own && $regcomp eq $own);
    }
}

# The component folders of the registry (category, sub-category,
# application, version, component: five levels), links passed over.
sub component_dirs {
    my ($registry) = @_;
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
    return sort @level;
}

# Who owns what is installed, from the install records of the components
# that are installed (or whose remove is not finished yet): a file belongs
# to the one component whose record lists it as added or replaced, a folder
# to every component that made it or shares it. Returns two hashes keyed by
# "AREA path" (area word SYS or USER, path relative to the area): files to
# the owner's registry folder relative to the registry, folders to a list
# of them. The component $except (a registry folder) is left out.
sub owners {
    my ($registry, $except) = @_;
    my (%file, %dir);
    for my $regcomp (component_dirs($registry)) {
        next if defined $except && $regcomp eq $except;
        next unless -e "$regcomp/install" || -e "$regcomp/removing";
        my $record = read_record("$regcomp/files") or next;
        my $area = $record->{area};
        next unless defined $area && $area =~ /^(SYS|USER)\z/;
        my $who = substr($regcomp, length($registry) + 1);
        $file{"$area $_"} //= $who for @{ $record->{file} }, @{ $record->{replaced} };
        push @{ $dir{"$area $_"} }, $who for @{ $record->{dir} };
    }
    return (\%file, \%dir);
}

# An owner as the messages name it: "the BIN component of cat/sub/app/ver".
sub owner_words {
    my ($who) = @_;
    my ($version, $comp) = $who =~ m{\A(.*)/([^/]*)\z}s;
    return "the $comp component of " . shown_path($version);
}

# Files a stopped run may have left in a component's registry folder: the
# records on their way into place, zip's temporary files, copies that were
# on their way.
sub clean_component_temps {
    my ($regcomp) = @_;
    opendir(my $dh, $regcomp) or return;
    my @temps = grep { /\A(?:files|install|revert\.zip|saved\.zip)\.tmp\z/ || /\Azi[A-Za-z0-9]{6}\z/ || /\A\.vorn-new-/ }
                readdir $dh;
    closedir $dh;
    unlink map { "$regcomp/$_" } @temps;
}

# Downloads and copies a stopped run may have left in an archive folder;
# the folder goes too when that leaves it empty.
sub clean_archive_temps {
    my ($archivedir, $archivebase) = @_;
    opendir(my $dh, $archivedir) or return;
    my @temps = grep { /\A\.vorn-(?:part|new)-/ } readdir $dh;
    closedir $dh;
    return unless @temps;
    unlink map { "$archivedir/$_" } @temps;
    rmdir_up($archivedir, $archivebase);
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
