#!/bin/sh
# Brings the checked-out package tree up to date: cvs update with new
# folders (-d) and without empty ones (-P) in /boot/vorn/packages, scripts
# and servers, from the CVS root named in this folder's config file.
#   update.sh USER CLOSE|STAYOPEN
#
# Everything is inside one function that is read whole before it runs: an
# update may replace this very file.

update_main() {
    me=update.sh
    here=$(cd "$(dirname "$0")" && pwd) || return 1
    . "$here/server.sh" || {
        echo "$me: cannot read $here/server.sh"
        return 1
    }
    server_setup "$@" || return 1

    vorn_boot_path /boot/vorn
    vorn=$vorn_path
    for m in packages scripts servers; do
        if [ ! -d "$vorn/$m/CVS" ]; then
            echo "$me: ERROR: /boot/vorn/$m is not checked out; use CVS Get first"
            return 1
        fi
    done
    status=0
    for m in packages scripts servers; do
        echo "$me: updating /boot/vorn/$m from $server_root_shown"
        if ! (cd "$vorn/$m" && "$vorn_cvs" -f -q -d "$server_root" update -d -P); then
            echo "$me: ERROR: the update of /boot/vorn/$m failed"
            status=1
        fi
    done
    [ $status -eq 0 ] && echo "$me: the package tree is up to date"
    return $status
}

update_main "$@"; update_status=$?; if [ -n "${vorn_root:-}" ]; then vorn_finish "${2-CLOSE}" "$update_status"; fi; exit "$update_status"
