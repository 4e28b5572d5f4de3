// Writing a file so that its name never holds a part of it: the bytes go to
// an unnamed file in the target's folder (O_TMPFILE), or where the file
// system cannot make one, to a temporary name there, and only the complete
// file is put under the name, replacing whatever stood there. A process
// killed half way leaves the old file (or no file) under the name, and with
// O_TMPFILE nothing else. A symbolic link at the name is replaced by the
// file, never written through, and two writers of one name leave one of
// their files whole.
//
// A name that is a device or a FIFO (/dev/null, /dev/full) is written
// directly: there is no file there to replace.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CReplacingFile {
 public:
  CReplacingFile() = default;
  // Discards the file when it was not committed.
  ~CReplacingFile();
  CReplacingFile(const CReplacingFile&) = delete;
  CReplacingFile& operator=(const CReplacingFile&) = delete;
  // Takes over the other's file (the other is left closed).
  CReplacingFile(CReplacingFile&& other) noexcept;

  // Starts the file that is to appear at path. False, with Error() and errno
  // set, when nothing can be written into the folder.
  bool Open(const std::string& path);
  // Writes every byte, going on after short writes and signals. False, with
  // Error() and errno set, on failure; later writes then fail too.
  bool Write(const void* data, size_t size);
  // Puts the complete file under its name. False, with Error() and errno
  // set, when it cannot be put there; the written bytes are discarded then.
  bool Commit();
  // Checks that the file is complete and leaves it open, under no name, for
  // its owner to Commit() in an order of its own (on any thread) or to drop.
  // A file written straight into a device is committed here: there is no
  // name to put it under. False, with Error() and errno set, as Commit().
  bool Finish();
  // Drops what was written; the name keeps what it held.
  void Discard();
  // The system's error number of the first failure; 0 while none.
  int Error() const { return error_; }
  // Open: being written, or finished and waiting for its name.
  bool IsOpen() const { return fd_ >= 0; }

  // Takes the temporary-name way even where O_TMPFILE works (for tests of
  // that way, which file systems without O_TMPFILE and systems without /proc
  // take).
  static void UseNamedTemporaries(bool named);

 private:
  bool Fail(int error);
  bool OpenNamedTemporary();
  // Links the written file to a fresh temporary name in the folder.
  bool LinkTemporary();

  std::string path_;
  std::string name_;   // the last component of path_
  std::string temp_;   // the temporary name, when the file has one
  int fd_ = -1;
  int dirFd_ = -1;
  bool anonymous_ = false;  // an O_TMPFILE file, named only at Commit
  bool direct_ = false;     // written straight into a device or FIFO
  int error_ = 0;
};

// Where a picture writer (WriteJpegFile, WritePngFile, CDibImage::SaveBmp)
// leaves its complete file instead of putting it under its name: with none
// given the writer names it; else the file, Finish()ed, goes here and its
// owner names it (a conversion across decoders names its pictures in frame
// order).
using UnnamedFile = std::unique_ptr<CReplacingFile>;

// Commits file, or, with unnamed given, finishes it and moves it there
// (the writers' last step). False, with errno set, when it fails.
bool CommitOrHandOver(CReplacingFile& file, UnnamedFile* unnamed);

// The system's text for an error number ("No space left on device"), safe on
// any thread.
std::string SystemErrorText(int error);
