// Drive operations over ICdDriveSystem, and the machine's own system calls
// (see CdDrives.h). The CD-ROM requests are those of the Linux driver
// interface (linux/cdrom.h): CDROM_DRIVE_STATUS, CDROMEJECT and
// CDROMCLOSETRAY, the last two reached through libcdio.
#include "drives/CdDrives.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <linux/cdrom.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "discs/DvdVideo.h"
#include "drives/VideoCd.h"

// Carries out drive operations as ordered calls on an ICdDriveSystem that the caller passes in.
// The free functions keep no state; they settle the order, the retries and what counts as a match.
// CSystemCdDrives makes the actual system calls and turns errno values and libcdio codes into a
// CdOpResult, whose Busy status drives the unmount retries. Device numbers tie the parts together:
// a drive's st_rdev is compared with a mount's major:minor and with a path's st_dev, and 0 stands
// for no device.
ICdDriveSystem::~ICdDriveSystem() = default;

namespace {

// \040 becomes 0*64 + 4*8 + 0 = 32, a blank. A backslash without three digits after it is copied
// as it stands.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) && std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// sr2 before sr10: shorter names first, then by name.
bool DriveOrder(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The status decides what callers do next, as EjectMedia retries only Busy. Errors with no case of
// their own become Failed, and the system's words are kept in reason.
CdOpResult FromErrno(int error, const std::string& what) {
  const std::string reason = what + ": " + std::strerror(error);
  switch (error) {
    case EBUSY: return {CdOpStatus::Busy, reason};
    case EPERM:
    case EACCES: return {CdOpStatus::NoPermission, reason};
    case ENOENT:
    case ENODEV:
    case ENXIO: return {CdOpStatus::NoDrive, reason};
    case ENOMEDIUM: return {CdOpStatus::NoMedium, reason};
    default: return {CdOpStatus::Failed, reason};
  }
}

// Success is settled first, so a stale errno cannot turn it into a failure. The default branch
// reads errno, so callers must clear it before the libcdio call and hand over the code at once.
CdOpResult FromCdio(driver_return_code_t code, const std::string& what) {
  if (code == DRIVER_OP_SUCCESS) return {};
  const char* text = cdio_driver_errmsg(code);
  const std::string reason = what + ": " + (text ? text : "error");
  switch (code) {
    case DRIVER_OP_NOT_PERMITTED: return {CdOpStatus::NoPermission, reason};
    case DRIVER_OP_NO_DRIVER: return {CdOpStatus::NoDrive, reason};
    default:
      // libcdio's Linux driver passes the ioctl's errno through.
      if (errno == EBUSY || errno == EPERM || errno == EACCES) return FromErrno(errno, what);
      return {CdOpStatus::Failed, reason};
  }
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // mount ID, parent ID, major:minor, root, mount point, ...
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    unsigned major = 0, minor = 0;
    if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) continue;
    // The escapes are undone only after the line is split, as a decoded blank would cut the mount
    // point in two. makedev gives the number in the form of st_rdev, so that DriveMountPoints can
    // compare them.
    entries.push_back(MountEntry{static_cast<uint64_t>(makedev(major, minor)), Unescape(mountPoint)});
  }
  return entries;
}

std::vector<std::string> ListCdDrives(ICdDriveSystem& system) {
  std::set<std::string> seen;
  std::vector<std::string> drives;
  for (const std::string& d : system.ListDrives()) {
    char resolved[PATH_MAX];
    // A name that cannot be resolved is kept as it is, so the drive still appears in the list.
    const std::string real = realpath(d.c_str(), resolved) != nullptr ? std::string(resolved) : d;
    if (seen.insert(real).second) drives.push_back(real);
  }
  std::sort(drives.begin(), drives.end(), DriveOrder);
  return drives;
}

std::vector<std::string> DriveMountPoints(ICdDriveSystem& system, const std::string& drive) {
  std::vector<std::string> points;
  const uint64_t device = system.DeviceNumber(drive);
  // Without this, a drive with no device number would match a mount listed as 0:0, since
  // makedev(0, 0) is 0 too.
  if (device == 0) return points;
  for (const MountEntry& e : ParseMountInfo(system.MountInfo())) {
    if (e.device == device) points.push_back(e.mountPoint);
  }
  return points;
}

CdOpResult EjectMedia(ICdDriveSystem& system, const std::string& drive) {
  if (system.DeviceNumber(drive) == 0) return {CdOpStatus::NoDrive, drive + " is not an optical drive"};
  // Stops at the first filesystem that cannot be unmounted: the eject is not asked for, while
  // those unmounted before it stay unmounted.
  for (const std::string& mountPoint : DriveMountPoints(system, drive)) {
    CdOpResult r;
    for (int attempt = 1; attempt <= kUnmountAttempts; ++attempt) {
      r = system.Unmount(drive, mountPoint);
      if (r.status != CdOpStatus::Busy) break;
      // No wait follows the last attempt, so a filesystem that stays busy costs 19 waits of 500
      // ms, 9.5 seconds, for its mount point.
      if (attempt < kUnmountAttempts) system.Wait(kUnmountRetryDelay);
    }
    if (!r.Ok()) return r;
  }
  return system.Eject(drive);
}

