// JPEG files through libjpeg's standard stdio source and our own buffered
// file destination. The image's rows run bottom-up in B, G, R order; libjpeg's
// scan lines run top-down, in R, G, B order when reading (one line per call
// into one reused row buffer) and in the image's own order when writing.
//
// libjpeg reports a fatal error through error_exit, which must not return.
// Ours stores the message and longjmps back to the guarded call, whose caller
// then returns the failure: nothing unwinds through libjpeg's C frames, and
// the longjmp skips only libjpeg's frames and a body that keeps no objects
// with destructors.
#include "image/JpegFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "image/RegularFile.h"
#include "image/ReplacingFile.h"

// The writer hands over B, G, R rows, a libjpeg-turbo colour space.
#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's colour space extensions (JCS_EXT_BGR) are needed"
#endif

namespace {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int32_t code = 0;
  char message[JMSG_LENGTH_MAX] = {};
  bool endOfFile = false;  // the data ended before the picture did
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  err->code = err->pub.msg_code;
  (*err->pub.format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are formatted and dropped: nothing is shown.
void OutputMessage(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
}

// A file cut off inside the picture data is only a warning to libjpeg, which
// then fills the rest grey; a caller must not take that for the picture.
void EmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0) {
    ++err->pub.num_warnings;
    if (err->pub.msg_code == JWRN_JPEG_EOF) err->endOfFile = true;
  }
}

jpeg_error_mgr* InitErrorManager(JpegErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  err->pub.emit_message = EmitMessage;
  return &err->pub;
}

// Runs body; false when a fatal libjpeg error left it. Nothing local to this
// function changes between setjmp and longjmp.
template <class Body>
bool Guarded(JpegErrorManager* err, Body& body) {
  if (setjmp(err->jump)) return false;
  body();
  return true;
}

std::atomic<bool (*)()> g_readInterrupt{nullptr};

// A progressive file is read scan by scan into the coefficients before the
// first line comes out, and nothing in the format bounds the number of
// scans: a file that repeats its last scan thousands of times takes minutes.
// libjpeg's progress monitor, called as the scans come in, caps them and
// asks between two scans whether the reading is to stop.
struct ScanMonitor {
  jpeg_progress_mgr pub;
  int lastScan = 0;
};

[[noreturn]] void Abandon(j_common_ptr cinfo, const char* why) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "%s", why);
  err->code = -1;
  std::longjmp(err->jump, 1);
}

void MonitorScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* monitor = reinterpret_cast<ScanMonitor*>(cinfo->progress);
  if (d->input_scan_number == monitor->lastScan) return;
  monitor->lastScan = d->input_scan_number;
  if (d->input_scan_number > kMaxJpegScans) Abandon(cinfo, "the picture has too many scans");
  bool (*interrupted)() = g_readInterrupt.load();
  if (interrupted != nullptr && interrupted()) Abandon(cinfo, "the reading was stopped");
}

// Adobe's CMYK files (and libjpeg's YCCK output) hold inverted inks, 255
// meaning no ink; without the Adobe marker the values are taken as plain inks.
inline uint8_t InkToRgb(uint32_t value, uint32_t black, bool inverted) {
  if (!inverted) {
    value = 255 - value;
    black = 255 - black;
  }
  return static_cast<uint8_t>((value * black + 127) / 255);
}

// libjpeg's output into a file through a large buffer: a picture goes out
// in one or a few writes instead of one per 4 KB, as the standard stdio
// destination does (128 KB hold an SD or HD frame at quality 90; every
// writer thread keeps one, so it stays modest). Write errors end the compression the way they do there,
// with JERR_FILE_WRITE. Each thread keeps its buffer for the next picture.
constexpr size_t kOutputBufferBytes = size_t{128} << 10;

