// The window's words for what the core reports as codes: the system's error
// numbers, the reasons a file cannot be opened, why a conversion ended
// before its range, and the report after a conversion. Every text goes
// through tr(), so that the English window says it in English and the
// Chinese one carries no English fragment.
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "app/CMainDlg.h"
#include "decoder/input/MpegTypes.h"
#include "platform/PrivateProfile.h"
#include "platform/ShutDown.h"
#include "platform/UserPrompts.h"
#include "ui_CMainDlg.h"

namespace {

// Error numbers whose words the window has; others are told by number.
constexpr int kKnownErrors[] = {ENOSPC, EDQUOT, EACCES, EPERM,  EROFS,  EISDIR, ENOTDIR, ENOENT,
                                EEXIST, ENAMETOOLONG, EIO,  EMFILE, ENFILE, ENOMEM, EINVAL, EBUSY};

}  // namespace

QString CMainDlg::SystemErrorText(int error) {
  switch (error) {
    case ENOSPC: return tr("磁盘已满");
    case EDQUOT: return tr("磁盘配额已用完");
    case EACCES:
    case EPERM: return tr("没有权限");
    case EROFS: return tr("只读的文件系统");
    case EISDIR: return tr("同名的是一个目录");
    case ENOTDIR: return tr("路径中有一项不是目录");
    case ENOENT: return tr("文件或目录不存在");
    case EEXIST: return tr("文件已存在");
    case ENAMETOOLONG: return tr("文件名太长");
    case EIO: return tr("读写错误");
    case EMFILE:
    case ENFILE: return tr("打开的文件太多");
    case ENOMEM: return tr("内存不足");
    case EINVAL: return tr("无效的参数");
    case EBUSY: return tr("设备正忙");
    default: return tr("系统错误%1").arg(error);
  }
}

QString CMainDlg::ReasonText(const std::string& why) {
  // The core's reasons read "what: the system's text" (strerror); the
  // system's text is worded here from its number.
  const QString text = QString::fromLocal8Bit(why.c_str());
  // The settings file's own reasons.
  const std::pair<QString, QString> own[] = {
      {QString::fromLatin1(kProfileHoldsNul), tr("文件中有NUL字节，不是文本文件")},
      {QStringLiteral("not a regular file"), tr("不是普通文件")},
      {QStringLiteral("too large for a settings file (over 1 MB)"), tr("文件太大（超过1 MB），不是参数文件")},
  };
  for (const auto& [english, words] : own) {
    if (text.endsWith(QStringLiteral(": ") + english)) return tr("%1：%2").arg(text.left(text.size() - english.size() - 2), words);
  }
  for (const int error : kKnownErrors) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    if (text == system) return SystemErrorText(error);
    if (text.endsWith(QStringLiteral(": ") + system))
      return tr("%1：%2").arg(text.left(text.size() - system.size() - 2), SystemErrorText(error));
  }
  return text;
}

QString CMainDlg::WriteFailureText(const std::string& why) { return ReasonText(why); }

