# Common part of get.sh and update.sh (sourced): checks the arguments, loads
# the shared helper (which lives in the servers module beside this file, so a
# half-replaced scripts module cannot take it away), reads the CVS root from
# the config file beside it, logs in to a pserver, runs cvs with a stall
# timeout, and swaps freshly staged modules into /boot/vorn through a journal.
# Sets server_root (for cvs -d), server_root_shown, server_timeout, vorn_cvs
# and vorn (the host path of /boot/vorn).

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

    _sv_conf=$here/config
    _sv_shown=/boot/vorn/servers/${here##*/}/config
    _sv_root=
    server_timeout=60
    if [ -r "$_sv_conf" ]; then
        while IFS= read -r _sv_line || [ -n "$_sv_line" ]; do
            case $_sv_line in
            'CVSROOT = '*) _sv_root=${_sv_line#'CVSROOT = '} ;;
            'TIMEOUT = '*) server_timeout=${_sv_line#'TIMEOUT = '} ;;
            esac
        done <"$_sv_conf"
    fi
    if [ -z "$_sv_root" ]; then
        echo "$me: ERROR: no CVS server is named; set CVSROOT in $_sv_shown"
        return 1
    fi
    case $server_timeout in
    '' | *[!0-9]* | 0)
        echo "$me: ERROR: TIMEOUT in $_sv_shown is not a number of seconds: \"$server_timeout\""
        return 1
        ;;
    esac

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

# Runs cvs in the folder $1 with the remaining arguments. A server that sends
# nothing for server_timeout seconds (the client reads no byte) is given up.
# cvs's messages are shown when it ends; on failure server_reason holds the
# one-line reason.
server_cvs() {
    _sc_dir=$1
    shift
    _sc_err=$stage/.cvs-messages
    (cd "$_sc_dir" && exec "$vorn_cvs" -f -q -d "$server_root" "$@") 2>"$_sc_err" &
    _sc_pid=$!
    _sc_ticks=$((server_timeout * 5))
    _sc_idle=0
    _sc_last=
    _sc_stalled=
    while :; do
        sleep 0.2 2>/dev/null || sleep 1
        _sc_state=
        read -r _sc_x _sc_y _sc_state _sc_rest 2>/dev/null </proc/$_sc_pid/stat || break
        case $_sc_state in
        '' | Z | X) break ;;
        esac
        _sc_io=
        read -r _sc_io 2>/dev/null </proc/$_sc_pid/io || break
        if [ "$_sc_io" = "$_sc_last" ]; then
            _sc_idle=$((_sc_idle + 1))
        else
            _sc_idle=0
            _sc_last=$_sc_io
        fi
        if [ $_sc_idle -ge $_sc_ticks ]; then
            _sc_stalled=1
            kill "$_sc_pid" 2>/dev/null
            break
        fi
    done
    wait "$_sc_pid"
    _sc_status=$?
    cat "$_sc_err" 2>/dev/null
    [ $_sc_status -eq 0 ] && [ -z "$_sc_stalled" ] && return 0
    if [ -n "$_sc_stalled" ]; then
        server_reason="the server sent nothing for $server_timeout seconds"
        return 1
    fi
    server_reason=
    while IFS= read -r _sc_line; do
        case $_sc_line in
        *'aborted]: '*) server_reason=${_sc_line#*aborted]: } ;;
        *[!\ ]*) [ -n "$server_reason" ] || server_reason=${_sc_line#cvs *: } ;;
        esac
    done <"$_sc_err"
    [ -n "$server_reason" ] || server_reason="cvs ended with status $_sc_status"
    return 1
}

