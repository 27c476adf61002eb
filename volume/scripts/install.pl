#!/usr/bin/perl
# Installs one component (binary, source or documentation) of a package
# version:
#   install.pl X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO
# The archive is downloaded unless the archive folder holds the one this
# version names, verified against the version's checksums file, unpacked
# into a private folder, checked, and only then moved into the install
# area. An archive that holds a file another installed component owns is
# refused before anything changes. Every change is written to a journal
# first, so a failure (or an interrupted run, found by the next install or
# remove) is undone. A file that belongs to no component is kept for the
# remove. The registry marker is written last.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use Digest::SHA;
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use POSIX ();
use Time::HiRes ();
use VornBoot qw(volume_file parse_component_args area_path tool run_tool
    read_tool_lines say_line lock_install unlock_install enc_path dec_path read_info
    finish rmdir_up safe_parents clean_tree is_name temp_beside write_record fault_point fault_step
    with_parent);
use VornJournal qw(recover_all rollback_journal clean_stale_work move_into owners owner_words
    clean_component_temps clean_archive_temps);

$| = 1;
my $me = 'install.pl';
my $close = defined $ARGV[7] ? $ARGV[7] : 'CLOSE';

my %run = (created_archive_dir => undef);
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

    POSIX::access($p->{vorn}, POSIX::W_OK()) or die "/boot/vorn cannot be written: $!\n";
    lock_install($me, $p->{registry});
    clean_stale_work($p->{vorn});
    recover_all($me, $p->{registry});
    clean_archive_temps($p->{archivedir}, $p->{archivebase});
    # A component whose remove was stopped half-way is not installed; one
    # whose remove could not be finished is left for the remove to report.
    die "an earlier remove of this component could not be finished; run the remove again\n"
        if -e "$p->{regcomp}/removing";
    if (-e "$p->{regcomp}/install") {
        say_line($me, "the $p->{comp} component of $p->{shown} is already installed; nothing to do");
        return;
    }
    clean_component_temps($p->{regcomp});
    # From here on the component's registry folder is this run's to write.
    $run{owned} = 1;

    my $archive = "$p->{archivedir}/$file";
    my $archive_shown = "$p->{archiveshown}/$p->{cat}/$p->{sub}/$p->{app}/$file";
    my ($source, $sum) = archive_for($p, $url, $file, $archive, $archive_shown);

    make_path("$p->{vorn}/tmp");
    $run{work} = tempdir("install-XXXXXX", DIR => "$p->{vorn}/tmp");
    my @members = list_members($source);
    say_line($me, 'unpacking ' . scalar(@members) . " archive members");
    my $unpack = "$run{work}/unpack";
    make_path($unpack);
    run_tool('unzip', '-qq', '-o', $source, '-d', $unpack) == 0
        or die "unzip could not unpack $archive_shown\n";
    my ($dirs, $leaves) = scan_unpacked($unpack);
    die "the archive holds no files\n" unless @$leaves;
    check_area($area, $area_shown, $dirs, $leaves);
    my ($owned, $shared) = owners($p->{registry}, $p->{regcomp});
    check_owners($p->{area}, $area_shown, $leaves, $owned);

    my $replaced = place($p, $area, $area_shown, $unpack, $dirs, $leaves, $file, $shared);
    if ($revert) {
        write_saved($p, 'revert.zip');
        say_line($me, 'wrote revert.zip; this install can be reverted');
    } else {
        say_line($me, 'the package asks for no revert archive');
        if ($replaced) {
            write_saved($p, 'saved.zip');
            say_line($me, "kept the $replaced files it replaced in saved.zip, for its remove");
        }
    }
    store_archive($p, $source, $archive, $url, $sum, $archive_shown) if $source ne $archive;

    # The marker comes last: it is what says the component is installed.
    my $marker = "$p->{regcomp}/install";
    fault_step('write the marker');
    open(my $fh, '>', "$marker.tmp") or die "cannot write the registry marker: $!\n";
    print $fh "archive $file\narea $p->{area}\ninstalled " . scalar(gmtime) . " UTC\n";
    close $fh or die "cannot write the registry marker: $!\n";
    fault_step('put the marker in place');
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

