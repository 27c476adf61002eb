# Shared helper of the package-tree scripts and the stand-ins: boot volume
# paths, argument checks, tools, the install lock, the install record, the
# fault hook of the tests and the end of a session.
package VornBoot;

use strict;
use warnings;
use Cwd qw(getcwd);
use Digest::SHA qw(sha1_hex);
use Exporter qw(import);
use Fcntl qw(:flock);
use File::Path qw(make_path remove_tree);

our @EXPORT_OK = qw(
    volume_root boot_path volume_file is_name check_close_word parse_component_args
    tool run_tool with_parent read_tool_lines say_line lock_install unlock_install
    enc_path dec_path read_info finish area_path rmdir_up safe_parents
    clean_tree shown_path temp_beside read_record write_record fault_point fault_step
);

# The host directory that stands for /boot.
sub volume_root {
    my $root = $ENV{VORN_BOOT_VOLUME};
    if (!defined $root || $root eq '') {
        my $data = $ENV{XDG_DATA_HOME};
        if (defined $data && $data ne '') {
            $root = "$data/vorn/boot";
        } else {
            my $home = $ENV{HOME};
            $home = '.' if !defined $home || $home eq '';
            $root = "$home/.local/share/vorn/boot";
        }
    }
    $root = getcwd() . "/$root" if substr($root, 0, 1) ne '/';
    return $root;
}

# Translates a /boot path to the volume. "." and ".." are resolved as if the
# volume root were "/", so no path climbs above it. Other paths are kept.
sub boot_path {
    my ($path) = @_;
    return $path unless $path eq '/boot' || substr($path, 0, 6) eq '/boot/';
    my @parts;
    for my $part (split m{/}, substr($path, 5)) {
        next if $part eq '' || $part eq '.';
        if ($part eq '..') {
            pop @parts;
            next;
        }
        push @parts, $part;
    }
    return join('/', volume_root(), @parts);
}

# The host path of the file a /boot path names, its links followed as the
# program follows them: a link to /boot/... leads to that path on the
# volume and a relative link stays below the volume; any other absolute
# link, or a relative one that climbs above the volume, leads nowhere.
# Returns (host path) or (undef, reason); a path that is not a /boot path
# is off the volume.
sub volume_file {
    my ($path) = @_;
    return (undef, 'it is not a /boot path') unless $path eq '/boot' || substr($path, 0, 6) eq '/boot/';
    my $root = volume_root();
    my @todo = map { [$_, 0] } split m{/}, substr($path, 5);
    my @done;
    my $links = 0;
    while (@todo) {
        my ($part, $linked) = @{ shift @todo };
        next if $part eq '' || $part eq '.';
        if ($part eq '..') {
            return (undef, 'a link in it climbs above the boot volume') if $linked && !@done;
            pop @done;
            next;
        }
        my $host = join('/', $root, @done, $part);
        if (-l $host) {
            return (undef, 'it has too many links') if ++$links > 40;
            my $target = readlink $host;
            return (undef, 'a link in it cannot be read') unless defined $target && $target ne '';
            if (substr($target, 0, 1) eq '/') {
                return (undef, "a link in it leads to $target, off the boot volume")
                    unless $target eq '/boot' || substr($target, 0, 6) eq '/boot/';
                @done = ();
                $target = substr($target, 5);
            }
            unshift @todo, map { [$_, 1] } split m{/}, $target;
            next;
        }
        push @done, $part;
    }
    return join('/', $root, @done);
}

# A name from the package tree must be exactly one path component.
sub is_name {
    my ($name) = @_;
    return 0 if !defined $name || $name eq '' || $name eq '.' || $name eq '..';
    return 0 if $name =~ m{[/\0]} || length($name) > 255;
    return 1;
}

sub check_close_word {
    my ($word) = @_;
    return defined $word && ($word eq 'CLOSE' || $word eq 'STAYOPEN');
}

sub say_line {
    my ($me, @text) = @_;
    print "$me: ", @text, "\n";
}

