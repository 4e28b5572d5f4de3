// The main window's DVD side: a DVD chosen as the source (its VIDEO_TS
// folder, the folder holding it, its VIDEO_TS.IFO, an image, a drive)
// stands for one of its titles, the main one at first; a title chooser
// beside the source file lists the titles with their playing times while a
// DVD is the source.
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/CMainDlg.h"
#include "discs/DvdVideo.h"
#include "platform/UserPrompts.h"
#include "ui_CMainDlg.h"

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString Clock(double seconds) {
  const qint64 s = static_cast<qint64>(seconds + 0.5);
  return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

// A drive spinning up, or an image on a slow share, takes seconds to give
// its title table: that is read on a worker thread while the window keeps
// drawing (its input held back, so nothing else starts meanwhile), with a
// busy indicator once half a second has passed.
void CMainDlg::ReadDiscOffThread(const std::function<void()>& work) {
  QProgressDialog progress(tr("正在读取光盘……"), QString(), 0, 0, this);
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  progress.hide();
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create(work));
  connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
  QTimer later;
  later.setSingleShot(true);
  connect(&later, &QTimer::timeout, &progress, &QProgressDialog::show);
  later.start(500);
  thread->start();
  if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread->wait();
}

void CMainDlg::SetUpTitleChooser() {
  m_titleCombo = new QComboBox(ui->sourceGroup);
  m_titleCombo->setObjectName(QStringLiteral("titleCombo"));
  m_titleCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_titleCombo->hide();
  connect(m_titleCombo, &QComboBox::activated, this, [this](int index) {
    const int title = m_titleCombo->itemData(index).toInt();
    if (title < 1 || m_strDvdDisc.isEmpty()) return;
    OpenFile(FromNative(DvdTitleName(Native(m_strDvdDisc), title, 1)));
  });
}

void CMainDlg::ShowTitleChooser(bool shown) {
  // The source file's label gives the chooser its last column while shown.
  QGridLayout* grid = ui->sourceLayout;
  grid->removeWidget(ui->sourceFileLabel);
  grid->removeWidget(m_titleCombo);
  grid->addWidget(ui->sourceFileLabel, 0, 1, 1, shown ? 2 : 3);
  if (shown) grid->addWidget(m_titleCombo, 0, 3);
  m_titleCombo->setVisible(shown);
  if (!shown) m_strDvdDisc.clear();
}

QString CMainDlg::DvdListingText(const QString& disc, DvdListing listing, const std::string& error) {
  // The reading gives its kind and a reason in the core's words; these are
  // the reasons it has.
  if (listing == DvdListing::NoDvd) return tr("%1不是可读的DVD-Video（没有VIDEO_TS文件夹）。").arg(disc);
  if (error.find("no readable VIDEO_TS.IFO") != std::string::npos)
    return tr("%1不是可读的DVD-Video：光盘上没有可读的VIDEO_TS.IFO。").arg(disc);
  if (error.find("names no title") != std::string::npos)
    return tr("%1的标题表中没有可读的标题。").arg(disc);
  return tr("%1的IFO文件已损坏，无法读取。").arg(disc);
}

bool CMainDlg::ResolveDvdSource() {
  const std::string source = Native(m_strSrcFile);
  // Plain files are told apart without reading them.
  if (!LooksLikeDvdFolder(source) && !source.ends_with(".iso") && !source.ends_with(".ISO") &&
      source.rfind("/dev/", 0) != 0 && source.find("/TITLE") == std::string::npos) {
    ShowTitleChooser(false);
    return true;
  }
  std::string disc;
  int title = 0, angle = 1;
  std::vector<DvdTitleInfo> titles;
  std::string error;
  bool dvd = true;
  DvdListing listing = DvdListing::NoDvd;
  bool encrypted = false;
  ReadDiscOffThread([&] {
    if (!SplitDvdTitleName(source, &disc, &title, &angle)) {
      dvd = IsDvdSource(source);
      disc = source;
    }
    if (!dvd) return;
    listing = ListDvdTitles(disc, &titles, &error);
    if (listing != DvdListing::Listed) return;
    if (title == 0) title = MainDvdTitle(titles).number;
    encrypted = DvdTitleEncrypted(disc, title, angle);
  });
  if (!dvd) {
    ShowTitleChooser(false);
    return true;
  }
  if (listing != DvdListing::Listed) {
    UserPrompts().Message(this, DvdListingText(FromNative(disc), listing, error));
    return false;
  }
  if (encrypted) {
    UserPrompts().Message(this, tr("此标题已加密（CSS），没有libdvdcss无法读取。"));
    return false;
  }
  m_strSrcFile = FromNative(DvdTitleName(disc, title, angle));
  ui->sourceFileLabel->setText(m_strSrcFile);
  m_strDvdDisc = FromNative(disc);
  const QSignalBlocker block(m_titleCombo);
  m_titleCombo->clear();
  for (const DvdTitleInfo& t : titles) {
    m_titleCombo->addItem(tr("标题 %1（%2）").arg(t.number).arg(Clock(t.seconds)), t.number);
    if (t.number == title) m_titleCombo->setCurrentIndex(m_titleCombo->count() - 1);
  }
  ShowTitleChooser(true);
  return true;
}