# The archive to install from: the one in the archive folder when it is
# the one this version names (its checksum matches, or, where the version
# lists none, the folder's record says it was fetched from this very
# address and it has not changed since), else a fresh download beside it.
# An archive of another version is never deleted for not matching; a
# download is stored only once the install has succeeded. Returns the path
# and the archive's sha256.
sub archive_for {
    my ($p, $url, $file, $archive, $shown) = @_;
    my $want = listed_sum($p, $file);
    if (-f $archive) {
        my $have = sha256_of($archive);
        my $origin = read_origin($archive);
        my $ours = defined $want ? $have eq $want
                 : defined $origin && $origin->{url} eq $url && $origin->{sha256} eq $have;
        if ($ours) {
            say_line($me, "using $shown");
            report_sum($file, $want);
            return ($archive, $have);
        }
        say_line($me, "$shown is not the archive this version names; fetching it again");
    }
    my $part = fetch($p, $url, $archive);
    my $got = sha256_of($part);
    if (defined $want && $got ne $want) {
        unlink $part;
        die "checksum mismatch for $file (expected $want, got $got); removed the download\n";
    }
    report_sum($file, $want);
    return ($part, $got);
}

sub report_sum {
    my ($file, $want) = @_;
    if (defined $want) {
        say_line($me, "checksum of $file verified (sha256 $want)");
    } else {
        say_line($me, "WARNING: the checksums file lists no sum for $file; not verified");
    }
}

# The sum the version's checksums file (sha256sum lines) gives for $file.
sub listed_sum {
    my ($p, $file) = @_;
    open(my $fh, '<', "$p->{package}/checksums") or return undef;
    while (my $line = <$fh>) {
        chomp $line;
        $line =~ s/\r\z//;
        return lc $1 if $line =~ /^([0-9a-fA-F]{64}) [ *](.*)\z/s && $2 eq $file;
    }
    return undef;
}

sub sha256_of {
    my ($path) = @_;
    return Digest::SHA->new(256)->addfile($path, 'b')->hexdigest;
}

# Beside each archive the folder keeps where it was fetched from and its
# sum then, so a later version can tell its own archive from another's of
# the same name.
sub origin_of {
    my ($archive) = @_;
    return temp_beside($archive, 'origin');
}

sub read_origin {
    my ($archive) = @_;
    open(my $fh, '<', origin_of($archive)) or return undef;
    my %origin;
    while (my $line = <$fh>) {
        chomp $line;
        $origin{$1} = dec_path($2) if $line =~ /^(url|sha256) (.*)\z/s;
    }
    close $fh;
    return defined $origin{url} && defined $origin{sha256} ? \%origin : undef;
}

