// The boot volume: a host directory that stands for /boot. Every path the
// program composes keeps its /boot/... form; only the storage and process
// services turn it into a host path, here.
#pragma once

#include <string>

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

} // namespace vorn
