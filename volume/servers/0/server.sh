# Common part of get.sh and update.sh (sourced): checks the arguments, loads
# the shared helper (which lives in the servers module beside this file, so a
# half-replaced scripts module cannot take it away), reads the CVS root and
# the limits from the config file beside it, logs in to a pserver, runs cvs
# under those limits (vorn-watch.pl), keeps the volume's own files, checks
# that a staged tree is complete, and swaps freshly staged modules into
# /boot/vorn through a journal.
# Sets server_root (for cvs -d), server_root_shown, server_timeout,
# server_minrate, server_window, server_lockwait, server_local, vorn_cvs,
# vorn_perl and vorn (the host path of /boot/vorn).
#
# The lock that keeps Get and Update apart is a flock on
# /boot/vorn/tmp/.cvs-lock, held on descriptor 9 by the script alone. Every
# program the script starts after taking it runs without that descriptor:
# through server_run or server_exec, which also make the program die with
# the script (setpriv --pdeathsig), or with a 9>&- of its own for the
# exchange of two folders. Only the flock that waits for the lock gets it.
# So no child outlives the job holding the lock.

server_nl='
'

# The files every staged tree must hold before it is swapped in: the
# scripts the program runs and the server scripts of this folder ($1).
server_required() {
    server_required="scripts/install.pl scripts/remove.pl scripts/make_bemenu.pl scripts/firstinstall.pl
servers/vorn-boot.sh servers/vorn-watch.pl servers/$1/get.sh servers/$1/update.sh servers/$1/server.sh"
}

# Runs a command without the lock's descriptor, killed (setpriv
# --pdeathsig) should the script end first.
server_run() {
    if [ -n "${server_setpriv:-}" ]; then
        "$server_setpriv" --pdeathsig KILL -- "$@" 9>&-
    else
        "$@" 9>&-
    fi
}

# The same in place of the shell that calls it: for the last command of a
# command substitution, whose parent is then the script itself.
server_exec() {
    if [ -n "${server_setpriv:-}" ]; then
        exec "$server_setpriv" --pdeathsig KILL -- "$@" 9>&-
    else
        exec "$@" 9>&-
    fi
}

# Runs a command, its messages kept; on failure sets server_reason to a
# one-line reason.
server_try() {
    _st_err=$(server_exec "$@" 2>&1 >/dev/null)
    _st_status=$?
    [ $_st_status -eq 0 ] && return 0
    server_reason_of "$_st_err" "$1 ended with status $_st_status"
    return 1
}

# Sets server_reason from the messages $1 of a program that failed: a full
# volume is named as such; otherwise the first line, or $2 without one.
server_reason_of() {
    case $1 in
    *'No space left on device'* | *'Disk quota exceeded'*)
        server_reason='the boot volume is full'
        return 0
        ;;
    esac
    server_reason=${1%%"$server_nl"*}
    [ -n "$server_reason" ] || server_reason=$2
}