# Shows a name so that spaces, quotes and control bytes stay visible.
sub shown {
    my ($s) = @_;
    $s =~ s/([\\"])/\\$1/g;
    $s =~ s/([\x00-\x1f\x7f])/sprintf('\\x%02x', ord $1)/ge;
    return qq{"$s"};
}

# A relative path for a message: names with spaces, quotes or control
# bytes in them are quoted.
sub shown_path {
    my ($rel) = @_;
    return join('/', map { /[\s"'\\\x00-\x1f]/ ? shown($_) : $_ } split m{/}, $rel, -1);
}

# Checks the nine arguments of install.pl and remove.pl:
# X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO
sub parse_component_args {
    my ($me, @argv) = @_;
    die "expected 9 arguments: X86 BIN|SRC|DOC CATEGORY SUBCATEGORY APP VERSION SYS|USER CLOSE|STAYOPEN NO\n"
        unless @argv == 9;
    my %a;
    @a{qw(arch comp cat sub app ver area close extra)} = @argv;
    die "unsupported architecture " . shown($a{arch}) . "\n" unless $a{arch} eq 'X86';
    die "unknown component " . shown($a{comp}) . "\n" unless $a{comp} =~ /^(BIN|SRC|DOC)\z/;
    for my $key (qw(cat sub app ver)) {
        die "not a single name: " . shown($a{$key}) . "\n" unless is_name($a{$key});
    }
    die "unknown install area " . shown($a{area}) . "\n" unless $a{area} =~ /^(SYS|USER)\z/;
    die "unknown close word " . shown($a{close}) . "\n" unless check_close_word($a{close});
    die "unknown last argument " . shown($a{extra}) . "\n" unless $a{extra} eq 'NO';

    my $rel = "$a{cat}/$a{sub}/$a{app}/$a{ver}";
    my $vorn = boot_path('/boot/vorn');
    $a{rel}         = $rel;
    $a{shown}       = shown_path($rel);
    $a{vorn}        = $vorn;
    $a{package}     = "$vorn/packages/$rel";
    $a{registry}    = "$vorn/registry";
    $a{regversion}  = "$vorn/registry/$rel";
    $a{regcomp}     = "$vorn/registry/$rel/$a{comp}";
    my %archives    = (BIN => 'distfiles', SRC => 'sourcefiles', DOC => 'docfiles');
    $a{archivebase} = "$vorn/$archives{$a{comp}}";
    $a{archivedir}  = "$vorn/$archives{$a{comp}}/$a{cat}/$a{sub}/$a{app}";
    $a{archiveshown} = "/boot/vorn/$archives{$a{comp}}";
    return \%a;
}

# Host directory and /boot form of an install area.
sub area_path {
    my ($area) = @_;
    return $area eq 'SYS'
        ? (boot_path('/boot/beos'), '/boot/beos')
        : (boot_path('/boot/home/config'), '/boot/home/config');
}

# Host path of a tool on the volume, or undef when it is missing.
sub tool {
    my ($name) = @_;
    my $path = boot_path("/boot/beos/bin/$name");
    return -x $path ? $path : undef;
}

# Runs a tool of the volume with an argument vector (never a shell) and
# returns its exit status (-1 when it could not be started).
sub run_tool {
    my ($name, @args) = @_;
    my $path = tool($name) or return -1;
    my @argv = with_parent($path, @args);
    my $rc = system { $argv[0] } @argv;
    return -1 if $rc == -1;
    return $rc & 127 ? 128 + ($rc & 127) : $rc >> 8;
}

# A tool's argument vector that makes the tool die with the script: a
# script that is killed must not leave a download or an unzip running on
# beside the next session (setpriv asks the kernel for the parent-death
# signal).
my $setpriv;
sub with_parent {
    my (@argv) = @_;
    $setpriv //= (grep { -x $_ } '/usr/bin/setpriv', '/bin/setpriv')[0] // '';
    return @argv if $setpriv eq '';
    return ($setpriv, '--pdeathsig', 'KILL', '--', @argv);
}

# Runs a tool and returns (status, lines of its standard output).
sub read_tool_lines {
    my ($name, @args) = @_;
    my $path = tool($name) or return (-1);
    my $pid = open(my $fh, '-|') // return (-1);
    if ($pid == 0) {
        my @argv = with_parent($path, @args);
        exec { $argv[0] } @argv;
        exit 127;
    }
    my @lines = <$fh>;
    close $fh;
    my $rc = $?;
    chomp @lines;
    return (($rc & 127) ? 128 + ($rc & 127) : $rc >> 8, @lines);
}

# Installs and removes take one lock for the whole registry, so two sessions
# never change the registry or the install areas at the same time.
# On a volume that cannot be written the lock file is opened for reading
# (flock needs no more), so a run that has nothing to change can still say
# so; where not even the lock file is there, nobody can change that
# registry, and the run goes on unlocked.
my $lock_fh;
sub lock_install {
    my ($me, $registry, $timeout) = @_;
    $timeout //= 600;
    eval { make_path($registry); 1 };
    my $fh;
    if (!open($fh, '>>', "$registry/.lock")) {
        my ($error, $unwritable) = ("$!", $!{EROFS} || $!{EACCES});
        $unwritable ||= !-d $registry;
        if (!open($fh, '<', "$registry/.lock")) {
            return 1 if $unwritable && !-e "$registry/.lock";
            die "cannot open the install lock: $error\n";
        }
    }
    $lock_fh = $fh;
    return 1 if flock($lock_fh, LOCK_EX | LOCK_NB);
    say_line($me, 'waiting for another install or remove to finish');
    my $until = time + $timeout;
    while (time < $until) {
        select(undef, undef, undef, 0.1);
        return 1 if flock($lock_fh, LOCK_EX | LOCK_NB);
    }
    die "another install or remove is still running; gave up after $timeout seconds\n";
}

sub unlock_install {
    if ($lock_fh) {
        flock($lock_fh, LOCK_UN);
        close $lock_fh;
        undef $lock_fh;
    }
}

# Paths in the records are written one a line; bytes that could break a
# line (or a field) are written as %XX.
sub enc_path {
    my ($p) = @_;
    $p =~ s/([%\x00-\x20\x7f])/sprintf('%%%02X', ord $1)/ge;
    return $p;
}

sub dec_path {
    my ($p) = @_;
    $p =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge;
    return $p;
}

# The install record of a component ("files" in its registry folder), one
# entry a line: "area SYS|USER", "archive NAME", then "dir PATH" for each
# folder the install made, "file PATH" for each file it added and
# "replaced PATH" for each file it replaced, paths relative to the area.
# Written whole beside the record and renamed into place.
sub write_record {
    my ($record, %r) = @_;
    open(my $fh, '>', "$record.tmp") or die "cannot write the install record: $!\n";
    print $fh "area $r{area}\narchive " . enc_path($r{archive}) . "\n";
    for my $kind (qw(dir file replaced)) {
        print $fh "$kind " . enc_path($_) . "\n" for @{ $r{$kind} };
    }
    close $fh or die "cannot write the install record: $!\n";
    rename("$record.tmp", $record) or die "cannot write the install record: $!\n";
}

# Reads an install record: its area word as written (the last area line),
# the archive, the lists dir, file and replaced as written, and bad, the
# first path in it that is empty, absolute or climbs with "..". Undef, with
# $! set, when the record cannot be read.
sub read_record {
    my ($record) = @_;
    open(my $fh, '<', $record) or return undef;
    my %r = (dir => [], file => [], replaced => []);
    while (my $line = <$fh>) {
        chomp $line;
        my ($kind, $enc) = split / /, $line, 2;
        next unless defined $enc;
        if ($kind eq 'area') {
            $r{area} = $enc;
            next;
        }
        my $rel = dec_path($enc);
        $r{bad} //= $rel if $rel eq '' || $rel =~ m{^/} || grep { $_ eq '..' } split m{/}, $rel;
        if ($kind eq 'archive') {
            $r{archive} = $rel;
        } elsif ($kind eq 'dir' || $kind eq 'file' || $kind eq 'replaced') {
            push @{ $r{$kind} }, $rel;
        }
    }
    close $fh;
    return \%r;
}

# The fault hook of the tests of interrupted runs: with $fault "kill:N",
# "die:N" or "stop:N" (from VORN_TEST_FAULT) and $count N, the run is killed
# there, dies, or is held (stop, for a test that kills the whole session).
sub fault_point {
    my ($fault, $count) = @_;
    return unless defined $fault && $fault =~ /^(kill|die|stop):(\d+)\z/ && $count == $2;
    my $how = $1;
    if ($how eq 'stop') {
        kill 'STOP', $$;
        return;
    }
    kill 'KILL', $$ if $how eq 'kill';
    die "stopped by VORN_TEST_FAULT after $count files\n";
}

# The step hook of the kill tests: each change a script makes to the disk
# is a numbered step, and VORN_TEST_FAULT "kill@N" kills the run (or
# "die@N" fails it) just before step N, so a test can stop a run at every
# step in turn until one runs through.
my $steps = 0;
sub fault_step {
    my ($what) = @_;
    my $fault = $ENV{VORN_TEST_FAULT};
    return unless defined $fault && $fault =~ /^(kill|die)@(\d+)\z/;
    return unless ++$steps == $2;
    kill 'KILL', $$ if $1 eq 'kill';
    die "stopped by VORN_TEST_FAULT before step $steps ($what)\n";
}

# Reads a package description file exactly as the program does, so the
# scripts act on the values its windows show: zero bytes are dropped, a
# line is cut at 2046 bytes, comment ('#') and blank lines are skipped, the
# key ends at the first ' = ' and every later ' = ' is dropped from the
# value, carriage returns stay, 'none' and 'NONE' lines are skipped, texts
# are cut at 255 characters, and an enumeration keeps only one of its value
# texts. The first data line is the format version (1.0). Only the first
# MiB is read, what lies beyond counts as the end of the file, and a longer
# file is said so. Returns the keys the program knows, with the values it
# stores.
my %info_texts = map { $_ => 1 } qw(
    AUTHOR_NAME AUTHOR_EMAIL AUTHOR_URL PORTER_NAME PORTER_EMAIL PORTER_URL
    MAINTAINER_NAME MAINTAINER_EMAIL MAINTAINER_URL PACKAGE_CATEGORY
    PACKAGE_SUBCATEGORY PACKAGE_NAME PACKAGE_VERSION PACKAGE_DISPLAY_NAME
    X86_BIN_URL X86_SRC_URL X86_DOC_URL
);
my %info_enums = (
    PACKAGE_TYPE    => [qw(SINGLE MULTI)],
    PACKAGE_REVERT  => [qw(YES NO)],
    PACKAGE_LICENSE => [qw(PUBLIC FREE OPEN POSTCARD SHARE COMMUNITY COMMERCIAL OTHER MIXED)],
    PACKAGE_RESTART => [qw(NONE SHELL NETWORK SYSTEM)],
);

my $info_limit = 1 << 20;

sub read_info {
    my ($me, $file) = @_;
    open(my $fh, '<:raw', $file) or die "cannot read the description file: $!\n";
    my $data = '';
    while (length $data < $info_limit) {
        my $got = read($fh, $data, $info_limit - length $data, length $data);
        die "cannot read the description file: $!\n" unless defined $got;
        last if $got == 0;
    }
    say_line($me, "WARNING: the description file is longer than $info_limit bytes; the rest of it is not read")
        if length $data == $info_limit && read($fh, my $more, 1);
    close $fh;
    my (%info, $version);
    for my $line (split /(?<=\n)/, $data) {
        my $ended = $line =~ s/\n\z//;
        $line =~ tr/\0//d;
        $line = substr($line, 0, 2046);
        next if ($ended && $line eq '') || substr($line, 0, 1) eq '#';
        my $at = index($line, ' = ');
        my ($key, $value) = $at < 0 ? ($line, '') : (substr($line, 0, $at), substr($line, $at + 3));
        $value =~ s/ = //g;
        $value = substr($value, 0, 1023);
        if (!defined $version) {
            $version = $value;
            die "unsupported description file version " . shown($version) . "\n"
                unless substr($version, 0, 1) eq '1' && substr($version . '   ', 2, 1) eq '0';
            next;
        }
        next if $value eq 'none' || $value eq 'NONE';
        if ($info_texts{$key}) {
            $info{$key} = substr($value, 0, 255);
        } elsif ($info_enums{$key} && grep { $_ eq $value } @{ $info_enums{$key} }) {
            $info{$key} = $value;
        }
    }
    die "the description file has no version line\n" unless defined $version;
    return \%info;
}

# True when every directory between the area root and the entry is a real
# directory (no link), so a path below the area stays below it.
sub safe_parents {
    my ($root, $rel) = @_;
    my @parts = split m{/}, $rel;
    pop @parts;
    my $path = $root;
    for my $part (@parts) {
        $path .= "/$part";
        return 0 if -l $path;
        return 1 unless -e _ || -l $path;
        return 0 unless -d $path;
    }
    return 1;
}

# A temporary name in the folder of $path for a file on its way there. It
# has a fixed length whatever the name of $path (which may be as long as a
# name can be), and is the same for the same $path, so a run that was
# stopped is cleaned up by the next.
sub temp_beside {
    my ($path, $kind) = @_;
    my ($dir, $name) = $path =~ m{\A(.*)/([^/]*)\z}s ? ($1, $2) : ('.', $path);
    return "$dir/.vorn-$kind-" . substr(sha1_hex($name), 0, 16);
}

# Removes empty directories from $dir upwards, never $stop itself.
sub rmdir_up {
    my ($dir, $stop) = @_;
    while (length($dir) > length($stop) && index($dir, "$stop/") == 0) {
        last unless rmdir $dir;
        $dir =~ s{/[^/]*\z}{};
    }
}

sub clean_tree {
    my ($dir) = @_;
    remove_tree($dir, { safe => 0 }) if -e $dir || -l $dir;
}

# Ends a session: with STAYOPEN and a terminal on standard input, waits for
# Enter so the window stays readable.
sub finish {
    my ($close, $status) = @_;
    $| = 1;
    if (defined $close && $close eq 'STAYOPEN' && -t STDIN) {
        print "Press Enter to close this window.\n";
        my $ignored = <STDIN>;
    }
    exit $status;
}

1;
