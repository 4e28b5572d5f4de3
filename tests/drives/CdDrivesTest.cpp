// The drive operations against a stand-in for the system: unmount before
// eject with its retries, the readable-disc test, which drive a source is
// on, the drive list's order and the mount table.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "tests/support/FakeCdDrives.h"
#include "tests/support/TestPaths.h"

namespace {

// These numbers must agree with the major:minor fields of the mount table in TwoDrives (11:0, 11:1
// and 8:1), since a mount is matched to its drive by device number.
const uint64_t kSr0 = makedev(11, 0);
const uint64_t kSr1 = makedev(11, 1);
const uint64_t kDisk = makedev(8, 1);

// Two drives; the disc in sr0 is mounted twice (the desktop's mount and a
// bind mount), the one in sr1 once, the hard disk at /.
void TwoDrives(FakeCdDrives& fake) {
  // sr0 has to stay first: the readable-disc test changes it through drives[0].
  fake.drives = {{"/dev/sr0", kSr0}, {"/dev/sr1", kSr1}};
  // The third field is the device and the fifth the mount point, where a space is written as the
  // octal escape \040. The two mounts of sr0 have the one of sr1 between them, so a search that
  // stops at the first match or expects neighbours would miss /mnt/cd. Their order here is also
  // the order in which they are unmounted.
  fake.mountInfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 22 11:0 / /media/user/VIDEO\\040CD ro,nosuid shared:50 - iso9660 /dev/sr0 ro\n"
      "91 22 11:1 / /media/user/DATA ro,nosuid shared:51 - iso9660 /dev/sr1 ro\n"
      "92 22 11:0 / /mnt/cd ro shared:50 - iso9660 /dev/sr0 ro\n";
}

TEST(CdDrives, BusyUnmountIsTriedTwentyTimesHalfASecondApartThenGivesUp) {
  FakeCdDrives fake;
  TwoDrives(fake);
  // With -1 the mount point stays busy for as long as it is asked; a positive number is how many
  // busy answers come before success.
  fake.busyAnswers["/media/user/VIDEO CD"] = -1;
  const CdOpResult r = EjectMedia(fake, "/dev/sr0");
  EXPECT_EQ(r.status, CdOpStatus::Busy);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_EQ(fake.CountCalls("unmount /media/user/VIDEO CD"), 20);
  // Waits come only between tries, so 20 tries need 19 of them, 9.5 seconds in all, with none
  // after the last.
  EXPECT_EQ(fake.CountCalls("wait 500"), 19);
  EXPECT_EQ(fake.CountCalls("eject"), 0);
  EXPECT_EQ(fake.CountCalls("unmount /mnt/cd"), 0);  // gave up before the next one
}

// Three busy answers mean four tries and three waits of 500 ms. The second mount point then goes
// at its first try, and the eject comes last, once nothing of the disc is mounted. Comparing the
// whole call list also proves that the filesystem of sr1 is left alone.
TEST(CdDrives, EjectUnmountsEveryFilesystemOfTheDiscThenEjects) {
  FakeCdDrives fake;
  TwoDrives(fake);
  fake.busyAnswers["/media/user/VIDEO CD"] = 3;  // a player lets go after 1.5 s
  const CdOpResult r = EjectMedia(fake, "/dev/sr0");
  EXPECT_TRUE(r.Ok()) << r.reason;
  const std::vector<std::string> expected = {
      "unmount /media/user/VIDEO CD", "wait 500", "unmount /media/user/VIDEO CD", "wait 500",
      "unmount /media/user/VIDEO CD", "wait 500", "unmount /media/user/VIDEO CD", "unmount /mnt/cd",
      "eject /dev/sr0"};
  EXPECT_EQ(fake.Calls(), expected);
}

// Only a busy answer is worth another try; any other failure ends the job at once. That is why the
// first case stops after one of sr0's two mounts and never reaches the eject.
TEST(CdDrives, EjectFailuresAreReportedWithoutRetrying) {
  struct Case {
    const char* name;
    CdOpResult unmount;  // answer of the first unmount
    CdOpResult eject;
    std::string drive;
    CdOpStatus expected;
    int unmounts;
    int ejects;
  };
  const std::vector<Case> cases = {
      {"no permission", {CdOpStatus::NoPermission, "not authorized"}, {}, "/dev/sr0", CdOpStatus::NoPermission, 1, 0},
      {"eject refused", {}, {CdOpStatus::Failed, "no tray"}, "/dev/sr1", CdOpStatus::Failed, 1, 1},
      {"no such drive", {}, {}, "/dev/sr7", CdOpStatus::NoDrive, 0, 0},
  };
  for (const Case& c : cases) {
    FakeCdDrives fake;
    TwoDrives(fake);
    // Both mount points get the same answer, so a case can name either drive. An empty result in
    // the table counts as success, which lets the sr1 case get as far as its eject.
    fake.unmountResults["/media/user/VIDEO CD"] = c.unmount;
    fake.unmountResults["/media/user/DATA"] = c.unmount;
    fake.ejectResult = c.eject;
    const CdOpResult r = EjectMedia(fake, c.drive);
    EXPECT_EQ(r.status, c.expected) << c.name;
    // The unknown drive has no reason in the table, so EjectMedia must supply its own text.
    EXPECT_FALSE(r.reason.empty()) << c.name;
    EXPECT_EQ(fake.CountCalls("unmount"), c.unmounts) << c.name;
    EXPECT_EQ(fake.CountCalls("eject"), c.ejects) << c.name;
    EXPECT_EQ(fake.CountCalls("wait"), 0) << c.name;
  }
}

TEST(CdDrives, LoadMediaClosesTheTrayOfThatDriveOnly) {
  FakeCdDrives fake;
  TwoDrives(fake);
  EXPECT_TRUE(LoadMedia(fake, "/dev/sr1").Ok());
  // The full list shows that closing the tray involves no unmount and does not touch sr0.
  EXPECT_EQ(fake.Calls(), std::vector<std::string>{"close /dev/sr1"});
  EXPECT_EQ(LoadMedia(fake, "/dev/sda").status, CdOpStatus::NoDrive);
}

// Both conditions must hold. The rows with another status keep readable true, so that the status
// alone has to turn them down; a negative status is an error number.
TEST(CdDrives, DriveHasMediaOnlyWithAReadableDisc) {
  struct Case {
    int status;
    bool readable;
    bool expected;
  };
  const std::vector<Case> cases = {
      {CDS_DISC_OK, true, true},       {CDS_DISC_OK, false, false},  // an audio CD or a damaged disc
      {CDS_NO_DISC, true, false},      {CDS_TRAY_OPEN, true, false},
      {CDS_DRIVE_NOT_READY, true, false}, {-EACCES, true, false},
  };
  for (const Case& c : cases) {
    FakeCdDrives fake;
    TwoDrives(fake);
    fake.drives[0].status = c.status;
    fake.drives[0].readable = c.readable;
    EXPECT_EQ(DriveHasMedia(fake, "/dev/sr0"), c.expected) << c.status << " " << c.readable;
  }
  FakeCdDrives fake;
  TwoDrives(fake);
  // A drive that is not in the list simply has no media.
  EXPECT_FALSE(DriveHasMedia(fake, "/dev/sr9"));
}

// A source can belong to a drive in three ways: its path starts with the device path, its file
// lies on the drive's device, or it lies below one of the drive's mount points. The last is what
// decides for gone.mpg, which has no entry in pathDevices. A match must end at a path separator:
// DATA2 is not inside DATA, and sr10 is not sr1.
TEST(CdDrives, SourceIsOnTheDriveItLivesOnAndNoOther) {
  FakeCdDrives fake;
  TwoDrives(fake);
  fake.pathDevices["/media/user/VIDEO CD/MPEGAV/AVSEQ01.DAT"] = kSr0;
  fake.pathDevices["/home/user/film.mpg"] = kDisk;
  fake.pathDevices["/media/user/DATA/clip.mpg"] = kSr1;
  struct Case {
    std::string source;
    bool onSr0, onSr1;
  };
  const std::vector<Case> cases = {
      {"/dev/sr0", true, false},
      {"/dev/sr0/MPEGAV/AVSEQ01.DAT", true, false},
      {"/dev/sr1/MPEGAV/AVSEQ01.DAT", false, true},
      {"/media/user/VIDEO CD/MPEGAV/AVSEQ01.DAT", true, false},  // by its filesystem
      {"/mnt/cd/gone.mpg", true, false},                          // by its mount point
      {"/media/user/DATA/clip.mpg", false, true},
      {"/media/user/DATA2/clip.mpg", false, false},
      {"/home/user/film.mpg", false, false},
      {"/dev/sr10/MPEGAV/AVSEQ01.DAT", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceIsOnDrive(fake, c.source, "/dev/sr0"), c.onSr0) << c.source;
    EXPECT_EQ(SourceIsOnDrive(fake, c.source, "/dev/sr1"), c.onSr1) << c.source;
  }
}

TEST(CdDrives, MountInfoEntriesAndTheirEscapes) {
  FakeCdDrives fake;
  TwoDrives(fake);
  // The malformed last line is skipped without losing the four entries before it.
  const std::vector<MountEntry> entries = ParseMountInfo(fake.mountInfo + "garbage line\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].device, kSr0);
  EXPECT_EQ(entries[1].mountPoint, "/media/user/VIDEO CD");
  EXPECT_EQ(entries[0].device, kDisk);
  EXPECT_EQ(DriveMountPoints(fake, "/dev/sr0"), (std::vector<std::string>{"/media/user/VIDEO CD", "/mnt/cd"}));
}

// The order goes by drive number, since plain text order would put sr10 before sr2. The cdrom link
// resolves to sr0, so the two entries become one under the real name.
TEST(CdDrives, DriveListIsOrderedAndFoldsLinks) {
  ScratchDir dir;
  for (const char* name : {"sr10", "sr2", "sr0"}) std::ofstream(dir.File(name)) << "";
  ASSERT_EQ(symlink(dir.File("sr0").c_str(), dir.File("cdrom").c_str()), 0);
  FakeCdDrives fake;
  fake.drives = {{dir.File("sr10")}, {dir.File("cdrom")}, {dir.File("sr2")}, {dir.File("sr0")}};
  // Listed paths are resolved ones, so the scratch folder must be resolved too in case the way to
  // it contains a link.
  const std::string base = std::filesystem::canonical(dir.Path()).string() + "/";
  EXPECT_EQ(ListCdDrives(fake), (std::vector<std::string>{base + "sr0", base + "sr2", base + "sr10"}));
}

}  // namespace

namespace {

using Properties = std::map<std::string, std::string>;

// Looks a property up as a udev event would, with null for one that is absent. The event is really
// a Properties map, and the returned text belongs to it, so the map must outlive the call.
const char* PropertyOf(void* event, const char* name) {
  const auto* p = static_cast<const Properties*>(event);
  auto it = p->find(name);
  return it == p->end() ? nullptr : it->second.c_str();
}

// Without ID_CDROM nothing counts. A change event needs DISK_MEDIA_CHANGE or DISK_EJECT_REQUEST to
// mean anything; with the former, ID_CDROM_MEDIA decides between inserted and removed. An eject
// request means removed even while the disc is still reported as present.
TEST(CdDrives, UdevEventsOfOpticalDrivesTellInsertAndRemove) {
  struct Case {
    const char* action;
    Properties properties;
    CdMediaEvent expected;
  };
  const std::vector<Case> cases = {
      {"change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}}, CdMediaEvent::Inserted},
      {"change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}}, CdMediaEvent::Removed},
      {"change", {{"ID_CDROM", "1"}, {"DISK_EJECT_REQUEST", "1"}, {"ID_CDROM_MEDIA", "1"}}, CdMediaEvent::Removed},
      {"change", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA", "1"}}, CdMediaEvent::None},  // a property update
      {"remove", {{"ID_CDROM", "1"}}, CdMediaEvent::Removed},
      {"add", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA", "1"}}, CdMediaEvent::None},
      {"change", {{"DISK_MEDIA_CHANGE", "1"}}, CdMediaEvent::None},  // a card reader, a USB stick
      {nullptr, {{"ID_CDROM", "1"}}, CdMediaEvent::None},
  };
  for (const Case& c : cases) {
    // A copy that is not const is needed, as the event is passed on as a plain void pointer.
    Properties p = c.properties;
    EXPECT_EQ(ClassifyCdUevent(c.action, &PropertyOf, &p), c.expected)
        << (c.action ? c.action : "(none)") << " " << p.size();
  }
}

}  // namespace
