#!/usr/bin/perl
# Installs one component (binary, source or documentation) of a package
# version:
#   install.pl X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO
# The archive is downloaded when it is missing, verified against the
# version's checksums file, unpacked into a private folder, checked, and only
# then moved into the install area. Every change is written to a journal
# first, so a failure (or an interrupted run, found by the next install or
# remove) is undone. The registry marker is written last.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use Digest::SHA;
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use VornBoot qw(boot_path parse_component_args area_path tool run_tool
    read_tool_lines say_line lock_install unlock_install enc_path read_info
    finish rmdir_up safe_parents clean_tree is_name temp_beside write_record fault_point);
use VornJournal qw(recover_all rollback_journal clean_stale_work move_into);

$| = 1;
my $me = 'install.pl';
my $close = defined $ARGV[7] ? $ARGV[7] : 'CLOSE';

my %run = (downloaded => undef, created_archive_dir => undef);
my $status = eval { install(@ARGV); 1 } ? 0 : 1;
if ($status) {
    my $why = $@;
    undo();
    print "$me: FAILED: $why";
    print "$me: nothing was installed\n";
}
unlock_install();
clean_tree($run{work}) if $run{work};
finish($close, $status);

sub install {
    my $p = parse_component_args($me, @_);
    $run{a} = $p;
    my ($area, $area_shown) = area_path($p->{area});
    $run{area} = $area;
    say_line($me, "installing the $p->{comp} component of $p->{shown} into $area_shown");

    die "the package version /boot/vorn/packages/$p->{shown} does not exist\n"
        unless -d $p->{package};
    my $info = read_info($me, "$p->{package}/info");
    my $url = $info->{"X86_$p->{comp}_URL"};
    die "the description file gives no X86_$p->{comp}_URL\n" unless defined $url && $url ne '';
    my $revert = defined $info->{PACKAGE_REVERT} && $info->{PACKAGE_REVERT} eq 'YES';
    (my $file = $url) =~ s{.*/}{}s;
    die "the URL names no archive file: $url\n" unless is_name($file);

    for my $name (qw(unzip zip)) {
        die "/boot/beos/bin/$name is missing\n" unless tool($name);
    }

    lock_install($me, $p->{registry});
    clean_stale_work($p->{vorn});
    recover_all($me, $p->{registry});
    # A component whose remove was stopped half-way is not installed; one
    # whose remove could not be finished is left for the remove to report.
    die "an earlier remove of this component could not be finished; run the remove again\n"
        if -e "$p->{regcomp}/removing";
    if (-e "$p->{regcomp}/install") {
        say_line($me, "the $p->{comp} component of $p->{shown} is already installed; nothing to do");
        return;
    }
    # From here on the component's registry folder is this run's to write.
    $run{owned} = 1;

    my $archive = "$p->{archivedir}/$file";
    my $archive_shown = "$p->{archiveshown}/$p->{cat}/$p->{sub}/$p->{app}/$file";
    if (-f $archive) {
        say_line($me, "using $archive_shown");
    } else {
        fetch($p, $url, $archive, $archive_shown);
    }
    verify($p, $file, $archive);

    make_path("$p->{vorn}/tmp");
    $run{work} = tempdir("install-XXXXXX", DIR => "$p->{vorn}/tmp");
    my @members = list_members($archive);
    say_line($me, 'unpacking ' . scalar(@members) . " archive members");
    my $unpack = "$run{work}/unpack";
    make_path($unpack);
    run_tool('unzip', '-qq', '-o', $archive, '-d', $unpack) == 0
        or die "unzip could not unpack $archive_shown\n";
    my ($dirs, $leaves) = scan_unpacked($unpack);
    die "the archive holds no files\n" unless @$leaves;
    check_area($area, $area_shown, $dirs, $leaves);

    place($p, $area, $area_shown, $unpack, $dirs, $leaves, $file);
    write_revert($p) if $revert;
    say_line($me, $revert ? 'wrote revert.zip; this install can be reverted'
                          : 'the package asks for no revert archive');

    # The marker comes last: it is what says the component is installed.
    my $marker = "$p->{regcomp}/install";
    open(my $fh, '>', "$marker.tmp") or die "cannot write the registry marker: $!\n";
    print $fh "archive $file\narea $p->{area}\ninstalled " . scalar(gmtime) . " UTC\n";
    close $fh or die "cannot write the registry marker: $!\n";
    rename("$marker.tmp", $marker) or die "cannot write the registry marker: $!\n";
    $run{done} = 1;
    clean_tree("$p->{regcomp}/pending");
    say_line($me, "wrote /boot/vorn/registry/$p->{shown}/$p->{comp}/install");
    say_line($me, "installed the $p->{comp} component of $p->{shown}: " . scalar(@$leaves) . ' files');
    show_text("$p->{package}/installtext");
    my %restart = (SHELL => 'restart the shell', NETWORK => 'restart the network', SYSTEM => 'restart the system');
    my $restart = $restart{ $info->{PACKAGE_RESTART} // '' };
    say_line($me, "this package asks you to $restart") if $restart;
}

# The package's own words after an install (a plain text, shown, never run).
sub show_text {
    my ($file) = @_;
    open(my $fh, '<', $file) or return;
    read($fh, my $text, 4096);
    close $fh;
    return unless defined $text && $text ne '';
    $text =~ s/[\x00-\x08\x0b-\x1f\x7f]//g;
    $text .= "\n" unless $text =~ /\n\z/;
    print $text;
}

# Downloads (http, https, ftp) or copies (file) the archive into place.
sub fetch {
    my ($p, $url, $archive, $shown) = @_;
    my $had_dir = -d $p->{archivedir};
    make_path($p->{archivedir});
    $run{created_archive_dir} = 1 unless $had_dir;
    my $part = temp_beside($archive, 'part');
    unlink $part;
    $run{part} = $part;
    if ($url =~ m{^(https?|ftp)://}i) {
        die "/boot/beos/bin/wget is missing\n" unless tool('wget');
        say_line($me, "downloading $url");
        # Certificates are checked whatever a wgetrc says.
        my $rc = run_tool('wget', '-e', 'check_certificate=on', '--tries=2', '--timeout=30',
                          '--no-verbose', '-O', $part, '--', $url);
        die "the download of $url failed (wget status $rc)\n" unless $rc == 0 && -s $part;
    } elsif ($url =~ m{^file://(?:localhost)?(/.*)\z}is) {
        my $source = boot_path($1);
        say_line($me, "copying $1");
        die "the archive $1 does not exist\n" unless -f $source;
        copy($source, $part) or die "cannot copy $1: $!\n";
    } else {
        die "cannot fetch $url: unsupported kind of URL\n";
    }
    rename($part, $archive) or die "cannot store the archive: $!\n";
    delete $run{part};
    $run{downloaded} = $archive;
    say_line($me, "stored $shown");
}

# Checks the archive against the version's checksums file (sha256sum lines).
sub verify {
    my ($p, $file, $archive) = @_;
    my $sums = "$p->{package}/checksums";
    my $want;
    if (open(my $fh, '<', $sums)) {
        while (my $line = <$fh>) {
            chomp $line;
            $line =~ s/\r\z//;
            if ($line =~ /^([0-9a-fA-F]{64}) [ *](.*)\z/s && $2 eq $file) {
                $want = lc $1;
                last;
            }
        }
        close $fh;
    }
    if (!defined $want) {
        say_line($me, "WARNING: the checksums file lists no sum for $file; not verified");
        return;
    }
    my $got = Digest::SHA->new(256)->addfile($archive, 'b')->hexdigest;
    if ($got ne $want) {
        unlink $archive;
        delete $run{downloaded};
        die "checksum mismatch for $file (expected $want, got $got); removed the archive\n";
    }
    say_line($me, "checksum of $file verified (sha256 $got)");
}

# Lists the archive's member names and refuses absolute ones and ones that
# climb out with "..".
sub list_members {
    my ($archive) = @_;
    my ($rc, @names) = read_tool_lines('unzip', '-Z1', $archive);
    die "unzip cannot read the archive (status $rc)\n" unless $rc == 0;
    for my $name (@names) {
        my $n = $name;
        $n =~ s{\\}{/}g;
        die "refused: the archive member \"$name\" is an absolute path\n" if $n =~ m{^/} || $n =~ m{^[A-Za-z]:};
        die "refused: the archive member \"$name\" climbs out with ..\n" if grep { $_ eq '..' } split m{/}, $n;
    }
    return @names;
}

# Walks the unpacked tree: directories and leaves (files and links) as
# relative paths. Links must be relative, may start with "..", but never
# climb above the area, and nothing but files, directories and links is
# accepted.
sub scan_unpacked {
    my ($root) = @_;
    my (@dirs, @leaves);
    my @todo = ('');
    while (@todo) {
        my $rel = shift @todo;
        my $dir = $rel eq '' ? $root : "$root/$rel";
        opendir(my $dh, $dir) or die "cannot read the unpacked archive: $!\n";
        my @names = sort grep { $_ ne '.' && $_ ne '..' } readdir $dh;
        closedir $dh;
        for my $name (@names) {
            my $path = $rel eq '' ? $name : "$rel/$name";
            my $host = "$root/$path";
            if (-l $host) {
                check_link($path, readlink $host);
                push @leaves, $path;
            } elsif (-d _) {
                push @dirs, $path;
                push @todo, $path;
            } elsif (-f _) {
                push @leaves, $path;
            } else {
                die "refused: the archive member \"$path\" is not a file, directory or link\n";
            }
        }
    }
    return (\@dirs, \@leaves);
}

sub check_link {
    my ($path, $target) = @_;
    die "refused: the link \"$path\" cannot be read\n" unless defined $target && $target ne '';
    die "refused: the link \"$path\" points to the absolute path \"$target\"\n" if $target =~ m{^/};
    my $depth = () = $path =~ m{/}g;
    my ($ups, $seen_name) = (0, 0);
    for my $part (split m{/}, $target) {
        next if $part eq '' || $part eq '.';
        if ($part eq '..') {
            die "refused: the link \"$path\" -> \"$target\" climbs back after a name\n" if $seen_name;
            $ups++;
        } else {
            $seen_name = 1;
        }
    }
    die "refused: the link \"$path\" -> \"$target\" points outside the install area\n" if $ups > $depth;
}

# Nothing in the area may stand in the way: a directory of the archive must
# be a real directory there or missing, a file must not meet a directory.
sub check_area {
    my ($area, $shown, $dirs, $leaves) = @_;
    die "the install area $shown is missing\n" unless -d $area;
    for my $d (@$dirs) {
        my $host = "$area/$d";
        die "refused: $shown/$d is a link; nothing is installed through links\n" if -l $host;
        die "refused: $shown/$d is in the way (not a directory)\n" if -e _ && !-d _;
    }
    for my $l (@$leaves) {
        die "refused: $shown/$l is a directory in the way\n" if !-l "$area/$l" && -d _;
        die "refused: a folder above $shown/$l is a link\n" unless safe_parents($area, $l);
    }
}

# Moves the unpacked files into the area, journal first: every directory
# made, file added and file replaced is written down before it happens, and
# a replaced file is saved under pending/overwritten beforehand.
sub place {
    my ($p, $area, $area_shown, $unpack, $dirs, $leaves, $file) = @_;
    my $comp = $p->{regcomp};
    my $pending = "$comp/pending";
    make_path("$pending/overwritten");
    open(my $j, '>', "$pending/journal") or die "cannot write the journal: $!\n";
    $j->autoflush(1);
    $run{journal} = "$pending/journal";
    journal($j, "area $p->{area}");

    my (@made, @added, @replaced);
    for my $d (@$dirs) {
        next if -d "$area/$d";
        journal($j, 'mkdir ' . enc_path($d));
        mkdir "$area/$d" or die "cannot create $area_shown/$d: $!\n";
        push @made, $d;
    }
    my $count = 0;
    for my $l (@$leaves) {
        my $target = "$area/$l";
        if (-e $target || -l $target) {
            save_copy($target, "$pending/overwritten/$l");
            journal($j, 'replace ' . enc_path($l));
            say_line($me, "replacing $area_shown/$l");
            push @replaced, $l;
        } else {
            journal($j, 'new ' . enc_path($l));
            push @added, $l;
        }
        move_into("$unpack/$l", $target) or die "cannot install $area_shown/$l: $!\n";
        fault_point($ENV{VORN_TEST_FAULT}, ++$count);
    }
    close $j;
    say_line($me, 'installed ' . scalar(@added) . ' new and ' . scalar(@replaced)
                  . " replaced files into $area_shown");

    write_record("$comp/files", area => $p->{area}, archive => $file, dir => \@made, file => \@added,
                 replaced => \@replaced);

    open(my $n, '>', "$pending/new-files") or die "cannot write the list of new files: $!\n";
    print $n enc_path($_) . "\n" for @added;
    close $n or die "cannot write the list of new files: $!\n";
}

# A line of the journal, on the disk before the change it names is made: a
# change the journal does not hold could not be undone.
sub journal {
    my ($j, $line) = @_;
    print $j "$line\n" or die "cannot write the journal: $!\n";
}

# A copy of a file or link as it is, for undo and revert.
sub save_copy {
    my ($from, $to) = @_;
    (my $dir = $to) =~ s{/[^/]*\z}{};
    make_path($dir);
    if (-l $from) {
        symlink(readlink($from), $to) or die "cannot save $from: $!\n";
    } else {
        copy($from, $to) or die "cannot save $from: $!\n";
        chmod((stat $from)[2] & 07777, $to);
    }
}

# revert.zip holds the overwritten files below "overwritten/" and the list
# of new files as "new-files".
sub write_revert {
    my ($p) = @_;
    my $pending = "$p->{regcomp}/pending";
    my $zip = "$p->{regcomp}/revert.zip";
    unlink "$zip.tmp";
    my @members = ('new-files');
    push @members, 'overwritten' if glob_nonempty("$pending/overwritten");
    my $rc;
    {
        chdir $pending or die "cannot enter $pending: $!\n";
        $rc = run_tool('zip', '-q', '-r', '-y', "$zip.tmp", '--', @members);
        chdir '/';
    }
    die "zip could not write revert.zip (status $rc)\n" unless $rc == 0;
    rename("$zip.tmp", $zip) or die "cannot write revert.zip: $!\n";
}

sub glob_nonempty {
    my ($dir) = @_;
    opendir(my $dh, $dir) or return 0;
    my @e = grep { $_ ne '.' && $_ ne '..' } readdir $dh;
    closedir $dh;
    return scalar @e;
}

# Undoes what this run did, so nothing of a failed install is left.
sub undo {
    my $p = $run{a} or return;
    return if $run{done};
    unlink $run{part} if $run{part};
    if ($run{journal} && -e $run{journal}) {
        rollback_journal($me, $p->{regcomp}, $run{area});
    }
    if ($run{owned}) {
        unlink "$p->{regcomp}/$_" for qw(files files.tmp revert.zip.tmp install.tmp);
        clean_tree("$p->{regcomp}/pending");
        rmdir_up($p->{regcomp}, $p->{registry});
    }
    if ($run{downloaded}) {
        unlink $run{downloaded};
        say_line($me, 'removed the downloaded archive');
    }
    rmdir_up($p->{archivedir}, $p->{archivebase}) if $run{created_archive_dir};
}
