// The boot volume: a host directory that stands for /boot. Every path the
// program composes keeps its /boot/... form; only the storage and process
// services turn it into a host path, here.
#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace vorn {

// The host directory of the boot volume: $VORN_BOOT_VOLUME, else
// $XDG_DATA_HOME/vorn/boot, else ~/.local/share/vorn/boot. Never the host's
// own /boot.
std::string BootVolumeRoot();

// True when the volume's host directory, with every link and ".." resolved,
// is the host's own /boot or lies inside it. The program must not run on
// such a volume: its scripts would install into the host's system.
bool BootVolumeIsHostBoot();

// The host path for a path of the program. "/boot" and "/boot/..." are moved
// below the volume, and ".." never climbs above the volume's root; every
// other path is returned unchanged.
std::string HostPath(const char* path);

// open(2) for a path of the program. A /boot path stays on the volume with
// every link below it: a link whose target is "/boot" or "/boot/..." leads
// to that path on the volume; any other absolute target, and a relative one
// that climbs above the volume, leads nowhere (ENOENT). The one way out is
// the volume's links to the host's programs: a link directly in
// /boot/beos/bin opens its host file for reading. Other paths are opened as
// they are.
int OpenPath(const char* path, int flags, mode_t mode = 0);

// open(2) of one name in an open directory: dirFd, open at dirPath (a path
// of the program). A plain name (no '/', not "." or "..") is opened below
// the descriptor with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS), one
// lookup instead of the whole path's; where that would leave the directory
// (a link out of it), or openat2 cannot be used, dirPath/name is opened as
// OpenPath opens it, so the volume's rules for links decide as for any path.
int OpenBelow(int dirFd, std::string_view dirPath, const char* name, int flags, mode_t mode = 0);

// lstat(2) for a path of the program, every part but the last resolved as
// OpenPath resolves it.
int StatPath(const char* path, struct stat* info);

// mkdir(2) for a path of the program, its parent resolved as OpenPath
// resolves it; the new directory gets exactly the mode given.
int MakeDirectory(const char* path, mode_t mode);

// rename(2) (renameat2 with RENAME_NOREPLACE unless replace) for paths of
// the program, each parent resolved as OpenPath resolves it.
int RenamePath(const char* from, const char* to, bool replace);

// An address of the program as the other programs of the desktop need it: a
// file: address whose path is /boot or below names the same file on the boot
// volume (an absolute host path); every other address, and any other text,
// is returned unchanged. The program itself keeps the /boot form.
std::string DesktopAddress(const std::string& address);

} // namespace vorn
