// The bits of one slice, copied out of the layer's reader: from after the
// slice start code up to the next start code prefix (ISO/IEC 13818-2 5.3),
// followed by zero bytes. Codes at the very end of a file that lacks a
// sequence end code then read as they would before a start code, and the
// macroblock loop ends on the zero bits like at every other slice end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/input/MpegBitReader.h"

class CSliceBitReader : public CMpegBitReader {
 public:
  CSliceBitReader() = default;
  ~CSliceBitReader() override;

  // Copies the slice data that follows src's read position (which must be
  // byte-aligned) and leaves src on the next start code prefix or at the end
  // of its data. MPEG_OK, or MPEG_E_MEMORY. A read error of src stays in its
  // status.
  MpegResult LoadSlice(CMpegBitReader& src);
  // The bytes LoadSlice would load, padding included, appended to out
  // instead; src moves the same way. MPEG_OK, or MPEG_E_MEMORY with out as
  // it was.
  MpegResult AppendSlice(CMpegBitReader& src, std::vector<uint8_t>& out) const;
  // Loads n bytes that AppendSlice gave. MPEG_OK, or MPEG_E_MEMORY.
  MpegResult LoadBytes(const uint8_t* bytes, size_t n);
  // No data: every read yields 0 with status MPEG_END.
  void Clear();

  // Zero bytes after the slice data.
  static constexpr int32_t kPadding = 8;
  // A slice longer than this is cut there (no coded picture comes near it).
  static constexpr size_t kMaxSliceBytes = 8u << 20;

 protected:
  int32_t FillForward(int32_t writeIndex, int32_t maxBytes) override;
  int32_t FillBackward(int32_t beginIndex, int32_t maxBytes) override;
  int32_t Reposition(int64_t delta, MpegReaderPosition& state) override;

 private:
  static int32_t ScanRun(const uint8_t* p, int32_t n, int& zeros, bool& found, std::vector<uint8_t>& out);
  MpegResult LoadCopy();
  std::vector<uint8_t> data_;
};
