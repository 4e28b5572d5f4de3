// Video CDs on an optical drive or in a disc image (.cue/.bin, .nrg, .toc):
// finding the MPEG tracks in the disc's ISO 9660 filesystem and reading a
// track as the system stream it carries.
//
// A Video CD keeps its MPEG tracks as files of the MPEGAV folder whose
// sectors are Mode 2 Form 2 (2324 bytes of payload each, the system stream's
// packs laid one per sector). The kernel's iso9660 driver hands out only
// 2048 bytes per sector, so a track is read as raw sectors through libcdio,
// which opens drives and images through one interface.
//
// A file on a disc is named by the disc followed by its path on the disc:
// "disc.cue/MPEGAV/AVSEQ02.DAT", "/dev/sr0/MPEGAV/AVSEQ01.DAT". Such a name
// can never be an ordinary file (the disc is a file or a device, not a
// folder), and it keeps "which drive is the source on" readable from the name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// True for a name with a disc-image extension (.cue, .bin, .nrg, .toc, in
// any case).
bool IsDiscImageName(const std::string& path);

// True when path is a block device that answers the CD-ROM capability
// request (an optical drive).
bool IsOpticalDrive(const std::string& path);

// The drive's CDROM_DRIVE_STATUS (CDS_NO_DISC, CDS_TRAY_OPEN,
// CDS_DRIVE_NOT_READY, CDS_DISC_OK, ...), or a negative errno when the
// drive cannot be asked. Never waits for an empty drive or an open tray.
int ReadCdDriveStatus(const std::string& drive);

// Splits a name into the disc (an optical drive or an existing disc-image
// file) and the path of a file on it ("" for the disc itself). False when
// the name is not on a disc.
bool SplitDiscPath(const std::string& name, std::string* disc, std::string* pathOnDisc);

// One MPEG track file of a Video CD.
struct VideoCdTrack {
  std::string path;  // on the disc, as the disc spells it: "MPEGAV/AVSEQ01.DAT"
  uint64_t size = 0;  // bytes as the directory records it (2048 per sector)
};

enum class VideoCdListing { Listed, DiscUnreadable, NoVideoCd };

// The *.DAT files of the disc's MPEGAV folder, or on a Super Video CD the
// *.MPG files of its MPEG2 folder (folder and pattern matched without
// regard to case), in directory order. Listed (possibly none), or why
// not, with *error set: the disc cannot be read, or it has no such folder.
VideoCdListing ListVideoCdTracks(const std::string& disc, std::vector<VideoCdTrack>* tracks,
                                 std::string* error);

// The full name (disc + "/" + path) of the largest track; equal sizes go to
// the later entry. Empty when the disc holds none.
std::string FindVideoCdTrack(const std::string& disc);

// The full name of the n-th track counted from 1 in name order
// (MPEGAV/AVSEQ01.DAT is the first). Empty, with *error set, when there is
// no such track.
std::string VideoCdTrackName(const std::string& disc, int n, std::string* error);

// Opens a file on a disc as a read-only stream of its payload bytes (2324
// per Form 2 sector, 2048 per Form 1 sector), with seeking. Null, with errno
// set, when the disc or the file cannot be opened.
FILE* OpenVideoCdFile(const std::string& disc, const std::string& pathOnDisc);

// Sets libcdio up once (its driver table, and its messages kept off standard
// error: callers say what failed in their own words). Every libcdio user
// calls it first.
void QuietCdio();

// Lets the decoder open drives, images and files on them by name: a disc
// alone opens its largest track, a DVD (folder, image or drive) its main
// title, a DVD title name its title (discs/DvdVideo.h). Call once at
// start-up.
void InstallVideoCdSources();