# Waits for any other Get or Update of this volume (flock, where the host has
# it), then finishes the swap a killed one left half done and removes the
# staging folders killed ones left behind.
server_prepare() {
    mkdir -p "$vorn/tmp" || {
        echo "$me: ERROR: cannot create /boot/vorn/tmp"
        return 1
    }
    if command -v flock >/dev/null 2>&1 && { :; } 2>/dev/null >>"$vorn/tmp/.cvs-lock"; then
        exec 9>>"$vorn/tmp/.cvs-lock"
        if ! flock -n 9; then
            echo "$me: waiting for another CVS Get or Update to end"
            flock 9
        fi
    fi
    if [ -f "$vorn/tmp/cvs-swap" ]; then
        echo "$me: finishing the swap of an interrupted CVS Get or Update"
        server_apply || return 1
    fi
    rm -f "$vorn/tmp/cvs-swap.new"
    for _sp_old in "$vorn"/tmp/get.* "$vorn"/tmp/update.*; do
        if [ -d "$_sp_old" ]; then
            echo "$me: removing the staging folder of an interrupted CVS Get or Update"
            rm -rf "$_sp_old"
        fi
    done
    return 0
}

# Sets server_inode to the inode number of the folder $1, or to nothing.
server_inode() {
    server_inode=
    if [ -d "$1" ] && [ ! -L "$1" ]; then
        server_inode=$(ls -di "$1" 2>/dev/null) || server_inode=
        server_inode=${server_inode%% *}
    fi
}

server_test_pause() {
    case ${VORN_TEST_SWAP:-} in
    *slow*) sleep 0.05 ;;
    esac
}

# Moves the modules packages, scripts and servers staged in $stage into
# /boot/vorn. A journal written first names the staging folder (by its name
# in /boot/vorn/tmp) and each new copy by its inode, so that whatever instant the swap is killed at, the
# next Get or Update completes it (server_prepare).
server_swap() {
    {
        echo "stage ${stage##*/}"
        for _sw_m in packages scripts servers; do
            server_inode "$stage/$_sw_m"
            echo "module $_sw_m $server_inode"
        done
    } >"$vorn/tmp/cvs-swap.new" && mv -f "$vorn/tmp/cvs-swap.new" "$vorn/tmp/cvs-swap" || {
        echo "$me: ERROR: cannot write the journal /boot/vorn/tmp/cvs-swap; /boot/vorn is unchanged"
        rm -f "$vorn/tmp/cvs-swap.new"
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
        rm -f "$vorn/tmp/cvs-swap"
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
                mv "$_sa_old" "$vorn/$_sa_m"
            fi
            _sa_failed=$_sa_m
            break
        fi
        if [ -e "$vorn/$_sa_m" ] || [ -L "$vorn/$_sa_m" ]; then
            server_test_pause
            if vorn_exchange "$_sa_new" "$vorn/$_sa_m"; then
                _sa_done="$_sa_m $_sa_done"
                continue
            fi
            rm -rf "$_sa_old"
            mv "$vorn/$_sa_m" "$_sa_old" || {
                _sa_failed=$_sa_m
                break
            }
        fi
        server_test_pause
        if ! mv "$_sa_new" "$vorn/$_sa_m"; then
            [ -d "$_sa_old" ] && [ ! -e "$vorn/$_sa_m" ] && mv "$_sa_old" "$vorn/$_sa_m"
            _sa_failed=$_sa_m
            break
        fi
        _sa_done="$_sa_m $_sa_done"
    done <"$vorn/tmp/cvs-swap"

    if [ -n "$_sa_failed" ]; then
        for _sa_m in $_sa_done; do
            if [ -d "$_sa_stage/old-$_sa_m" ]; then
                mv "$vorn/$_sa_m" "$_sa_stage/back-$_sa_m" && mv "$_sa_stage/old-$_sa_m" "$vorn/$_sa_m"
            elif [ -d "$_sa_stage/$_sa_m" ]; then
                vorn_exchange "$_sa_stage/$_sa_m" "$vorn/$_sa_m"
            else
                mv "$vorn/$_sa_m" "$_sa_stage/back-$_sa_m"
            fi
        done
        rm -f "$vorn/tmp/cvs-swap"
        rm -rf "$_sa_stage"
        echo "$me: ERROR: could not move $_sa_failed into /boot/vorn; the old tree is back"
        return 1
    fi
    rm -f "$vorn/tmp/cvs-swap"
    rm -rf "$_sa_stage"
    return 0
}
