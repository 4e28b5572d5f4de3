// A stand-in for the system calls behind the drive operations: drives,
// discs and mounts as the test sets them up, and a record of every request
// (unmount, eject, tray closing, waits) in the order it came.
#pragma once

#include <linux/cdrom.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drives/CdDrives.h"

class FakeCdDrives : public ICdDriveSystem {
 public:
  struct Drive {
    Drive(std::string node_, uint64_t device_ = 0) : node(std::move(node_)), device(device_) {}
    std::string node;
    uint64_t device = 0;
    int status = CDS_DISC_OK;
    bool readable = true;
    std::string track;  // what FindTrack gives, empty for none
  };

  std::vector<Drive> drives;
  std::string mountInfo;
  std::map<std::string, uint64_t> pathDevices;  // st_dev of existing files
  // How often a mount point answers "busy" before it unmounts (-1: always).
  std::map<std::string, int> busyAnswers;
  std::map<std::string, CdOpResult> unmountResults;  // other answers
  CdOpResult ejectResult;
  CdOpResult closeResult;
  // While held, FindTrack waits (at most 10 s) until ReleaseFind(), as a
  // drive spinning up does; findWaitedOut tells that nobody released it.
  bool holdFind = false;
  bool findWaitedOut = false;
  void ReleaseFind() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdFind = false;
    findGate_.notify_all();
  }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int CountCalls(const std::string& prefix) const {
    int n = 0;
    // Position 0 as the last start lets rfind match at the front only. With "unmount /a", "eject
    // /b" and "unmount /c" logged, the prefix "unmount" counts 2.
    for (const std::string& c : Calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<std::string> ListDrives() override {
    std::vector<std::string> nodes;
    for (const Drive& d : drives) nodes.push_back(d.node);
    return nodes;
  }
  int DriveStatus(const std::string& drive) override {
    const Drive* d = Find(drive);
    return d ? d->status : -ENOENT;
  }
  bool ReadsDisc(const std::string& drive) override {
    const Drive* d = Find(drive);
    return d && d->readable;
  }
  std::string FindTrack(const std::string& drive) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!findGate_.wait_for(lock, std::chrono::seconds(10), [this] { return !holdFind; })) findWaitedOut = true;
    }
    const Drive* d = Find(drive);
    Record("find " + drive);
    return d ? d->track : std::string();
  }
  uint64_t DeviceNumber(const std::string& drive) override {
    const Drive* d = Find(drive);
    return d ? d->device : 0;
  }
  uint64_t DeviceOfPath(const std::string& path) override {
    auto it = pathDevices.find(path);
    return it == pathDevices.end() ? 0 : it->second;
  }
  std::string MountInfo() override { return mountInfo; }
  CdOpResult Unmount(const std::string& drive, const std::string& mountPoint) override {
    Record("unmount " + mountPoint);
    std::lock_guard<std::mutex> lock(mutex_);
    auto busy = busyAnswers.find(mountPoint);
    if (busy != busyAnswers.end() && busy->second != 0) {
      if (busy->second > 0) --busy->second;
      return {CdOpStatus::Busy, "target is busy"};
    }
    auto other = unmountResults.find(mountPoint);
    return other == unmountResults.end() ? CdOpResult{} : other->second;
  }
  CdOpResult Eject(const std::string& drive) override {
    Record("eject " + drive);
    return ejectResult;
  }
  CdOpResult CloseTray(const std::string& drive) override {
    Record("close " + drive);
    return closeResult;
  }
  void Wait(std::chrono::milliseconds time) override { Record("wait " + std::to_string(time.count())); }

 private:
  // The pointer goes into drives, so it holds only until that vector changes.
  const Drive* Find(const std::string& node) const {
    for (const Drive& d : drives) {
      if (d.node == node) return &d;
    }
    return nullptr;
  }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }

  mutable std::mutex mutex_;
  std::condition_variable findGate_;
  std::vector<std::string> calls_;
};