server_setup() {
    if [ $# -ne 2 ]; then
        echo "$me: usage: $me USER CLOSE|STAYOPEN"
        return 1
    fi
    case $1 in
    '' | -* | *[!A-Za-z0-9._-]*)
        echo "$me: ERROR: not a CVS user name: \"$1\""
        return 1
        ;;
    esac
    case $2 in
    CLOSE | STAYOPEN) ;;
    *)
        echo "$me: ERROR: unknown close word \"$2\""
        return 1
        ;;
    esac

    # dash ends the whole script when "." cannot read its file, so the file
    # is tested first.
    if [ ! -f "$here/../vorn-boot.sh" ] || [ ! -r "$here/../vorn-boot.sh" ]; then
        echo "$me: ERROR: /boot/vorn/servers/vorn-boot.sh is missing"
        return 1
    fi
    . "$here/../vorn-boot.sh"
    vorn_volume_root
    vorn_boot_path /boot/vorn
    vorn=$vorn_path

    if ! vorn_tool cvs; then
        echo "$me: ERROR: /boot/beos/bin/cvs is missing"
        return 1
    fi
    vorn_cvs=$vorn_tool
    if ! vorn_tool perl; then
        echo "$me: ERROR: /boot/beos/bin/perl is missing"
        return 1
    fi
    vorn_perl=$vorn_tool
    if [ ! -f "$here/../vorn-watch.pl" ] || [ ! -r "$here/../vorn-watch.pl" ]; then
        echo "$me: ERROR: /boot/vorn/servers/vorn-watch.pl is missing"
        return 1
    fi
    # setpriv (util-linux) makes a child die with the script; without it the
    # watcher of cvs still ends cvs when the script ends.
    server_setpriv=$(command -v setpriv 2>/dev/null) || server_setpriv=
    if [ -n "$server_setpriv" ] && ! "$server_setpriv" --pdeathsig KILL -- true 2>/dev/null; then
        server_setpriv=
    fi

    _sv_conf=$here/config
    _sv_shown=/boot/vorn/servers/${here##*/}/config
    _sv_root=
    server_timeout=60
    server_minrate=100
    server_window=60
    server_lockwait=600
    # The server folders' own config files are always the volume's.
    server_local=
    for _sv_c in "$vorn"/servers/*/config; do
        [ -f "$_sv_c" ] || continue
        _sv_c=${_sv_c%/config}
        server_local="${server_local}servers/${_sv_c##*/}/config$server_nl"
    done
    if [ -r "$_sv_conf" ]; then
        while IFS= read -r _sv_line || [ -n "$_sv_line" ]; do
            case $_sv_line in
            'CVSROOT = '*) _sv_root=${_sv_line#'CVSROOT = '} ;;
            'TIMEOUT = '*) server_timeout=${_sv_line#'TIMEOUT = '} ;;
            'MINRATE = '*) server_minrate=${_sv_line#'MINRATE = '} ;;
            'WINDOW = '*) server_window=${_sv_line#'WINDOW = '} ;;
            'LOCKWAIT = '*) server_lockwait=${_sv_line#'LOCKWAIT = '} ;;
            'LOCAL = '*)
                _sv_path=${_sv_line#'LOCAL = '}
                if ! server_local_path "$_sv_path"; then
                    echo "$me: ERROR: LOCAL in $_sv_shown is not a file below packages, scripts or servers: \"$_sv_path\""
                    return 1
                fi
                server_local="$server_local$_sv_path$server_nl"
                ;;
            esac
        done <"$_sv_conf"
    fi
    if [ -z "$_sv_root" ]; then
        echo "$me: ERROR: no CVS server is named; set CVSROOT in $_sv_shown"
        return 1
    fi
    for _sv_key in TIMEOUT WINDOW MINRATE LOCKWAIT; do
        case $_sv_key in
        TIMEOUT) _sv_value=$server_timeout _sv_unit=seconds ;;
        LOCKWAIT) _sv_value=$server_lockwait _sv_unit=seconds ;;
        WINDOW) _sv_value=$server_window _sv_unit=seconds ;;
        MINRATE) _sv_value=$server_minrate _sv_unit='bytes a second' ;;
        esac
        case $_sv_key:$_sv_value in
        *: | *:*[!0-9]* | TIMEOUT:0 | WINDOW:0 | LOCKWAIT:0)
            echo "$me: ERROR: $_sv_key in $_sv_shown is not a number of $_sv_unit: \"$_sv_value\""
            return 1
            ;;
        esac
    done

    server_root_shown=$_sv_root
    case $_sv_root in
    /* | :local:/*)
        # A /boot path lies on the volume; any other stays as it is.
        vorn_boot_path "${_sv_root#:local:}"
        server_root=:local:$vorn_path
        ;;
    :pserver:*)
        case $_sv_root in
        :pserver:*@*) server_root=$_sv_root ;;
        *) server_root=:pserver:$1@${_sv_root#:pserver:} ;;
        esac
        server_root_shown=$server_root
        server_login || return 1
        ;;
    :ext:*)
        case $_sv_root in
        :ext:*@*) server_root=$_sv_root ;;
        *) server_root=:ext:$1@${_sv_root#:ext:} ;;
        esac
        server_root_shown=$server_root
        if vorn_tool ssh; then
            CVS_RSH=$vorn_tool
            export CVS_RSH
        else
            echo "$me: ERROR: /boot/beos/bin/ssh is missing"
            return 1
        fi
        ;;
    *)
        echo "$me: ERROR: unsupported CVS root \"$_sv_root\""
        return 1
        ;;
    esac
    return 0
}

# True when $1 names a file below packages, scripts or servers by plain
# names (no ".", ".." or empty parts).
server_local_path() {
    case $1 in
    packages/?* | scripts/?* | servers/?*) ;;
    *) return 1 ;;
    esac
    case /$1/ in
    *//* | */./* | */../*) return 1 ;;
    esac
    return 0
}

# The anonymous login of a pserver root: cvs reads passwords from
# /boot/home/.cvspass (never the host user's own file). When that file holds
# none for the root yet, the empty password is stored, as "cvs login" with an
# empty answer would, without asking anyone.
server_login() {
    vorn_boot_path /boot/home
    mkdir -p "$vorn_path" || return 1
    CVS_PASSFILE=$vorn_path/.cvspass
    export CVS_PASSFILE
    # cvs keys its entries by the root with the port spelled out.
    _sl_rest=${server_root#:pserver:}
    _sl_host=${_sl_rest%%/*}
    _sl_path=/${_sl_rest#*/}
    _sl_host=${_sl_host%:}
    case ${_sl_host#*@} in
    *:*) ;;
    *) _sl_host=$_sl_host:2401 ;;
    esac
    _sl_key=":pserver:$_sl_host$_sl_path"
    if [ -f "$CVS_PASSFILE" ]; then
        while IFS= read -r _sl_line || [ -n "$_sl_line" ]; do
            case $_sl_line in
            "/1 $_sl_key "* | "$_sl_key "*) return 0 ;;
            esac
        done <"$CVS_PASSFILE"
    fi
    echo "$me: logging in to $_sl_key as an anonymous user"
    (umask 077 && printf '/1 %s A\n' "$_sl_key" >>"$CVS_PASSFILE") || {
        echo "$me: ERROR: cannot write /boot/home/.cvspass"
        return 1
    }
}

