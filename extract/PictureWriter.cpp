// The conversion's picture writer: one picture converted, smoothed and
// written on the caller's thread.
#include "extract/PictureWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "image/PngFile.h"
#include "image/ReplacingFile.h"

CPictureWriter::CPictureWriter(const JobParameters& params, int32_t width, int32_t height,
                               std::shared_ptr<const CStillRenderer> renderer, const ProtectedFile& input,
                               bool leaveUnnamed)
    : params_(params),
      renderer_(renderer ? std::move(renderer) : std::make_shared<const CStillRenderer>()),
      width_(width), height_(height), input_(input), leaveUnnamed_(leaveUnnamed) {}

// Conversion (with the job's colours and deinterlacing), square pixels,
// smoothing and the file. The images are the call's own: a writer keeps no
// picture's memory between its pictures.
CPictureWriter::Result CPictureWriter::Write(int32_t index, const std::string& file, const uint8_t* const planes[3],
                                             const uint16_t widths[3], const uint16_t heights[3],
                                             const FrameFlags& flags) const {
  Result result;
  result.index = index;
  try {
    result.file = file;
    if (input_.valid) {
      // A picture put under the input's own name would end the input: its
      // bytes live on only while the decoder holds the file open.
      struct stat st;
      if (lstat(file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == input_.device &&
          static_cast<uint64_t>(st.st_ino) == input_.inode) {
        result.why = "this is the video file being read; it is not written over";
        return result;
      }
    }
    if (params_.keepExisting) {
      // Whatever stands under the name stays: a picture written whole by an
      // earlier run (pictures get their names only once complete), or
      // something of the user's, which is never written through either.
      struct stat st;
      if (lstat(file.c_str(), &st) == 0) {
        result.ok = true;
        result.kept = true;
        return result;
      }
    }
    CDibImage image;
    CDibImage scaled;
    std::vector<uint8_t> scratch;
    if (!image.Create(width_, height_, 24)) throw std::bad_alloc();
    renderer_->Render(image, planes, widths, heights, flags, scratch);
    CDibImage* finished = renderer_->Finish(image, scaled);
    if (finished == nullptr) throw std::bad_alloc();
    CDibImage& out = *finished;
    out.Smooth(params_.smoothing);
    // BMP files have no place for text: they stay untagged.
    const bool tagged = params_.tag && params_.naming != nullptr;
    PngText text;
    std::string comment;
    if (tagged && params_.format == PictureFormat::Png) text = params_.naming->Tag(index);
    if (tagged && params_.format == PictureFormat::Jpeg) comment = params_.naming->TagComment(index);
    UnnamedFile unnamed;
    UnnamedFile* leave = leaveUnnamed_ ? &unnamed : nullptr;
    const JpegEncoding encoding = params_.jpegFast ? JpegEncoding::Fast : JpegEncoding::Standard;
    const PictureWriteResult written =
        params_.format == PictureFormat::Png   ? WritePngFile(file, out, tagged ? &text : nullptr, leave)
        : params_.format == PictureFormat::Bmp ? out.SaveBmp(file, leave)
                                               : WriteJpegFile(file, out, params_.jpegQuality, encoding,
                                                               tagged ? &comment : nullptr, leave);
    if (!written) {
      // libjpeg's text for a failed write only guesses at the cause; the
      // system's reason is the one to give.
      result.error = written.systemError;
      result.why = written.systemError != 0 ? SystemErrorText(written.systemError)
                   : !written.message.empty() ? written.message
                                              : "cannot write the file";
      return result;
    }
    result.ok = true;
    result.unnamed = std::move(unnamed);
  } catch (const std::bad_alloc&) {
    result.why = "not enough memory";
  } catch (const std::exception& e) {
    result.why = e.what();
  }
  return result;
}

bool CPictureWriter::ErrorRepeats(int error) {
  switch (error) {
    case EACCES:        // no permission in the folder
    case EPERM:
    case EROFS:         // a read-only file system
    case ENOSPC:        // a full disk
    case EDQUOT:        // a full quota
    case EFBIG:         // the file size limit, met by every picture of this size
    case ENAMETOOLONG:  // the prefix and the number only grow
    case ENOENT:        // the folder went away
    case ENOTDIR:
      return true;
    default:
      return false;
  }
}

void NameAndReportPicture(IJobHost& host, JobSummary& summary, CPictureWriter::Result r) {
  if (r.ok && r.unnamed && !r.unnamed->Commit()) {
    r.ok = false;
    r.error = r.unnamed->Error();
    r.why = SystemErrorText(r.error);
  }
  r.unnamed.reset();
  ReportPicture(host, summary, r);
}

void ReportPicture(IJobHost& host, JobSummary& summary, const CPictureWriter::Result& r) {
  if (r.ok && r.kept) {
    ++summary.filesKept;
    host.PictureKept(r.file, r.index);
    return;
  }
  if (r.ok) {
    ++summary.filesWritten;
    host.PictureWritten(r.file, r.index);
    return;
  }
  ++summary.filesFailed;
  if (summary.firstFailure.empty()) {
    summary.firstFailure = r.file + ": " + r.why;
    summary.firstFailureFile = r.file;
    summary.firstFailureError = r.error;
  }
  // Pictures already in flight when the job gave up fail for the same
  // reason; the host heard it once.
  if (summary.writesAbandoned) return;
  if (CPictureWriter::ErrorRepeats(r.error)) {
    summary.writesAbandoned = true;
    summary.abandonReason = r.why;
    summary.abandonError = r.error;
    host.PicturesCannotBeWritten(r.file, r.index, r.why);
    return;
  }
  host.PictureNotWritten(r.file, r.index, r.why);
}
