# Helpers of the script tests: temporary volumes, bounded runs of commands,
# snapshots of folders, a small zip writer for hostile archives and the
# shared tables of cases in tests/data.
package VornTest;

use strict;
use warnings;
use Cwd qw(abs_path);
use Exporter qw(import);
use File::Basename qw(dirname);
use File::Copy qw(move);
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);
use POSIX qw(:sys_wait_h);

our @EXPORT = qw(source_dir temp_dir fresh_volume demo_volume run_cmd run_script
    get_tree snapshot slurp spit write_zip component_args add_package sha256_of
    registry_clean private_mounts run_quiet small_disk cvs_server module_tree repository_tree
    staging_left table_text table_quoted boot_path_table);

# Tests never reach a real screen or the user's own volume.
delete @ENV{qw(DISPLAY WAYLAND_DISPLAY VORN_DISPLAY_CONTROL VORN_TEST_FAULT)};
$ENV{VORN_DISPLAY} = 'headless';

sub source_dir {
    return $ENV{VORN_SOURCE_DIR} if $ENV{VORN_SOURCE_DIR};
    return abs_path(dirname(abs_path(__FILE__)) . '/../../..');
}

# A folder below $TMPDIR, removed when the test ends.
sub temp_dir {
    return tempdir('vorn-scripts-XXXXXX', TMPDIR => 1, CLEANUP => 1);
}

sub fresh_volume {
    my $vol = temp_dir() . '/boot';
    my ($rc, $out) = run_cmd([source_dir() . '/tools/install-volume', $vol]);
    die "install-volume failed: $out" if $rc != 0;
    $ENV{VORN_BOOT_VOLUME} = $vol;
    return $vol;
}

sub demo_volume {
    my $vol = temp_dir() . '/boot';
    my ($rc, $out) = run_cmd([source_dir() . '/tools/demo-volume', $vol]);
    die "demo-volume failed: $out" if $rc != 0;
    $ENV{VORN_BOOT_VOLUME} = $vol;
    return $vol;
}

# Runs an argument vector (no shell) with stdin from /dev/null and a time
# limit; returns (exit status, standard output and error). A run killed by
# the limit gives -1.
sub run_cmd {
    my ($argv, %opt) = @_;
    my $timeout = $opt{timeout} // 60;
    my $out = File::Temp->new(TMPDIR => 1);
    my $pid = fork // die "fork: $!";
    if ($pid == 0) {
        setpgrp(0, 0);
        %ENV = (%ENV, %{ $opt{env} || {} });
        delete $ENV{$_} for @{ $opt{unset} || [] };
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $out->filename);
        open(STDERR, '>&', \*STDOUT);
        chdir $opt{dir} if $opt{dir};
        { no warnings "exec"; exec { $argv->[0] } @$argv; }
        print STDERR "cannot run $argv->[0]: $!\n";
        POSIX::_exit(127);
    }
    my $until = time + $timeout;
    my $status;
    while (1) {
        my $done = waitpid($pid, WNOHANG);
        if ($done == $pid) {
            $status = $? & 127 ? 128 + ($? & 127) : $? >> 8;
            last;
        }
        if (time > $until) {
            kill 'KILL', -$pid;
            waitpid($pid, 0);
            $status = -1;
            last;
        }
        select(undef, undef, undef, 0.02);
    }
    return ($status, slurp($out->filename));
}

# Runs a script of the volume's tree with the volume's perl, as the program
# does through the Terminal.
sub run_script {
    my ($vol, $script, @args) = @_;
    my %opt = ref $args[-1] eq 'HASH' ? %{ pop @args } : ();
    return run_cmd(["$vol/beos/bin/perl", "$vol/vorn/scripts/$script", @args], %opt);
}

# Runs the test again in a mount namespace of its own (as root, or as root
# of a new user namespace), so no mount outlives it; skips the test where no
# namespace can be made or no tmpfs mounted. Call it before anything else.
sub private_mounts {
    require Test::More;
    if (!$ENV{VORN_TEST_MOUNT_NS}) {
        $ENV{VORN_TEST_MOUNT_NS} = 1;
        for my $flags ('-m', '-rm') {
            my $rc = system('unshare', $flags, 'true');
            next unless $rc == 0;
            exec('unshare', $flags, $^X, $0, @ARGV) or last;
        }
        Test::More::plan(skip_all => 'no mount namespace can be made here (unshare -m and unshare -rm both fail)');
    }
    my $probe = temp_dir();
    Test::More::plan(skip_all => 'tmpfs cannot be mounted in this sandbox')
        unless run_quiet('mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', $probe);
    run_quiet('umount', $probe);
}

# Runs a command with its output thrown away; true when it succeeded.
sub run_quiet {
    my $pid = fork // die;
    if ($pid == 0) {
        open(STDOUT, '>', '/dev/null');
        open(STDERR, '>', '/dev/null');
        exec @_ or POSIX::_exit(127);
    }
    waitpid($pid, 0);
    return $? == 0;
}