# Runs cvs in the folder $1 with the remaining arguments, through the
# watcher: cvs's output is shown as it comes, made printable, and cvs is
# ended when the server sends nothing for server_timeout seconds or less
# than server_minrate bytes a second over server_window seconds. On failure
# server_reason holds the one-line reason. server_conflicts,
# server_in_the_way and server_unknown list (a line each) the files whose
# merge conflicted, the files that kept cvs from writing its own copy and
# the files and folders cvs does not know.
server_cvs() {
    _sc_dir=$1
    shift
    server_reason=
    server_conflicts=
    server_in_the_way=
    server_unknown=
    exec 4>&1
    _sc_report=$(server_exec "$vorn_perl" "$here/../vorn-watch.pl" "$$" "$server_timeout" "$server_minrate" \
        "$server_window" "$_sc_dir" "$vorn_cvs" -f -q -d "$server_root" "$@" 3>&1 1>&4 4>&-)
    _sc_status=$?
    exec 4>&-
    while IFS= read -r _sc_line; do
        case $_sc_line in
        'reason '*) server_reason=${_sc_line#reason } ;;
        'conflict '*) server_conflicts="$server_conflicts${_sc_line#conflict }$server_nl" ;;
        'in-the-way '*) server_in_the_way="$server_in_the_way${_sc_line#in-the-way }$server_nl" ;;
        'unknown '*) server_unknown="$server_unknown${_sc_line#unknown }$server_nl" ;;
        esac
    done <<EOF
$_sc_report
EOF
    [ $_sc_status -eq 0 ] && return 0
    [ -n "$server_reason" ] || server_reason="cvs ended with status $_sc_status"
    return 1
}

# The lines of $1 joined by ", ".
server_list() {
    server_list=
    while IFS= read -r _sl_item; do
        [ -n "$_sl_item" ] || continue
        server_list="${server_list:+$server_list, }$_sl_item"
    done <<EOF
$1
EOF
}

