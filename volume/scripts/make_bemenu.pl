#!/usr/bin/perl
# Rebuilds the system menu folder /boot/home/config/be:
#   make_bemenu.pl CLOSE|STAYOPEN
# One sub-folder per category, in it one link per installed application.
# An application is an executable file below "apps/" that an installed
# binary component put into its area, as its install record lists.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use File::Path qw(make_path);
use File::Spec;
use VornBoot qw(boot_path check_close_word say_line finish area_path read_record);

$| = 1;
my $me = 'make_bemenu.pl';
my $close = $ARGV[0];
if (@ARGV != 1 || !check_close_word($close)) {
    say_line($me, 'usage: make_bemenu.pl CLOSE|STAYOPEN');
    finish('CLOSE', 2);
}

my $registry = boot_path('/boot/vorn/registry');
my $menu = boot_path('/boot/home/config/be');
my $status = eval { rebuild(); 1 } ? 0 : 1;
print "$me: FAILED: $@" if $status;
finish($close, $status);

sub subdirs {
    my ($dir) = @_;
    opendir(my $dh, $dir) or return ();
    my @d = sort grep { $_ ne '.' && $_ ne '..' && !-l "$dir/$_" && -d "$dir/$_" } readdir $dh;
    closedir $dh;
    return @d;
}

sub rebuild {
    say_line($me, 'rebuilding /boot/home/config/be');
    make_path($menu);
    die "/boot/home/config/be is not a folder\n" if -l $menu || !-d $menu;

    # Only links and the folders left empty by them go; anything else a
    # person put there stays.
    opendir(my $dh, $menu) or die "cannot read /boot/home/config/be: $!\n";
    for my $name (grep { $_ ne '.' && $_ ne '..' } readdir $dh) {
        my $path = "$menu/$name";
        if (-l $path) {
            unlink $path;
        } elsif (-d $path) {
            opendir(my $sub, $path) or next;
            unlink map { "$path/$_" } grep { -l "$path/$_" } readdir $sub;
            closedir $sub;
            rmdir $path;
        }
    }
    closedir $dh;

    my $count = 0;
    for my $cat (subdirs($registry)) {
        for my $sub (subdirs("$registry/$cat")) {
            for my $app (subdirs("$registry/$cat/$sub")) {
                for my $ver (subdirs("$registry/$cat/$sub/$app")) {
                    my $comp = "$registry/$cat/$sub/$app/$ver/BIN";
                    next unless -e "$comp/install";
                    my $record = read_record("$comp/files") or next;
                    my $area = $record->{area};
                    next unless defined $area && $area =~ /^(SYS|USER)\z/;
                    my @apps = grep { m{^apps/} } @{ $record->{file} }, @{ $record->{replaced} };
                    my ($root) = area_path($area);
                    for my $rel (@apps) {
                        next if grep { $_ eq '..' } split m{/}, $rel;
                        my $target = "$root/$rel";
                        next unless !-l $target && -f $target && -x _;
                        (my $name = $rel) =~ s{.*/}{};
                        my $folder = "$menu/$cat";
                        make_path($folder);
                        my $link = "$folder/$name";
                        $link = "$folder/$name ($app $ver)" if -e $link || -l $link;
                        my $rel_target = File::Spec->abs2rel($target, $folder);
                        if (symlink($rel_target, $link)) {
                            say_line($me, "added $cat/" . substr($link, length($folder) + 1));
                            $count++;
                        } else {
                            say_line($me, "WARNING: could not link $link: $!");
                        }
                    }
                }
            }
        }
    }
    say_line($me, "the menu holds $count applications");
}