struct FileDestination {
  jpeg_destination_mgr pub;
  CReplacingFile* file = nullptr;
  JOCTET* buffer = nullptr;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
  // libjpeg calls this with the whole buffer full.
  if (!dest->file->Write(dest->buffer, kOutputBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
  const size_t bytes = kOutputBufferBytes - dest->pub.free_in_buffer;
  if (bytes > 0 && !dest->file->Write(dest->buffer, bytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

void SetJpegReadInterrupt(bool (*interrupted)()) { g_readInterrupt.store(interrupted); }

bool ReadJpegSize(const std::string& path, int32_t* width, int32_t* height) {
  FILE* file = OpenRegularStream(path);
  if (file == nullptr) return false;
  JpegErrorManager err;
  jpeg_decompress_struct cinfo;
  cinfo.err = InitErrorManager(&err);
  bool created = false;
  bool ok = false;
  auto body = [&] {
    jpeg_create_decompress(&cinfo);
    created = true;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    *width = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_width, 1u << 30));
    *height = static_cast<int32_t>(std::min<JDIMENSION>(cinfo.image_height, 1u << 30));
    ok = true;
  };
  Guarded(&err, body);
  if (created) jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return ok;
}

bool ReadJpegFile(const std::string& path, CDibImage& image) {
  FILE* file = OpenRegularStream(path);
  if (file == nullptr) return false;

  JpegErrorManager err;
  jpeg_decompress_struct cinfo;
  cinfo.err = InitErrorManager(&err);
  ScanMonitor monitor;
  monitor.pub.progress_monitor = MonitorScans;
  std::vector<uint8_t> row;
  bool created = false;
  bool replaced = false;
  bool ok = false;

  auto body = [&] {
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.progress = &monitor.pub;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    int components;
    switch (cinfo.out_color_space) {
      case JCS_GRAYSCALE: components = 1; break;
      case JCS_RGB: components = 3; break;
      case JCS_CMYK: components = 4; break;  // also YCCK files, converted by libjpeg
      default: return;
    }
    const uint32_t width = cinfo.image_width;
    const uint32_t height = cinfo.image_height;
    if (width > static_cast<uint32_t>(dib::kMaxSide) || height > static_cast<uint32_t>(dib::kMaxSide) ||
        static_cast<int64_t>(width) * height > dib::kMaxPixels) {
      return;
    }
    replaced = true;
    if (!image.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 24)) return;
    try {
      row.assign(static_cast<size_t>(width) * components, 0);
    } catch (const std::bad_alloc&) {
      return;
    }
    jpeg_start_decompress(&cinfo);
    // The row buffer holds exactly one line of the colour space chosen above.
    if (cinfo.output_width != width || cinfo.output_height != height ||
        cinfo.output_components != components) {
      return;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < height) {
      uint8_t* out = image.RowFromTop(static_cast<int32_t>(cinfo.output_scanline));
      JSAMPROW lines[1] = {row.data()};
      if (jpeg_read_scanlines(&cinfo, lines, 1) != 1) return;
      const uint8_t* in = row.data();
      switch (components) {
        case 1:
          for (uint32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
          break;
        case 3:
          for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
          break;
        case 4:
          for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = InkToRgb(in[2], in[3], inverted);
            out[1] = InkToRgb(in[1], in[3], inverted);
            out[2] = InkToRgb(in[0], in[3], inverted);
          }
          break;
      }
    }
    jpeg_finish_decompress(&cinfo);
    ok = !err.endOfFile;
  };
  Guarded(&err, body);

  if (created) jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  // A picture that failed half way must not pass for a picture.
  if (!ok && replaced) image.Clear();
  return ok;
}

namespace {

PictureWriteResult EncoderFailure(const JpegErrorManager& err, int systemError) {
  PictureWriteResult r;
  r.status = PictureWriteResult::Status::EncoderError;
  r.systemError = systemError;
  r.encoderCode = err.code;
  r.message = err.message;
  return r;
}

}  // namespace

PictureWriteResult WriteJpegFile(const std::string& path, const CDibImage& image, int quality,
                                 JpegEncoding encoding, const std::string* comment, UnnamedFile* unnamed) {
  if (image.IsEmpty() || image.GetBitsPerPixel() != 24 || image.Width() <= 0 ||
      image.Height() <= 0) {
    return PictureWriteResult::Refused();
  }
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  // libjpeg-turbo reads the image's own B, G, R rows (JCS_EXT_BGR), top row
  // first through a table of row pointers; it converts them with the same
  // arithmetic as R, G, B rows, so the file is the same as from a copy in
  // R, G, B order.
  std::vector<JSAMPROW> rows;
  thread_local std::vector<JOCTET> outputBuffer;
  try {
    rows.resize(static_cast<size_t>(height));
    if (outputBuffer.size() != kOutputBufferBytes) outputBuffer.resize(kOutputBufferBytes);
  } catch (const std::bad_alloc&) {
    return PictureWriteResult::System(ENOMEM);
  }
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(image.RowFromTop(y));

  JpegErrorManager err;
  jpeg_compress_struct cinfo;
  cinfo.err = InitErrorManager(&err);
  auto create = [&] { jpeg_create_compress(&cinfo); };
  if (!Guarded(&err, create)) return EncoderFailure(err, 0);

  CReplacingFile file;
  if (!file.Open(path)) {
    jpeg_destroy_compress(&cinfo);
    return PictureWriteResult::System(file.Error());
  }

  // The buffer above is the only one, written straight to the file.
  FileDestination dest;
  dest.file = &file;
  dest.buffer = outputBuffer.data();
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  cinfo.dest = &dest.pub;

  auto body = [&] {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    const bool fast = encoding == JpegEncoding::Fast;
    // Optimised Huffman tables keep every coefficient of the picture for a
    // second pass: 2 bytes each, 3 bytes per pixel at 4:2:0. Past
    // kMaxOptimizedPixels the standard's example tables are used in one
    // pass, so that a huge picture costs its own memory only.
    const bool huge = static_cast<int64_t>(width) * height > kMaxOptimizedPixels;
    cinfo.optimize_coding = fast || huge ? FALSE : TRUE;
    cinfo.dct_method = fast ? JDCT_ISLOW : JDCT_FLOAT;
    jpeg_set_quality(&cinfo, quality, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    if (comment != nullptr && !comment->empty()) {
      const size_t length = std::min<size_t>(comment->size(), 65533);
      jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment->data()),
                        static_cast<unsigned int>(length));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
      const JDIMENSION next = cinfo.next_scanline;
      jpeg_write_scanlines(&cinfo, rows.data() + next, cinfo.image_height - next);
    }
    jpeg_finish_compress(&cinfo);
  };
  const bool written = Guarded(&err, body);
  jpeg_destroy_compress(&cinfo);
  if (!written) {
    // The name keeps what it held; the partial file goes.
    const PictureWriteResult failure = EncoderFailure(err, file.Error());
    file.Discard();
    return failure;
  }
  if (!CommitOrHandOver(file, unnamed)) {
    const int error = file.Error();
    file.Discard();
    return PictureWriteResult::System(error);
  }
  return {};
}