# Sets server_reason and fails unless the staged tree $1 holds every
# module with its CVS folder, every file server_required names and the perl
# modules the scripts among them load.
server_complete() {
    _sm_missing=
    for _sm_m in packages scripts servers; do
        [ -d "$1/$_sm_m/CVS" ] || _sm_missing="$_sm_missing$_sm_m/CVS$server_nl"
    done
    server_required "${here##*/}"
    for _sm_f in $server_required; do
        [ -f "$1/$_sm_f" ] && [ -s "$1/$_sm_f" ] || _sm_missing="$_sm_missing$_sm_f$server_nl"
    done
    # The modules those perl scripts load from their own folder: each one
    # that perl's own library does not hold must be in scripts. The scripts
    # are only read, never run.
    _sm_missing="$_sm_missing$(server_exec "$vorn_perl" -e '
        my $dir = shift;
        my %missing;
        for my $script (@ARGV) {
            open(my $f, "<", "$dir/$script") or next;
            while (my $line = <$f>) {
                next unless $line =~ /^\s*(?:use|require)\s+([A-Za-z_]\w*)\s*[\s;(]/;
                my $module = $1;
                next if -f "$dir/$module.pm" || grep { !ref && -f "$_/$module.pm" } @INC;
                $missing{"scripts/$module.pm"} = 1;
            }
            close $f;
        }
        print "$_\n" for sort keys %missing;
    ' "$1/scripts" install.pl remove.pl make_bemenu.pl firstinstall.pl 2>/dev/null)"
    [ -z "$_sm_missing" ] && return 0
    server_list "$_sm_missing"
    server_reason="the server's tree lacks $server_list"
    return 1
}

# Moves the volume's own files (server_local) out of the staged modules in
# $1 into $1/local, so that cvs neither finds them in its way nor merges
# into them; server_local_back puts them back over whatever cvs brought.
server_local_aside() {
    while IFS= read -r _la_p; do
        [ -n "$_la_p" ] || continue
        if [ -e "$1/$_la_p" ] || [ -L "$1/$_la_p" ]; then
            server_try mkdir -p "$1/local/${_la_p%/*}" && server_try mv -f "$1/$_la_p" "$1/local/$_la_p" || return 1
        fi
    done <<EOF
$server_local
EOF
}
server_local_back() {
    while IFS= read -r _la_p; do
        [ -n "$_la_p" ] || continue
        if [ -e "$1/local/$_la_p" ] || [ -L "$1/local/$_la_p" ]; then
            server_kept "$1/$_la_p" "$_la_p"
            server_try mkdir -p "$1/${_la_p%/*}" && server_try mv -f "$1/local/$_la_p" "$1/$_la_p" || return 1
        fi
    done <<EOF
$server_local
EOF
}

# Says so when cvs brought a copy ($1) of the volume's own file $2.
server_kept() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        echo "$me: the server has a /boot/vorn/$2 of its own; the volume's is kept"
    fi
}

# Copies the volume's own files from /boot/vorn over the staged tree $1.
server_local_copy() {
    while IFS= read -r _la_p; do
        [ -n "$_la_p" ] || continue
        if [ -f "$vorn/$_la_p" ]; then
            server_kept "$1/$_la_p" "$_la_p"
            server_try mkdir -p "$1/${_la_p%/*}" && server_try cp -p "$vorn/$_la_p" "$1/$_la_p" || return 1
        fi
    done <<EOF
$server_local
EOF
}

