# Common part of get.sh and update.sh (sourced): checks the arguments, loads
# the shared helper, reads the CVS root from the config file beside it.
# Sets server_root (for cvs -d), server_root_shown and vorn_cvs.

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

    # The shared helper lives in the scripts module; before the first get it
    # may only be there unversioned.
    _sv_root=${VORN_BOOT_VOLUME:-${XDG_DATA_HOME:-${HOME:-.}/.local/share}/vorn/boot}
    . "$_sv_root/vorn/scripts/vorn-boot.sh" || {
        echo "$me: ERROR: /boot/vorn/scripts/vorn-boot.sh is missing"
        return 1
    }
    vorn_volume_root

    if ! vorn_tool cvs; then
        echo "$me: ERROR: /boot/beos/bin/cvs is missing"
        return 1
    fi
    vorn_cvs=$vorn_tool

    _sv_conf=$here/config
    _sv_root=
    if [ -r "$_sv_conf" ]; then
        while IFS= read -r _sv_line || [ -n "$_sv_line" ]; do
            case $_sv_line in
            'CVSROOT = '*) _sv_root=${_sv_line#'CVSROOT = '} ;;
            esac
        done <"$_sv_conf"
    fi
    if [ -z "$_sv_root" ]; then
        echo "$me: ERROR: $here/config names no CVSROOT"
        return 1
    fi

    server_root_shown=$_sv_root
    case $_sv_root in
    /boot | /boot/*)
        vorn_boot_path "$_sv_root"
        server_root=:local:$vorn_path
        ;;
    :local:/*)
        vorn_boot_path "${_sv_root#:local:}"
        server_root=:local:$vorn_path
        ;;
    /*)
        server_root=:local:$_sv_root
        ;;
    :pserver:*@* | :ext:*@*)
        server_root=$_sv_root
        ;;
    :pserver:*)
        server_root=:pserver:$1@${_sv_root#:pserver:}
        server_root_shown=$server_root
        ;;
    :ext:*)
        server_root=:ext:$1@${_sv_root#:ext:}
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
