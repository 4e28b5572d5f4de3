// The main window's DVD side: a DVD chosen as the source (its VIDEO_TS
// folder, the folder holding it, its VIDEO_TS.IFO, an image, a drive)
// stands for one of its titles, the main one at first; a title chooser
// beside the source file lists the titles with their playing times while a
// DVD is the source. The disc is read on the open's worker (ReadDvdChoice),
// what it gave is shown here (ApplyDvdChoice).
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QSignalBlocker>

#include "app/CMainDlg.h"
#include "app/DvdChoice.h"
#include "discs/DvdIfoHelper.h"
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
  if (error == kDvdIfoHelperMissingMessage)
    return tr("无法读取%1：没有安装读取DVD所需的辅助程序framvesta-dvdifo。").arg(disc);
  return tr("%1的IFO文件已损坏，无法读取。").arg(disc);
}

bool MayBeDvdSource(const std::string& source) {
  return LooksLikeDvdFolder(source) || source.ends_with(".iso") || source.ends_with(".ISO") ||
         source.rfind("/dev/", 0) == 0 || source.find("/TITLE") != std::string::npos;
}

DvdChoice ReadDvdChoice(const std::string& source) {
  DvdChoice c;
  if (!MayBeDvdSource(source)) return c;
  if (!SplitDvdTitleName(source, &c.disc, &c.title, &c.angle)) {
    c.disc = source;
    if (!IsDvdSource(source)) return c;
  }
  c.dvd = true;
  c.listing = ListDvdTitles(c.disc, &c.titles, &c.error);
  if (c.listing != DvdListing::Listed) return c;
  if (c.title == 0) c.title = MainDvdTitle(c.titles).number;
  c.encrypted = DvdTitleEncrypted(c.disc, c.title, c.angle);
  return c;
}

std::string DvdChoice::Source(const std::string& source) const {
  return dvd && listing == DvdListing::Listed && !encrypted ? DvdTitleName(disc, title, angle) : source;
}

bool CMainDlg::ApplyDvdChoice(const DvdChoice& choice) {
  if (!choice.dvd) {
    ShowTitleChooser(false);
    return true;
  }
  if (choice.listing != DvdListing::Listed) {
    UserPrompts().Message(this, DvdListingText(FromNative(choice.disc), choice.listing, choice.error));
    return false;
  }
  if (choice.encrypted) {
    UserPrompts().Message(this, tr("此标题已加密（CSS），没有libdvdcss无法读取。"));
    return false;
  }
  m_strSrcFile = FromNative(DvdTitleName(choice.disc, choice.title, choice.angle));
  ui->sourceFileLabel->setText(m_strSrcFile);
  m_strDvdDisc = FromNative(choice.disc);
  const QSignalBlocker block(m_titleCombo);
  m_titleCombo->clear();
  for (const DvdTitleInfo& t : choice.titles) {
    m_titleCombo->addItem(tr("标题 %1（%2）").arg(t.number).arg(Clock(t.seconds)), t.number);
    if (t.number == choice.title) m_titleCombo->setCurrentIndex(m_titleCombo->count() - 1);
  }
  ShowTitleChooser(true);
  return true;
}