# Waits for any other Get or Update of this volume (flock, where the host has
# it; server_lockwait seconds at most, then says who holds the lock), then
# finishes the swap a killed one left half done and removes the staging
# folders killed ones left behind.
server_prepare() {
    mkdir -p "$vorn/tmp" || {
        echo "$me: ERROR: cannot create /boot/vorn/tmp"
        return 1
    }
    if command -v flock >/dev/null 2>&1 && { :; } 2>/dev/null >>"$vorn/tmp/.cvs-lock"; then
        exec 9>>"$vorn/tmp/.cvs-lock"
        if ! flock -n 9; then
            echo "$me: waiting for another CVS Get or Update to end"
            if [ -n "$server_setpriv" ]; then
                "$server_setpriv" --pdeathsig KILL -- flock -w "$server_lockwait" 9
            else
                flock -w "$server_lockwait" 9
            fi || {
                server_holders
                echo "$me: ERROR: /boot/vorn/tmp/.cvs-lock is still held after $server_lockwait seconds ($server_holders); /boot/vorn is unchanged"
                return 1
            }
        fi
    fi
    if [ -f "$vorn/tmp/cvs-swap" ]; then
        echo "$me: finishing the swap of an interrupted CVS Get or Update"
        server_apply || return 1
    fi
    server_run rm -f "$vorn/tmp/cvs-swap.new"
    for _sp_old in "$vorn"/tmp/get.* "$vorn"/tmp/update.*; do
        if [ -d "$_sp_old" ]; then
            echo "$me: removing the staging folder of an interrupted CVS Get or Update"
            server_run rm -rf "$_sp_old"
        fi
    done
    return 0
}

# Creates the staging folder $stage of a $1 (get or update) in
# /boot/vorn/tmp; says why not and fails when it cannot.
server_stage() {
    if stage=$(server_exec mktemp -d "$vorn/tmp/$1.XXXXXX" 2>&1) && [ -d "$stage" ]; then
        return 0
    fi
    server_reason_of "$stage" 'mktemp failed'
    echo "$me: ERROR: cannot create a staging folder in /boot/vorn/tmp ($server_reason); /boot/vorn is unchanged"
    return 1
}