# Puts a tmpfs of $size bytes over $dir, keeping what the folder held.
sub small_disk {
    my ($dir, $size) = @_;
    make_path($dir);
    my $held = "$dir.held";
    move($dir, $held) or die "cannot move $dir aside: $!";
    mkdir $dir or die;
    run_quiet('mount', '-t', 'tmpfs', '-o', "size=$size", 'tmpfs', $dir) or die "cannot mount on $dir";
    run_quiet('cp', '-a', "$held/.", $dir) or die "cannot copy into $dir";
    remove_tree($held);
}

sub get_tree {
    my ($vol) = @_;
    my ($rc, $out) = run_cmd(["$vol/beos/bin/sh", "$vol/vorn/servers/0/get.sh", 'anoncvs', 'CLOSE']);
    die "get.sh failed: $out" if $rc != 0;
    return $out;
}

# Starts tools/cvs-server on a demo volume (it points server 0 at itself);
# returns its process id and port. Every server started here is stopped
# when the test ends.
my @servers;
sub cvs_server {
    my ($vol) = @_;
    my ($rc, $out) = run_cmd([source_dir() . '/tools/cvs-server', 'start', $vol]);
    die "cvs-server failed: $out" if $rc != 0;
    my ($port, $pid) = $out =~ /port (\d+) \(process (\d+)\)/ or die "cvs-server said: $out";
    push @servers, $vol;
    return ($pid, $port);
}
END {
    local $?;
    run_cmd([source_dir() . '/tools/cvs-server', 'stop', $_]) for @servers;
}

# A checked-out module as the repository holds it: the snapshot without CVS
# folders and without the server folders' own config files.
sub module_tree {
    my ($dir) = @_;
    my $tree = snapshot($dir);
    delete $tree->{$_} for grep { m{(^|/)CVS(/|$)} || m{^\d/config$} } keys %$tree;
    return $tree;
}

# The current state of a module in the demo volume's repository.
sub repository_tree {
    my ($vol, $module) = @_;
    my $out = temp_dir() . "/$module";
    my ($rc, $msg) = run_cmd(['cvs', '-f', '-Q', '-d', "$vol/var/cvs", 'export', '-D', 'now', '-d', $out, $module]);
    die "cvs export failed: $msg" if $rc != 0;
    return module_tree($out);
}

# What a Get or Update left in /boot/vorn/tmp besides its lock.
sub staging_left {
    my ($vol) = @_;
    return [map { s{.*/}{}r } grep { !m{/\.cvs-lock$} } glob("$vol/vorn/tmp/* $vol/vorn/tmp/.[!.]*")];
}

sub component_args {
    my ($comp, $cat, $sub, $app, $ver, $area) = @_;
    return ('X86', $comp, $cat, $sub, $app, $ver, $area, 'CLOSE', 'NO');
}

sub sha256_of {
    my ($path) = @_;
    require Digest::SHA;
    return Digest::SHA->new(256)->addfile($path, 'b')->hexdigest;
}

# A package version of its own in the volume's tree whose binary archive is
# $zip (copied into the mirror), with its checksum listed unless
# $opt{no_sum}; $opt{url} replaces the file:// URL.
sub add_package {
    my ($vol, $cat, $sub, $app, $ver, $zip, %opt) = @_;
    (my $file = $opt{url} // $zip) =~ s{.*/}{};
    my $mirror = "$vol/var/mirror/test/$file";
    if (defined $zip) {
        make_path(dirname($mirror));
        require File::Copy;
        File::Copy::copy($zip, $mirror) or die "cannot copy $zip: $!";
    }
    my $dir = "$vol/vorn/packages/$cat/$sub/$app/$ver";
    my $url = $opt{url} // "file:///boot/var/mirror/test/$file";
    spit("$dir/info", "PARSER_VERSION = 1.0\nPACKAGE_NAME = $app\nPACKAGE_VERSION = $ver\n"
                    . "PACKAGE_REVERT = " . ($opt{revert} // 'YES') . "\nX86_BIN_URL = $url\n");
    spit("$dir/checksums", sha256_of($zip) . "  $file\n") if defined $zip && !$opt{no_sum};
    return $dir;
}

# True when the registry holds nothing of the version and no install is
# half done anywhere.
sub registry_clean {
    my ($vol, $cat, $sub, $app, $ver) = @_;
    return 0 if -e "$vol/vorn/registry/$cat/$sub/$app/$ver";
    my @work = (glob("$vol/vorn/tmp/install-*"), glob("$vol/vorn/tmp/remove-*"));
    return 0 if @work;
    return 1;
}

# Every entry below a folder: relative path => type and content.
sub snapshot {
    my ($root) = @_;
    my %seen;
    my @todo = ('');
    while (@todo) {
        my $rel = shift @todo;
        my $dir = $rel eq '' ? $root : "$root/$rel";
        opendir(my $dh, $dir) or next;
        for my $name (grep { $_ ne '.' && $_ ne '..' } readdir $dh) {
            my $path = $rel eq '' ? $name : "$rel/$name";
            my $host = "$root/$path";
            if (-l $host) {
                $seen{$path} = 'link ' . readlink $host;
            } elsif (-d _) {
                $seen{$path} = 'dir';
                push @todo, $path;
            } else {
                $seen{$path} = 'file ' . slurp($host);
            }
        }
        closedir $dh;
    }
    return \%seen;
}

# A quoted text of the tables in tests/data, its inner text in $1.
sub table_quoted {
    return qr/"((?:[^"\\]|\\.)*)"/;
}

