#!/bin/sh
# Checks out the package tree: the modules packages, scripts and servers into
# /boot/vorn, from the CVS root named in this folder's config file.
#   get.sh USER CLOSE|STAYOPEN
# USER is the user name for a :pserver: or :ext: root. The modules are
# checked out into a staging folder first and then swapped into place
# through a journal (server.sh), so the tree already there (unversioned
# copies on a fresh volume, or an older checkout) is replaced only once the
# whole checkout has succeeded and holds every script the program runs, and
# a Get killed at any point is completed by the next Get or Update. The
# volume's own files are kept: the config files of the server folders
# already on the volume (they say which server this volume uses) and the
# files this folder's config marks as LOCAL.
#
# Everything is inside one function that is read whole before it runs: a get
# replaces this very file.

get_main() {
    me=get.sh
    here=$(cd "$(dirname "$0")" && pwd) || return 1
    # dash ends the whole script when "." cannot read its file.
    if [ ! -f "$here/server.sh" ] || [ ! -r "$here/server.sh" ]; then
        echo "$me: ERROR: cannot read $here/server.sh"
        return 1
    fi
    . "$here/server.sh"
    server_setup "$@" || return 1
    server_prepare || return 1

    server_stage get || return 1
    echo "$me: checking out packages, scripts and servers from $server_root_shown"
    if ! server_cvs "$stage" checkout -P packages scripts servers; then
        echo "$me: ERROR: the checkout failed ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi
    if ! server_complete "$stage"; then
        echo "$me: ERROR: the checkout is incomplete ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi
    if ! server_local_copy "$stage"; then
        echo "$me: ERROR: cannot keep the volume's own files ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi

    server_swap || return 1
    echo "$me: /boot/vorn/packages, /boot/vorn/scripts and /boot/vorn/servers are checked out"
    return 0
}

get_main "$@"; get_status=$?; if [ -n "${vorn_root:-}" ]; then vorn_finish "${2-CLOSE}" "$get_status"; fi; exit "$get_status"