# Sets server_holders to the processes besides this script that have the
# lock file open, as "held by process PID (NAME), ...".
server_holders() {
    server_holders=$(server_exec "$vorn_perl" -e '
        my ($lock, $me) = @ARGV;
        my %held;
        for my $fd (glob("/proc/[0-9]*/fd/*")) {
            my ($pid) = $fd =~ m{^/proc/(\d+)/};
            next if $pid == $me || $held{$pid} || (readlink($fd) // "") ne $lock;
            open(my $comm, "<", "/proc/$pid/comm") or next;
            chomp(my $name = <$comm> // "?");
            $held{$pid} = "process $pid ($name)";
        }
        print %held ? "held by " . join(", ", map { $held{$_} } sort { $a <=> $b } keys %held) : "by no process this user can see";
    ' "$vorn/tmp/.cvs-lock" "$$" 2>/dev/null)
}

# Sets server_inode to the inode number of the folder $1, or to nothing.
server_inode() {
    server_inode=
    if [ -d "$1" ] && [ ! -L "$1" ]; then
        server_inode=$(server_exec ls -di "$1" 2>/dev/null) || server_inode=
        server_inode=${server_inode%% *}
    fi
}

server_test_pause() {
    case ${VORN_TEST_SWAP:-} in
    *slow*) server_run sleep 0.05 ;;
    esac
}

# Moves the modules packages, scripts and servers staged in $stage into
# /boot/vorn. A journal written first names the staging folder (by its name
# in /boot/vorn/tmp) and each new copy by its inode, so that whatever
# instant the swap is killed at, the next Get or Update completes it
# (server_prepare).
server_swap() {
    _sw_journal=
    for _sw_m in packages scripts servers; do
        server_inode "$stage/$_sw_m"
        _sw_journal="${_sw_journal}module $_sw_m $server_inode$server_nl"
    done
    server_reason=
    _sw_err=$({ printf 'stage %s\n%s' "${stage##*/}" "$_sw_journal" >"$vorn/tmp/cvs-swap.new"; } 2>&1 9>&-) &&
        [ -s "$vorn/tmp/cvs-swap.new" ] &&
        server_try mv -f "$vorn/tmp/cvs-swap.new" "$vorn/tmp/cvs-swap" || {
        [ -n "$server_reason" ] || server_reason_of "$_sw_err" 'it cannot be written'
        echo "$me: ERROR: cannot write the journal /boot/vorn/tmp/cvs-swap ($server_reason); /boot/vorn is unchanged"
        server_run rm -f "$vorn/tmp/cvs-swap.new"
        server_run rm -rf "$stage"
        return 1
    }
    server_apply
}

# Carries out (or completes) the swap the journal describes: each module
# whose new copy is not in place yet is exchanged with the old one in one
# step, or, where the file system cannot, the old copy is moved aside and
# the new one moved in. Then the journal and the staging folder go. If a
# move fails, the modules already swapped are moved back.
server_apply() {
    _sa_stage=
    while IFS=' ' read -r _sa_key _sa_rest; do
        case $_sa_key in
        stage) _sa_stage=$_sa_rest ;;
        esac
    done <"$vorn/tmp/cvs-swap"
    # The staging folder is named by its name in /boot/vorn/tmp alone.
    case $_sa_stage in
    */* | get. | update.) _sa_stage= ;;
    get.* | update.*) _sa_stage=$vorn/tmp/$_sa_stage ;;
    *) _sa_stage= ;;
    esac
    case $_sa_stage in
    ?*) ;;
    *)
        echo "$me: ERROR: the journal /boot/vorn/tmp/cvs-swap names no staging folder; it is removed"
        server_run rm -f "$vorn/tmp/cvs-swap"
        return 0
        ;;
    esac
    _sa_failed=
    _sa_done=
    while read -r _sa_key _sa_m _sa_inode; do
        [ "$_sa_key" = module ] || continue
        case $_sa_m in
        packages | scripts | servers) ;;
        *) continue ;;
        esac
        _sa_new=$_sa_stage/$_sa_m
        _sa_old=$_sa_stage/old-$_sa_m
        server_inode "$vorn/$_sa_m"
        if [ -n "$_sa_inode" ] && [ "$server_inode" = "$_sa_inode" ]; then
            _sa_done="$_sa_m $_sa_done"
            continue
        fi
        server_inode "$_sa_new"
        if [ -z "$_sa_inode" ] || [ "$server_inode" != "$_sa_inode" ]; then
            # The new copy is gone: keep (or put back) the old one.
            if [ ! -e "$vorn/$_sa_m" ] && [ -d "$_sa_old" ]; then
                server_run mv "$_sa_old" "$vorn/$_sa_m"
            fi
            _sa_failed=$_sa_m
            break
        fi
        if [ -e "$vorn/$_sa_m" ] || [ -L "$vorn/$_sa_m" ]; then
            server_test_pause
            if vorn_exchange "$_sa_new" "$vorn/$_sa_m" 9>&-; then
                _sa_done="$_sa_m $_sa_done"
                continue
            fi
            server_run rm -rf "$_sa_old"
            server_run mv "$vorn/$_sa_m" "$_sa_old" || {
                _sa_failed=$_sa_m
                break
            }
        fi
        server_test_pause
        if ! server_run mv "$_sa_new" "$vorn/$_sa_m"; then
            [ -d "$_sa_old" ] && [ ! -e "$vorn/$_sa_m" ] && server_run mv "$_sa_old" "$vorn/$_sa_m"
            _sa_failed=$_sa_m
            break
        fi
        _sa_done="$_sa_m $_sa_done"
    done <"$vorn/tmp/cvs-swap"

    if [ -n "$_sa_failed" ]; then
        for _sa_m in $_sa_done; do
            if [ -d "$_sa_stage/old-$_sa_m" ]; then
                server_run mv "$vorn/$_sa_m" "$_sa_stage/back-$_sa_m" && server_run mv "$_sa_stage/old-$_sa_m" "$vorn/$_sa_m"
            elif [ -d "$_sa_stage/$_sa_m" ]; then
                vorn_exchange "$_sa_stage/$_sa_m" "$vorn/$_sa_m" 9>&-
            else
                server_run mv "$vorn/$_sa_m" "$_sa_stage/back-$_sa_m"
            fi
        done
        server_run rm -f "$vorn/tmp/cvs-swap"
        server_run rm -rf "$_sa_stage"
        echo "$me: ERROR: could not move $_sa_failed into /boot/vorn; the old tree is back"
        return 1
    fi
    server_run rm -f "$vorn/tmp/cvs-swap"
    server_run rm -rf "$_sa_stage"
    return 0
}