# Decodes the inner text of a quoted text of the tables: the escapes \n \r
# \t \0 \\ \" \xHH, and \{N:TEXT} for TEXT N times.
sub table_text {
    my ($text) = @_;
    my %plain = (n => "\n", r => "\r", t => "\t", 0 => "\0");
    my $out = '';
    while ($text =~ /\G(?:\\\{(\d+):((?:[^\\}]|\\.)*)\}|\\x([0-9a-fA-F]{2})|\\(.)|([^\\]))/gcs) {
        if (defined $1) {
            my ($count, $unit) = ($1, $2);
            $out .= table_text($unit) x $count;
        } elsif (defined $3) {
            $out .= chr hex $3;
        } elsif (defined $4) {
            $out .= $plain{$4} // $4;
        } else {
            $out .= $5;
        }
    }
    die "cannot decode \"$text\"\n" if (pos($text) // 0) != length $text;
    return $out;
}

# The table of /boot paths (tests/data/boot-paths.txt, whose head says the
# format): a list of path cases, [PATH, REST] with REST undef for a path
# that is kept, and a list of root cases, [{NAME => VALUE}, ROOT].
sub boot_path_table {
    my $q = table_quoted();
    my (@paths, @roots);
    open(my $table, '<:raw', source_dir() . '/tests/data/boot-paths.txt') or die "no table: $!";
    while (my $line = <$table>) {
        chomp $line;
        if ($line =~ /^path $q below $q\z/) {
            my ($path, $rest) = ($1, $2);
            push @paths, [table_text($path), table_text($rest)];
        } elsif ($line =~ /^path $q kept\z/) {
            push @paths, [table_text($1), undef];
        } elsif ($line =~ /^root ((?:\w+ $q )*)is $q\z/) {
            my ($vars, $root) = ($1, $3);
            my %env;
            while ($vars =~ /\G(\w+) $q /gc) {
                my ($name, $value) = ($1, $2);
                $env{$name} = table_text($value);
            }
            push @roots, [\%env, table_text($root)];
        } else {
            die "not a line of the table: $line\n" unless $line eq '' || $line =~ /^#/;
        }
    }
    close $table;
    die "the table of /boot paths has no cases\n" unless @paths && @roots;
    return (\@paths, \@roots);
}

sub slurp {
    my ($path) = @_;
    open(my $fh, '<', $path) or return undef;
    local $/;
    my $text = <$fh>;
    close $fh;
    return $text // '';
}

sub spit {
    my ($path, $text) = @_;
    make_path(dirname($path));
    open(my $fh, '>', $path) or die "cannot write $path: $!";
    print $fh $text;
    close $fh;
}

# A zip archive of stored members, written by hand so that member names can
# be anything (absolute, with "..") and links can point anywhere.
# Members: [name, content, kind] with kind 'file' (default), 'dir' or 'link'.
sub write_zip {
    my ($path, @members) = @_;
    require Compress::Zlib;
    my ($data, $central) = ('', '');
    for my $m (@members) {
        my ($name, $content, $kind) = @$m;
        $kind //= 'file';
        $content //= '';
        my $mode = $kind eq 'link' ? 0120777 : $kind eq 'dir' ? 040755 : 0100644;
        my $crc = Compress::Zlib::crc32($content);
        my $offset = length $data;
        my $len = length $content;
        $data .= pack('VvvvvvVVVvv', 0x04034b50, 20, 0, 0, 0, 0x21, $crc, $len, $len, length $name, 0)
               . $name . $content;
        $central .= pack('VvvvvvvVVVvvvvvVV', 0x02014b50, 0x031e, 20, 0, 0, 0, 0x21, $crc, $len, $len,
                         length $name, 0, 0, 0, 0, ($mode << 16) | ($kind eq 'dir' ? 0x10 : 0), $offset)
                  . $name;
    }
    my $end = pack('VvvvvVVv', 0x06054b50, 0, 0, scalar @members, scalar @members,
                   length $central, length $data, 0);
    make_path(dirname($path));
    open(my $fh, '>:raw', $path) or die "cannot write $path: $!";
    print $fh $data, $central, $end;
    close $fh;
}

1;