# Downloads (http, https, ftp) or copies (file, below the boot volume) the
# archive into a part file beside its place; returns the part's path.
sub fetch {
    my ($p, $url, $archive) = @_;
    my $had_dir = -d $p->{archivedir};
    fault_step('make the archive folder') unless $had_dir;
    make_path($p->{archivedir});
    $run{created_archive_dir} = 1 unless $had_dir;
    my $part = temp_beside($archive, 'part');
    unlink $part;
    if ($url =~ m{^(https?|ftp)://}i) {
        die "/boot/beos/bin/wget is missing\n" unless tool('wget');
        say_line($me, "downloading $url");
        fault_step('download');
        # Certificates are checked whatever a wgetrc says.
        my ($minrate, $window) = download_limits($p);
        my $rc = watched_download($part, $minrate, $window, 'wget', '-e', 'check_certificate=on', '--tries=2',
                                  '--timeout=30', '--no-verbose', '-O', $part, '--', $url);
        die "the download of $url made less than $minrate bytes a second over $window seconds; gave up\n"
            unless defined $rc;
        die "the download of $url failed (wget status $rc)\n" unless $rc == 0 && -s $part;
    } elsif ($url =~ m{^file://(?:localhost)?(/.*)\z}is) {
        my $path = $1;
        my ($source, $why) = volume_file($path);
        die "refused: the address $url names a file off the boot volume ($why); nothing was copied\n"
            unless defined $source;
        say_line($me, "copying $path");
        die "the archive $path does not exist\n" unless -f $source;
        fault_step('copy the archive');
        copy($source, $part) or die "cannot copy $path: $!\n";
    } else {
        die "cannot fetch $url: unsupported kind of URL\n";
    }
    return $part;
}

# The least rate a download must make, in bytes a second over a window of
# seconds: MINRATE and WINDOW in the config of server 0, as for CVS Get
# and Update (100 bytes a second over 60 seconds unless it says otherwise;
# MINRATE 0 sets no limit).
sub download_limits {
    my ($p) = @_;
    my ($minrate, $window) = (100, 60);
    if (open(my $fh, '<', "$p->{vorn}/servers/0/config")) {
        while (my $line = <$fh>) {
            $minrate = $1 if $line =~ /^MINRATE = (\d{1,9})\r?$/;
            $window = $1 if $line =~ /^WINDOW = ([1-9]\d{0,8})\r?$/;
        }
        close $fh;
    }
    return ($minrate, $window);
}

# Runs a download tool (which dies with this script) and ends it when the
# file it writes grows by less than $minrate bytes a second over any
# window of $window seconds. Returns the tool's exit status, or undef when
# it was ended for being too slow.
sub watched_download {
    my ($file, $minrate, $window, @tool) = @_;
    return run_tool(@tool) unless $minrate;
    my $path = tool($tool[0]) or return -1;
    my @argv = with_parent($path, @tool[1 .. $#tool]);
    my $pid = fork // return -1;
    if ($pid == 0) {
        { no warnings 'exec'; exec { $argv[0] } @argv; }
        POSIX::_exit(127);
    }
    my @seen = ([Time::HiRes::time(), 0]);
    while (1) {
        my $done = waitpid($pid, POSIX::WNOHANG());
        if ($done == $pid) {
            return $? & 127 ? 128 + ($? & 127) : $? >> 8;
        }
        Time::HiRes::sleep(0.2);
        my $now = Time::HiRes::time();
        push @seen, [$now, -s $file // 0];
        shift @seen while @seen > 1 && $seen[1][0] <= $now - $window;
        if ($now - $seen[0][0] >= $window && $seen[-1][1] - $seen[0][1] < $minrate * $window) {
            kill 'KILL', $pid;
            waitpid($pid, 0);
            return undef;
        }
    }
}

# Puts a download in its place in the archive folder with the record of
# where it came from (the record first: an archive without a record that
# matches it is fetched again by a version without a checksum).
sub store_archive {
    my ($p, $part, $archive, $url, $sum, $shown) = @_;
    my $origin = origin_of($archive);
    my $tmp = temp_beside($origin, 'new');
    fault_step('write the archive\'s origin');
    open(my $fh, '>', $tmp) or die "cannot store the archive: $!\n";
    print $fh 'url ' . enc_path($url) . "\nsha256 $sum\n";
    close $fh or die "cannot store the archive: $!\n";
    fault_step('store the archive');
    rename($part, $archive) or die "cannot store the archive: $!\n";
    fault_step('put the archive\'s origin in place');
    rename($tmp, $origin) or die "cannot store the archive: $!\n";
    say_line($me, "stored $shown");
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

# A file that another installed component owns is never taken from it:
# the install is refused, naming the first such file and its owner.
sub check_owners {
    my ($area_word, $shown, $leaves, $owned) = @_;
    my @taken = grep { defined $owned->{"$area_word $_"} } @$leaves;
    return unless @taken;
    my $more = @taken > 1 ? ' (' . (@taken - 1) . ' more of its files belong to installed components)' : '';
    die "refused: the archive would overwrite $shown/$taken[0], which belongs to "
        . owner_words($owned->{"$area_word $taken[0]"}) . "$more; remove that component first\n";
}

# Moves the unpacked files into the area, journal first: every directory
# made, file added and file replaced is written down before it happens, and
# a replaced file is saved under pending/overwritten beforehand. Folders the
# archive shares with other installed components are recorded as this
# component's too, so the last one of them to go removes them. Returns how
# many files were replaced.
sub place {
    my ($p, $area, $area_shown, $unpack, $dirs, $leaves, $file, $shared) = @_;
    my $comp = $p->{regcomp};
    my $pending = "$comp/pending";
    fault_step('start the journal');
    make_path("$pending/overwritten");
    open(my $j, '>', "$pending/journal") or die "cannot write the journal: $!\n";
    $j->autoflush(1);
    $run{journal} = "$pending/journal";
    journal($j, "area $p->{area}");

    my (@made, @added, @replaced);
    for my $d (@$dirs) {
        if (-d "$area/$d") {
            push @made, $d if $shared->{"$p->{area} $d"};
            next;
        }
        journal($j, 'mkdir ' . enc_path($d));
        fault_step("make the folder $d");
        mkdir "$area/$d" or die "cannot create $area_shown/$d: $!\n";
        push @made, $d;
    }
    my $count = 0;
    for my $l (@$leaves) {
        my $target = "$area/$l";
        if (-e $target || -l $target) {
            fault_step("save $l");
            save_copy($target, "$pending/overwritten/$l");
            journal($j, 'replace ' . enc_path($l));
            say_line($me, "replacing $area_shown/$l");
            push @replaced, $l;
        } else {
            journal($j, 'new ' . enc_path($l));
            push @added, $l;
        }
        fault_step("install $l");
        move_into("$unpack/$l", $target) or die "cannot install $area_shown/$l: $!\n";
        fault_point($ENV{VORN_TEST_FAULT}, ++$count);
    }
    close $j;
    say_line($me, 'installed ' . scalar(@added) . ' new and ' . scalar(@replaced)
                  . " replaced files into $area_shown");

    fault_step('write the install record');
    write_record("$comp/files", area => $p->{area}, archive => $file, dir => \@made, file => \@added,
                 replaced => \@replaced);

    open(my $n, '>', "$pending/new-files") or die "cannot write the list of new files: $!\n";
    print $n enc_path($_) . "\n" for @added;
    close $n or die "cannot write the list of new files: $!\n";
    return scalar @replaced;
}

# A line of the journal, on the disk before the change it names is made: a
# change the journal does not hold could not be undone.
sub journal {
    my ($j, $line) = @_;
    fault_step('write the journal');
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

# The files the install replaced, kept in the registry for the remove:
# revert.zip (which says the install can be reverted) or, for a package
# that asks for no revert archive, saved.zip. Either holds the overwritten
# files below "overwritten/" and the list of new files as "new-files". The
# zip is made in the run's work folder, so its temporary files go with it.
sub write_saved {
    my ($p, $name) = @_;
    my $pending = "$p->{regcomp}/pending";
    my $zip = "$run{work}/$name";
    my @members = ('new-files');
    push @members, 'overwritten' if glob_nonempty("$pending/overwritten");
    fault_step("write $name");
    chdir $pending or die "cannot enter $pending: $!\n";
    my $rc = run_tool('zip', '-q', '-r', '-y', $zip, '--', @members);
    chdir '/';
    die "zip could not write $name (status $rc)\n" unless $rc == 0;
    fault_step("put $name in place");
    move_into($zip, "$p->{regcomp}/$name") or die "cannot write $name: $!\n";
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
    clean_archive_temps($p->{archivedir}, $p->{archivebase});
    if ($run{journal} && -e $run{journal}) {
        rollback_journal($me, $p->{regcomp}, $run{area});
    }
    if ($run{owned}) {
        unlink "$p->{regcomp}/$_" for qw(files revert.zip saved.zip);
        clean_component_temps($p->{regcomp});
        clean_tree("$p->{regcomp}/pending");
        rmdir_up($p->{regcomp}, $p->{registry});
    }
    rmdir_up($p->{archivedir}, $p->{archivebase}) if $run{created_archive_dir};
}
