# Shared helper of the server scripts (sourced by sh), kept in the servers
# module beside them: boot volume paths, the atomic exchange of two folders,
# argument checks and the end of a session.

# Sets vorn_root to the host directory that stands for /boot.
vorn_volume_root() {
    if [ -n "${VORN_BOOT_VOLUME:-}" ]; then
        vorn_root=$VORN_BOOT_VOLUME
    elif [ -n "${XDG_DATA_HOME:-}" ]; then
        vorn_root=$XDG_DATA_HOME/vorn/boot
    else
        vorn_root=${HOME:-.}/.local/share/vorn/boot
    fi
    case $vorn_root in
    /*) ;;
    *) vorn_root=$(pwd)/$vorn_root ;;
    esac
}

# Sets vorn_path to the translation of $1: a /boot path becomes the same path
# below the volume, with "." and ".." resolved as if the volume were "/";
# other paths are kept.
vorn_boot_path() {
    case $1 in
    /boot | /boot/*) ;;
    *)
        vorn_path=$1
        return 0
        ;;
    esac
    _vb_rest=${1#/boot}
    _vb_out=
    while :; do
        while [ "${_vb_rest#/}" != "$_vb_rest" ]; do
            _vb_rest=${_vb_rest#/}
        done
        [ -n "$_vb_rest" ] || break
        _vb_part=${_vb_rest%%/*}
        _vb_rest=${_vb_rest#"$_vb_part"}
        case $_vb_part in
        .) ;;
        ..) _vb_out=${_vb_out%/*} ;;
        *) _vb_out=$_vb_out/$_vb_part ;;
        esac
    done
    vorn_volume_root
    vorn_path=$vorn_root$_vb_out
}

# Sets vorn_tool to the host path of a tool in /boot/beos/bin; fails when
# the volume lacks it.
vorn_tool() {
    vorn_boot_path "/boot/beos/bin/$1"
    vorn_tool=$vorn_path
    [ -x "$vorn_tool" ]
}

vorn_check_close_word() {
    case $1 in
    CLOSE | STAYOPEN) return 0 ;;
    *) return 1 ;;
    esac
}

# Ends a session with status $2; with STAYOPEN and a terminal on standard
# input waits for Enter first.
vorn_finish() {
    if [ "$1" = STAYOPEN ] && [ -t 0 ]; then
        echo "Press Enter to close this window."
        read -r _vb_ignored || :
    fi
    exit "$2"
}

# Exchanges the folders $1 and $2 in one step (renameat2 with
# RENAME_EXCHANGE, through the volume's perl), so that neither path is ever
# missing. Fails, changing nothing, where the kernel, the file system or the
# perl cannot do it; VORN_TEST_SWAP=moves makes it fail, for tests.
vorn_exchange() {
    case ${VORN_TEST_SWAP:-} in
    *moves*) return 1 ;;
    esac
    vorn_tool perl || return 1
    "$vorn_tool" -e 'my $n = eval { require "syscall.ph"; &SYS_renameat2 } or exit 1;
        exit(syscall($n, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 ? 0 : 1)' "$1" "$2" 2>/dev/null
}
