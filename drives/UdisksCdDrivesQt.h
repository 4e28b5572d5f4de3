// The machine's drives with unmounting and ejecting through udisks2 over
// D-Bus (org.freedesktop.UDisks2: Filesystem.Unmount, then Drive.Eject), so
// that a user without root can eject a disc the desktop mounted. Where
// udisks2 is not running, or does not know the drive, the plain system calls
// of CSystemCdDrives take over.
#pragma once

#include <QString>

#include "drives/CdDrives.h"

class CUdisksCdDrives : public CSystemCdDrives {
 public:
  CdOpResult Unmount(const std::string& drive, const std::string& mountPoint) override;
  CdOpResult Eject(const std::string& drive) override;

  // The udisks2 object of a block device: its base name with every byte but
  // letters and digits written as _xx (udisks2's own escaping).
  static QString BlockObjectPath(const std::string& drive);
};