QString CMainDlg::UnusableFileText(const QString& path, int32_t code) {
  // A read that failed on the way (a disc taken out, a bad sector) is told
  // as it is, whatever the name now finds; a DVD title's name is no file.
  if (code == MPEG_E_READ) return tr("读取文件%1时出错。").arg(path);
  const QFileInfo info(path);
  if (!info.exists()) return tr("找不到文件%1。").arg(path);
  if (info.isDir()) return tr("%1是一个目录，不是视频文件。").arg(path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tr("无法读取文件%1：%2。").arg(path, SystemErrorText(errno));
  unsigned char first = 0;
  const ssize_t got = ::read(fd, &first, 1);
  ::close(fd);
  if (got == 0) return tr("文件%1是空的。").arg(path);
  switch (code) {
    case MPEG_E_UNSUPPORTED:
      if (first == 0x47)
        return tr("%1是MPEG传输流，本程序不支持。请使用MPEG-1或MPEG-2节目流、系统流或视频基本流。").arg(path);
      return tr("%1使用了本程序不支持的编码方式。").arg(path);
    case MPEG_E_FILE: return tr("读取文件%1时出错。").arg(path);
    case MPEG_E_MEMORY: return tr("内存不足，无法打开%1。").arg(path);
    default:
      // Not MPEG video, or no picture in it: the Part's message.
      return tr("抱歉，在您所选的文件中找不到任何可显示的画面。");
  }
}

QString CMainDlg::EndCauseText(const JobSummary& s) {
  switch (s.endCauseCode) {
    case JobSummary::EndCause::Damaged: return tr("视频在此处损坏，无法继续解码");
    case JobSummary::EndCause::TimeCodes: return tr("视频的时间码在此处中断，无法计算画面");
    case JobSummary::EndCause::ReadError: return tr("视频在此处无法读取（读取错误，光盘可能已取出）");
    case JobSummary::EndCause::SizeChange:
      return tr("画面尺寸在此处变为%1×%2，无法解码新的尺寸").arg(s.changedWidth).arg(s.changedHeight);
    case JobSummary::EndCause::StreamEnds:
    case JobSummary::EndCause::None:
      break;
  }
  return tr("视频在此处结束");
}

// What the conversion wrote, and on a failure what it did not write and
// that it stopped. The computer is powered off after a conversion that
// wrote every picture of its range, damaged pictures included; never after
// a stop, an early end or a lost picture, and the user is told why not.
QStringList CMainDlg::ConversionReport(const JobSummary& s, int32_t start, int32_t end, int32_t saveType,
                                       int32_t everyN, bool* failedOut) {
  QStringList lines;
  bool failed = false;
  if (s.filesFailed > 0) {
    failed = true;
    const QString reason = s.firstFailureError != 0
                               ? tr("%1：%2").arg(QFile::decodeName(QByteArray::fromStdString(s.firstFailureFile)),
                                                 SystemErrorText(s.firstFailureError))
                               : ReasonText(s.firstFailure);
    if (s.writesAbandoned) {
      // Every picture after the failure would have failed the same way:
      // the count of those not written is that of the range less those
      // written (known for every n-th frame; at least those that failed
      // for intra pictures only).
      int32_t due = 0;
      if (saveType == 1) {
        const int32_t n = std::max(1, everyN);
        due = end >= start ? (end - start) / n + 1 : 0;
      }
      const int32_t notWritten = std::max(s.filesFailed, due - s.filesWritten);
      lines << (saveType == 1 ? tr("有%1幅图像未能保存，转换已停止。").arg(notWritten)
                              : tr("至少有%1幅图像未能保存，转换已停止。").arg(notWritten));
    } else {
      lines << tr("有%1幅图像未能保存。").arg(s.filesFailed);
    }
    lines << tr("第一个原因：%1").arg(reason);
  }
  if (s.endedEarly && !s.stopped) {
    failed = true;
    const QString where = s.framesShown > 0 ? tr("第%1帧之后").arg(s.lastIndex) : tr("第%1帧之前").arg(start);
    lines << tr("转换未能完成：在第%1–%2帧的范围中，%3%4。").arg(start).arg(end).arg(where, EndCauseText(s));
  }
  if (s.filesWritten > 0) {
    lines << (s.stopped ? tr("转换已停止：已保存第%1–%2帧中的%3幅图像。")
                        : tr("已保存第%1–%2帧，共%3幅图像。"))
                 .arg(start)
                 .arg(s.stopped || failed ? s.lastIndex : end)
                 .arg(s.filesWritten);
  } else if (!failed) {
    lines << (s.stopped ? tr("转换已停止，没有保存图像。") : tr("没有保存图像。"));
  }
  if (s.damagedPictures > 0) lines << tr("其中%1幅图像的视频数据有损坏。").arg(s.damagedPictures);
  if (failedOut != nullptr) *failedOut = failed;
  return lines;
}

void CMainDlg::ReportConversion(const WalkEnd& result) {
  const JobSummary& s = LastConversion();
  if (result.Failed() && s.framesShown == 0 && !QFileInfo::exists(m_strOpenFile)) {
    UserPrompts().Warning(this, tr("源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载），转换未能进行。").arg(m_strOpenFile));
    return;
  }
  bool failed = false;
  QStringList lines = ConversionReport(s, m_nStartFrame, m_nEndFrame, m_nSaveType,
                                       GetSpinPos(ui->everyNSpin, 1), &failed);

  const bool complete =
      !result.Failed() && !s.stopped && !s.endedEarly && s.filesFailed == 0 && s.lastIndex >= m_nEndFrame;
  if (m_bShutdown && !complete) lines << tr("转换没有完整结束，因此没有关机。");
  const QString text = lines.join(QLatin1Char('\n'));
  if (m_bShutdown && complete) {
    // No box first: nobody may be there to close it.
    if (!m_shutDown) m_shutDown = CreateSystemShutDown();
    QString reason;
    if (!m_shutDown->PowerOff(&reason)) UserPrompts().Warning(this, text + QLatin1Char('\n') + tr("无法关机：%1").arg(reason));
    return;
  }
  if (failed) {
    UserPrompts().Warning(this, text);
  } else {
    UserPrompts().Message(this, text);
  }
}
