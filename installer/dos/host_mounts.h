// The drive table built from the host's mounts, which the host layer uses when
// INSTALLER_DRIVES is unset.
#pragma once

#include <string_view>

#include "installer/dos/drive_table.h"

namespace dos {

// The removable flag of a mount's source device (for example "/dev/sdb1"), if known.
using RemovableProbe = bool (*)(std::string_view source);
bool HostDeviceIsRemovable(std::string_view source);

// A table from the text of /proc/self/mounts: removable media as A and B (1.44 MB
// floppies), the root file system as C, other local disks from D, network file systems
// after them (remote). Pseudo file systems are left out.
DriveTable DriveTableFromMounts(std::string_view mounts, RemovableProbe removable);

// The table from this host's /proc/self/mounts and its devices' removable flags.
DriveTable DriveTableFromHostMounts();

}  // namespace dos
