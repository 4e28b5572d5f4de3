// framvesta-cd-check: a manual check of a real optical drive through the
// same calls the window makes (udisks2 over D-Bus, with the system calls
// behind it): the drive list, the disc test, the Video CD track, eject,
// tray closing, and opening the track once the disc is back. Run by
// scripts/check-cd-drive.sh; never part of the test suites.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "drives/CdDriveControlQt.h"
#include "drives/CdDrives.h"
#include "extract/FrameSource.h"
#include "drives/VideoCd.h"

namespace {

const char* StatusName(CdOpStatus s) {
  switch (s) {
    case CdOpStatus::Done: return "done";
    case CdOpStatus::Busy: return "busy";
    case CdOpStatus::NoPermission: return "no permission";
    case CdOpStatus::NoDrive: return "no drive";
    case CdOpStatus::NoMedium: return "no disc";
    case CdOpStatus::Failed: return "failed";
  }
  return "?";
}

bool Report(const char* what, const CdOpResult& r) {
  std::printf("%-12s %s%s%s\n", what, StatusName(r.status), r.reason.empty() ? "" : ": ", r.reason.c_str());
  return r.Ok();
}

void ShowDisc(ICdDriveSystem& system, const std::string& drive) {
  const bool media = DriveHasMedia(system, drive);
  std::printf("%-12s %s (drive status %d)\n", "disc", media ? "readable" : "none", system.DriveStatus(drive));
  if (!media) return;
  const std::string track = FindVideoCdTrack(drive);
  std::printf("%-12s %s\n", "track", track.empty() ? "(no Video CD)" : track.c_str());
  if (track.empty()) return;
  double rate = 0;
  const int32_t last = GetStreamInfo(track, &rate);
  std::printf("%-12s %d frames at %.2f frames/s\n", "opened", last + 1, rate);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  InstallVideoCdSources();
  std::shared_ptr<ICdDriveSystem> system = CdDriveSystem();
  const std::vector<std::string> drives = ListCdDrives(*system);
  std::printf("drives:");
  for (const std::string& d : drives) std::printf(" %s", d.c_str());
  std::printf("%s\n", drives.empty() ? " none" : "");
  const std::string drive = argc > 1 ? argv[1] : drives.empty() ? std::string() : drives.front();
  if (drive.empty()) return 1;
  std::printf("drive        %s\n", drive.c_str());
  for (const std::string& m : DriveMountPoints(*system, drive)) std::printf("%-12s %s\n", "mounted at", m.c_str());
  ShowDisc(*system, drive);

  bool ok = Report("eject", EjectMedia(*system, drive));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ok = Report("close tray", LoadMedia(*system, drive)) && ok;
  // A drive takes a few seconds to spin up and read the disc again.
  for (int i = 0; i < 30 && !DriveHasMedia(*system, drive); ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
  ShowDisc(*system, drive);
  return ok ? 0 : 1;
}