CdOpResult LoadMedia(ICdDriveSystem& system, const std::string& drive) {
  if (system.DeviceNumber(drive) == 0) return {CdOpStatus::NoDrive, drive + " is not an optical drive"};
  return system.CloseTray(drive);
}

bool DriveHasMedia(ICdDriveSystem& system, const std::string& drive) {
  return system.DriveStatus(drive) == CDS_DISC_OK && system.ReadsDisc(drive);
}

bool SourceIsOnDrive(ICdDriveSystem& system, const std::string& source, const std::string& drive) {
  if (source.empty() || drive.empty()) return false;
  // The added slash ends the match at a whole name, so /dev/sr1 does not claim /dev/sr10/MPEGAV.
  if (source == drive || source.rfind(drive + "/", 0) == 0) return true;
  const uint64_t device = system.DeviceNumber(drive);
  if (device == 0) return false;
  if (system.DeviceOfPath(source) == device) return true;
  // The file may be gone with its disc; its name still says where it was.
  for (const std::string& point : DriveMountPoints(system, drive)) {
    if (point != "/" && source.rfind(point + "/", 0) == 0) return true;
  }
  return false;
}

// ------------------------------------------------------------ the machine

std::vector<std::string> CSystemCdDrives::ListDrives() {
  QuietCdio();
  std::vector<std::string> drives;
  char** list = cdio_get_devices(DRIVER_DEVICE);
  if (list == nullptr) return drives;
  for (char** p = list; *p != nullptr; ++p) {
    if (IsOpticalDrive(*p)) drives.emplace_back(*p);
  }
  cdio_free_device_list(list);
  return drives;
}

int CSystemCdDrives::DriveStatus(const std::string& drive) { return ReadCdDriveStatus(drive); }

bool CSystemCdDrives::ReadsDisc(const std::string& drive) {
  QuietCdio();
  CdIo_t* cdio = cdio_open(drive.c_str(), DRIVER_DEVICE);
  if (cdio == nullptr) return false;
  iso9660_pvd_t pvd;
  // Only a disc with an ISO 9660 primary volume descriptor passes, so a plain audio CD does not
  // count as readable.
  const bool ok = iso9660_fs_read_pvd(cdio, &pvd);
  cdio_destroy(cdio);
  return ok;
}

// A DVD stands for its main title, a Video CD for its largest track.
std::string CSystemCdDrives::FindTrack(const std::string& drive) {
  if (IsDvdSource(drive)) {
    std::vector<DvdTitleInfo> titles;
    std::string error;
    if (ListDvdTitles(drive, &titles, &error) == DvdListing::Listed) {
      return DvdTitleName(drive, MainDvdTitle(titles).number, 1);
    }
  }
  return FindVideoCdTrack(drive);
}

uint64_t CSystemCdDrives::DeviceNumber(const std::string& drive) {
  struct stat st {};
  // st_rdev is the device a node stands for, where st_dev would be the filesystem holding the node
  // itself. Anything but a block device gives 0.
  if (stat(drive.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return 0;
  return st.st_rdev;
}

uint64_t CSystemCdDrives::DeviceOfPath(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

std::string CSystemCdDrives::MountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  // Copies until the end of the stream, as files in /proc report a size of 0. If the file did not
  // open, the text stays empty and no mount points are found.
  text << in.rdbuf();
  return text.str();
}

CdOpResult CSystemCdDrives::Unmount(const std::string& drive, const std::string& mountPoint) {
  if (umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0) return {};
  return FromErrno(errno, "unmount " + mountPoint);
}

CdOpResult CSystemCdDrives::Eject(const std::string& drive) {
  QuietCdio();
  errno = 0;
  return FromCdio(cdio_eject_media_drive(drive.c_str()), "eject " + drive);
}

CdOpResult CSystemCdDrives::CloseTray(const std::string& drive) {
  QuietCdio();
  errno = 0;
  driver_id_t driver = DRIVER_DEVICE;
  return FromCdio(cdio_close_tray(drive.c_str(), &driver), "close the tray of " + drive);
}

void CSystemCdDrives::Wait(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

CdMediaEvent ClassifyCdUevent(const char* action, const char* (*property)(void* event, const char* name),
                              void* event) {
  // A property the event lacks counts as not equal, so a test on it is false.
  auto is = [&](const char* name, const char* value) {
    const char* v = property(event, name);
    return v != nullptr && std::strcmp(v, value) == 0;
  };
  if (action == nullptr || !is("ID_CDROM", "1")) return CdMediaEvent::None;
  if (std::strcmp(action, "remove") == 0) return CdMediaEvent::Removed;  // the drive itself went away
  if (std::strcmp(action, "change") != 0) return CdMediaEvent::None;
  // Tested before the media property, because the disc may still be in the drive when its ejection
  // is requested.
  if (is("DISK_EJECT_REQUEST", "1")) return CdMediaEvent::Removed;
  if (!is("DISK_MEDIA_CHANGE", "1")) return CdMediaEvent::None;
  return is("ID_CDROM_MEDIA", "1") ? CdMediaEvent::Inserted : CdMediaEvent::Removed;
}
