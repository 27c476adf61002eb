#!/usr/bin/perl
# Removes one installed component of a package version:
#   remove.pl X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO
# Deletes the files the install record lists, puts back what the install
# overwrote from revert.zip, removes empty folders the install made, and
# removes the registry marker last, so a remove that fails or is stopped
# leaves the component marked installed and can simply be run again.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use VornBoot qw(parse_component_args area_path tool run_tool read_tool_lines
    say_line lock_install unlock_install dec_path finish rmdir_up safe_parents
    clean_tree);
use VornJournal qw(recover_all clean_stale_work move_into);

$| = 1;
my $me = 'remove.pl';
my $close = defined $ARGV[7] ? $ARGV[7] : 'CLOSE';
my $work;

my $status = eval { remove(@ARGV); 1 } ? 0 : 1;
if ($status) {
    print "$me: FAILED: $@";
    print "$me: the component stays marked installed; run the remove again\n";
}
unlock_install();
clean_tree($work) if $work;
finish($close, $status);

sub remove {
    my $p = parse_component_args($me, @_);
    my $comp = $p->{regcomp};
    say_line($me, "removing the $p->{comp} component of $p->{shown}");
    lock_install($me, $p->{registry});
    clean_stale_work($p->{vorn});
    recover_all($me, $p->{registry});

    if (!-e "$comp/install") {
        say_line($me, "the $p->{comp} component of $p->{shown} is not installed; nothing to remove");
        return;
    }
    if (!-e "$comp/files") {
        # A remove stopped after its work dropped the record first; only the
        # revert archive and the marker are left to go.
        say_line($me, 'the install record is already gone; finishing an earlier remove');
        finish_remove($p);
        return;
    }
    open(my $fh, '<', "$comp/files") or die "cannot read the install record: $!\n";
    my (@dirs, @files, @replaced, $area_word);
    while (my $line = <$fh>) {
        chomp $line;
        my ($kind, $enc) = split / /, $line, 2;
        next unless defined $enc;
        if ($kind eq 'area') {
            $area_word = $enc;
            next;
        }
        my $rel = dec_path($enc);
        die "the install record holds a bad path \"$rel\"\n"
            if $rel eq '' || $rel =~ m{^/} || grep { $_ eq '..' } split m{/}, $rel;
        push @dirs, $rel if $kind eq 'dir';
        push @files, $rel if $kind eq 'file';
        push @replaced, $rel if $kind eq 'replaced';
    }
    close $fh;
    die "the install record names no install area\n" unless defined $area_word && $area_word =~ /^(SYS|USER)\z/;
    if ($area_word ne $p->{area}) {
        say_line($me, "note: the component was installed into the " . ($area_word eq 'SYS' ? 'system' : 'user')
                      . ' area; removing it from there');
    }
    my ($area, $area_shown) = area_path($area_word);

    # Unpack the saved files first, so nothing is deleted before they are at hand.
    my $saved;
    my $revert = "$comp/revert.zip";
    if (-e $revert) {
        die "/boot/beos/bin/unzip is missing\n" unless tool('unzip');
        make_path("$p->{vorn}/tmp");
        $work = tempdir("remove-XXXXXX", DIR => "$p->{vorn}/tmp");
        my ($rc, @names) = read_tool_lines('unzip', '-Z1', $revert);
        die "unzip cannot read revert.zip (status $rc)\n" unless $rc == 0;
        for my $name (@names) {
            die "revert.zip holds the bad member \"$name\"\n"
                if $name =~ m{^/} || grep { $_ eq '..' } split m{/}, $name;
        }
        run_tool('unzip', '-qq', '-o', $revert, '-d', $work) == 0
            or die "unzip could not unpack revert.zip\n";
        $saved = "$work/overwritten";
        say_line($me, 'revert.zip holds ' . scalar(grep { m{^overwritten/.*[^/]\z} } @names)
                      . ' overwritten files to put back');
    } elsif (@replaced) {
        say_line($me, 'no revert archive: ' . scalar(@replaced) . ' files the install replaced are removed, not restored');
    }

    my $fault = $ENV{VORN_TEST_FAULT} // '';
    my $count = 0;
    for my $rel (@files, @replaced) {
        my $target = "$area/$rel";
        if (!safe_parents($area, $rel)) {
            say_line($me, "WARNING: skipped $area_shown/$rel: a folder above it is a link");
            next;
        }
        if (-l $target || -f _) {
            unlink $target or die "cannot remove $area_shown/$rel: $!\n";
            say_line($me, "removed $area_shown/$rel");
        }
        $count++;
        if ($fault =~ /^(kill|die|stop):(\d+)\z/ && $count == $2) {
            # stop: held here, for a test that kills the whole session.
            if ($1 eq 'stop') {
                kill 'STOP', $$;
            } else {
                kill 'KILL', $$ if $1 eq 'kill';
                die "stopped by VORN_TEST_FAULT after $count files\n";
            }
        }
    }
    if ($saved) {
        for my $rel (@replaced) {
            my $from = "$saved/$rel";
            next unless -e $from || -l $from;
            die "cannot restore $area_shown/$rel: a folder above it is a link\n" unless safe_parents($area, $rel);
            (my $parent = $rel) =~ s{/?[^/]*\z}{};
            make_path("$area/$parent") if $parent ne '';
            move_into($from, "$area/$rel") or die "cannot restore $area_shown/$rel: $!\n";
            say_line($me, "restored $area_shown/$rel");
        }
    }
    for my $rel (sort { length($b) <=> length($a) } @dirs) {
        rmdir "$area/$rel" if !-l "$area/$rel" && -d _;
    }

    # The record goes first (a rerun then knows the files are done), the
    # marker last.
    unlink "$comp/files" or die "cannot remove the install record: $!\n";
    finish_remove($p);
}

sub finish_remove {
    my ($p) = @_;
    my $comp = $p->{regcomp};
    unlink "$comp/revert.zip" if -e "$comp/revert.zip";
    unlink "$comp/install" or die "cannot remove the registry marker: $!\n";
    rmdir_up($comp, $p->{registry});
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
