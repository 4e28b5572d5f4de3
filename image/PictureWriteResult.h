// What a picture writer (WriteJpegFile, WritePngFile, CDibImage::SaveBmp)
// did: written, or why not, with the system's error number where the system
// refused. The writers report every failure here; none throws or leaves its
// reason in errno.
#pragma once

#include <cstdint>
#include <string>

struct PictureWriteResult {
  enum class Status : uint8_t {
    Written,
    // The image cannot be written in that format (empty, of another depth,
    // a BMP name without .bmp/.dib): nothing was created.
    Refused,
    // The system refused to create, write or name the file (systemError).
    SystemError,
    // The encoder library stopped (message, when it gave one; systemError
    // too when a refused write stopped it).
    EncoderError,
  };

  Status status = Status::Written;
  // The system's error number (ENOSPC, EACCES, ...); 0 when the system did
  // not refuse anything.
  int systemError = 0;
  // The encoder library's message number and text, with EncoderError.
  int32_t encoderCode = 0;
  std::string message;

  bool Ok() const { return status == Status::Written; }
  explicit operator bool() const { return Ok(); }

  static PictureWriteResult Refused() {
    PictureWriteResult r;
    r.status = Status::Refused;
    return r;
  }
  // A refused system call; error 0 (a library that failed without one)
  // counts as the encoder's failure.
  static PictureWriteResult System(int error) {
    PictureWriteResult r;
    r.status = error != 0 ? Status::SystemError : Status::EncoderError;
    r.systemError = error;
    return r;
  }
};
