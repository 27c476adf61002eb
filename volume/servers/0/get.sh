#!/bin/sh
# Checks out the package tree: the modules packages, scripts and servers into
# /boot/vorn, from the CVS root named in this folder's config file.
#   get.sh USER CLOSE|STAYOPEN
# USER is the user name for a :pserver: or :ext: root. The modules are
# checked out into a staging folder first and then moved into place, so
# unversioned copies already there (as on a fresh volume) are replaced only
# once the whole checkout has succeeded.
#
# Everything is inside one function that is read whole before it runs: a get
# replaces this very file.

get_main() {
    me=get.sh
    here=$(cd "$(dirname "$0")" && pwd) || return 1
    . "$here/server.sh" || {
        echo "$me: cannot read $here/server.sh"
        return 1
    }
    server_setup "$@" || return 1

    vorn_boot_path /boot/vorn
    vorn=$vorn_path
    mkdir -p "$vorn/tmp" || return 1
    stage=$(mktemp -d "$vorn/tmp/get.XXXXXX") || {
        echo "$me: ERROR: cannot create a staging folder in /boot/vorn/tmp"
        return 1
    }
    echo "$me: checking out packages, scripts and servers from $server_root_shown"
    if ! (cd "$stage" && "$vorn_cvs" -f -q -d "$server_root" checkout -P packages scripts servers); then
        echo "$me: ERROR: the checkout failed; /boot/vorn is unchanged"
        rm -rf "$stage"
        return 1
    fi
    for m in packages scripts servers; do
        if [ ! -d "$stage/$m/CVS" ]; then
            echo "$me: ERROR: the checkout brought no $m module; /boot/vorn is unchanged"
            rm -rf "$stage"
            return 1
        fi
    done

    # Swap each module into place, keeping the old copy until all three are in.
    swapped=
    failed=
    for m in packages scripts servers; do
        if [ -e "$vorn/$m" ] || [ -L "$vorn/$m" ]; then
            mv "$vorn/$m" "$stage/old-$m" || {
                failed=$m
                break
            }
        fi
        if ! mv "$stage/$m" "$vorn/$m"; then
            [ -e "$stage/old-$m" ] && mv "$stage/old-$m" "$vorn/$m"
            failed=$m
            break
        fi
        swapped="$m $swapped"
    done
    if [ -n "$failed" ]; then
        for m in $swapped; do
            rm -rf "${vorn:?}/$m"
            [ -e "$stage/old-$m" ] && mv "$stage/old-$m" "$vorn/$m"
        done
        echo "$me: ERROR: could not move $failed into /boot/vorn; the old tree is back"
        rm -rf "$stage"
        return 1
    fi
    rm -rf "$stage"
    echo "$me: /boot/vorn/packages, /boot/vorn/scripts and /boot/vorn/servers are checked out"
    return 0
}

get_main "$@"; get_status=$?; if [ -n "${vorn_root:-}" ]; then vorn_finish "${2-CLOSE}" "$get_status"; fi; exit "$get_status"
