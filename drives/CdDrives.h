// Optical drives on Linux: the drive list, opening and closing the tray, the
// test for a readable disc, and which drive a source lives on.
//
// Ejecting a disc that the desktop has mounted means unmounting each of its
// filesystems first (through udisks2, which needs no root), retrying while
// the filesystem is busy, and then asking for the eject. The calls that reach
// the system sit behind ICdDriveSystem, so the sequence can be exercised
// without a drive; CSystemCdDrives is the machine's own (ioctl, libcdio,
// /proc/self/mountinfo), and the desktop program adds udisks2 over D-Bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class CdOpStatus { Done, Busy, NoPermission, NoDrive, NoMedium, Failed };

struct CdOpResult {
  CdOpStatus status = CdOpStatus::Done;
  std::string reason;  // the system's words, for the user

  bool Ok() const { return status == CdOpStatus::Done; }
};

// One filesystem of /proc/self/mountinfo (proc(5)).
struct MountEntry {
  uint64_t device = 0;  // makedev(major, minor) of the mounted device
  std::string mountPoint;
};

// The entries of a mountinfo text, octal escapes (\040 for a blank) undone.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

class ICdDriveSystem {
 public:
  virtual ~ICdDriveSystem();

  // Device nodes of the optical drives.
  virtual std::vector<std::string> ListDrives() = 0;
  // CDROM_DRIVE_STATUS: CDS_NO_DISC, CDS_TRAY_OPEN, CDS_DRIVE_NOT_READY,
  // CDS_DISC_OK, ..., or a negative errno when the drive cannot be asked.
  virtual int DriveStatus(const std::string& drive) = 0;
  // True when the disc's filesystem can be read (its volume descriptor).
  virtual bool ReadsDisc(const std::string& drive) = 0;
  // The main title of a DVD in the drive, else its largest Video CD track,
  // or empty.
  virtual std::string FindTrack(const std::string& drive) = 0;
  // The drive's device number (st_rdev), 0 when it has none.
  virtual uint64_t DeviceNumber(const std::string& drive) = 0;
  // The device number of the filesystem a path lives on (st_dev), 0 when
  // the path cannot be looked up.
  virtual uint64_t DeviceOfPath(const std::string& path) = 0;
  // The text of /proc/self/mountinfo.
  virtual std::string MountInfo() = 0;
  virtual CdOpResult Unmount(const std::string& drive, const std::string& mountPoint) = 0;
  virtual CdOpResult Eject(const std::string& drive) = 0;
  virtual CdOpResult CloseTray(const std::string& drive) = 0;
  virtual void Wait(std::chrono::milliseconds time) = 0;
};

// The machine's drives: libcdio's device list, the CD-ROM ioctls, umount2
// (which needs root) and libcdio's eject and tray closing.
class CSystemCdDrives : public ICdDriveSystem {
 public:
  std::vector<std::string> ListDrives() override;
  int DriveStatus(const std::string& drive) override;
  bool ReadsDisc(const std::string& drive) override;
  std::string FindTrack(const std::string& drive) override;
  uint64_t DeviceNumber(const std::string& drive) override;
  uint64_t DeviceOfPath(const std::string& path) override;
  std::string MountInfo() override;
  CdOpResult Unmount(const std::string& drive, const std::string& mountPoint) override;
  CdOpResult Eject(const std::string& drive) override;
  CdOpResult CloseTray(const std::string& drive) override;
  void Wait(std::chrono::milliseconds time) override;
};

// How often, and how far apart, a busy unmount is tried (about 10 seconds in
// all, as long as a program needs to let go of a file it was reading).
constexpr int kUnmountAttempts = 20;
constexpr std::chrono::milliseconds kUnmountRetryDelay{500};

// The drives in a stable order: each device once (links such as /dev/cdrom
// folded onto their target), sr2 before sr10.
std::vector<std::string> ListCdDrives(ICdDriveSystem& system);

// Unmounts every filesystem of the disc (a busy one tried kUnmountAttempts
// times, kUnmountRetryDelay apart), then opens the tray. Blocks for up to
// about 10 seconds: call it off the user-interface thread.
CdOpResult EjectMedia(ICdDriveSystem& system, const std::string& drive);

// Closes the tray.
CdOpResult LoadMedia(ICdDriveSystem& system, const std::string& drive);

// True when the drive reports a disc and its filesystem can be read; never
// waits on an empty drive.
bool DriveHasMedia(ICdDriveSystem& system, const std::string& drive);

// The mount points of the drive's filesystems.
std::vector<std::string> DriveMountPoints(ICdDriveSystem& system, const std::string& drive);

// True when the source is on the drive: the drive itself or a file on its
// disc (drive + "/MPEGAV/..."), or a file of a filesystem mounted from it.
bool SourceIsOnDrive(ICdDriveSystem& system, const std::string& source, const std::string& drive);

// What a udev event of the block subsystem says about an optical drive's
// disc. udev's cdrom_id marks a drive with ID_CDROM=1 and, on the "change"
// event of a media change (DISK_MEDIA_CHANGE=1) or an eject request
// (DISK_EJECT_REQUEST=1), sets ID_CDROM_MEDIA=1 while a disc is in.
enum class CdMediaEvent { None, Inserted, Removed };

// property gives a property's value, or null when the event has none.
CdMediaEvent ClassifyCdUevent(const char* action, const char* (*property)(void* event, const char* name),
                              void* event);
