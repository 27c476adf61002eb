#!/bin/sh
# Brings the checked-out package tree up to date: cvs update with new
# folders (-d) and without empty ones (-P) of /boot/vorn/packages, scripts
# and servers, from the CVS root named in this folder's config file.
#   update.sh USER CLOSE|STAYOPEN
# The update runs on a copy of the three modules in a staging folder, which
# is swapped into place (server.sh) only when all three are up to date: an
# update that fails or is killed half-way leaves the tree as it was.
#
# Everything is inside one function that is read whole before it runs: an
# update may replace this very file.

update_main() {
    me=update.sh
    here=$(cd "$(dirname "$0")" && pwd) || return 1
    # dash ends the whole script when "." cannot read its file.
    if [ ! -f "$here/server.sh" ] || [ ! -r "$here/server.sh" ]; then
        echo "$me: ERROR: cannot read $here/server.sh"
        return 1
    fi
    . "$here/server.sh"
    server_setup "$@" || return 1
    server_prepare || return 1

    for m in packages scripts servers; do
        if [ ! -d "$vorn/$m/CVS" ]; then
            echo "$me: ERROR: /boot/vorn/$m is not checked out; use CVS Get first"
            return 1
        fi
    done
    stage=$(mktemp -d "$vorn/tmp/update.XXXXXX") || {
        echo "$me: ERROR: cannot create a staging folder in /boot/vorn/tmp"
        return 1
    }
    for m in packages scripts servers; do
        if ! cp -pPR "$vorn/$m" "$stage/$m"; then
            echo "$me: ERROR: cannot copy /boot/vorn/$m for the update; /boot/vorn is unchanged"
            rm -rf "$stage"
            return 1
        fi
    done
    echo "$me: updating /boot/vorn/packages, /boot/vorn/scripts and /boot/vorn/servers from $server_root_shown"
    if ! server_cvs "$stage" update -d -P packages scripts servers; then
        echo "$me: ERROR: the update failed ($server_reason); /boot/vorn is unchanged"
        rm -rf "$stage"
        return 1
    fi
    rm -f "$stage/.cvs-messages"

    server_swap || return 1
    echo "$me: the package tree is up to date"
    return 0
}

update_main "$@"; update_status=$?; if [ -n "${vorn_root:-}" ]; then vorn_finish "${2-CLOSE}" "$update_status"; fi; exit "$update_status"
