#!/bin/sh
# Brings the checked-out package tree up to date: cvs update with new
# folders (-d) and without empty ones (-P) of /boot/vorn/packages, scripts
# and servers, from the CVS root named in this folder's config file.
#   update.sh USER CLOSE|STAYOPEN
# The update runs on a copy of the three modules in a staging folder, which
# is swapped into place (server.sh) only when all three are up to date, no
# merge conflicted and every script the program runs is there: an update
# that fails or is killed half-way leaves the tree as it was.
# The volume's own files (the server folders' config files and the files
# this folder's config marks as LOCAL) are kept whatever the server carries.
# A file or folder of the user's own where the server now has one is kept
# beside it as .#NAME.local, and the update goes on.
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
    server_stage update || return 1
    for m in packages scripts servers; do
        if ! server_try cp -pPR "$vorn/$m" "$stage/$m"; then
            echo "$me: ERROR: cannot copy /boot/vorn/$m for the update ($server_reason); /boot/vorn is unchanged"
            server_run rm -rf "$stage"
            return 1
        fi
    done
    if ! server_local_aside "$stage"; then
        echo "$me: ERROR: cannot set the volume's own files aside ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi
    echo "$me: updating /boot/vorn/packages, /boot/vorn/scripts and /boot/vorn/servers from $server_root_shown"
    # A file of the user's in the way is moved aside and cvs runs again;
    # each round moves only files cvs named, so two more rounds suffice.
    rounds=0
    while :; do
        server_cvs "$stage" update -d -P packages scripts servers
        ok=$?
        [ -n "$server_in_the_way" ] && [ -z "$server_conflicts" ] && [ $rounds -lt 2 ] || break
        rounds=$((rounds + 1))
        while IFS= read -r p; do
            [ -n "$p" ] || continue
            kept=${p%/*}/.#${p##*/}.local
            if [ -e "$stage/$p" ] || [ -L "$stage/$p" ]; then
                server_try mv -f "$stage/$p" "$stage/$kept" || break
                echo "$me: your own /boot/vorn/$p is in the way of the server's; it is kept as /boot/vorn/$kept"
            fi
        done <<LIST
$server_in_the_way
LIST
    done
    # cvs passes over a folder of the user's where the server has one of its
    # own, without a word: such folders are set aside and cvs runs once
    # more; a folder it then brings is the server's, the user's kept beside.
    aside=
    while IFS= read -r p; do
        if [ -n "$p" ] && [ -d "$stage/$p" ] && [ ! -L "$stage/$p" ] && [ ! -d "$stage/$p/CVS" ]; then
            server_try mkdir -p "$stage/aside/${p%/*}" && server_try mv "$stage/$p" "$stage/aside/$p" || break
            aside="$aside$p$server_nl"
        fi
    done <<LIST
$server_unknown
LIST
    if [ -n "$aside" ] && [ $ok -eq 0 ] && [ -z "$server_conflicts$server_in_the_way" ]; then
        server_cvs "$stage" update -d -P packages scripts servers
        ok=$?
    fi
    while IFS= read -r p; do
        [ -n "$p" ] || continue
        if [ -e "$stage/$p" ]; then
            kept=${p%/*}/.#${p##*/}.local
            server_try mv -f "$stage/aside/$p" "$stage/$kept" || ok=1
            echo "$me: your own folder /boot/vorn/$p is in the way of the server's; it is kept as /boot/vorn/$kept"
        else
            server_try mv "$stage/aside/$p" "$stage/$p" || ok=1
        fi
    done <<LIST
$aside
LIST
    if [ -n "$server_conflicts" ]; then
        server_list "$server_conflicts"
        echo "$me: ERROR: the server's changes conflict with yours in $server_list; /boot/vorn is unchanged (CVS Get replaces the tree with the server's)"
        server_run rm -rf "$stage"
        return 1
    fi
    if [ $ok -ne 0 ] || [ -n "$server_in_the_way" ]; then
        [ $ok -ne 0 ] || { server_list "$server_in_the_way"; server_reason="still in the way: $server_list"; }
        echo "$me: ERROR: the update failed ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi
    if ! server_complete "$stage"; then
        echo "$me: ERROR: the update is incomplete ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi
    if ! server_local_back "$stage"; then
        echo "$me: ERROR: cannot put the volume's own files back ($server_reason); /boot/vorn is unchanged"
        server_run rm -rf "$stage"
        return 1
    fi

    server_swap || return 1
    echo "$me: the package tree is up to date"
    return 0
}

update_main "$@"; update_status=$?; if [ -n "${vorn_root:-}" ]; then vorn_finish "${2-CLOSE}" "$update_status"; fi; exit "$update_status"
