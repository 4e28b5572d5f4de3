// The main window's DVD side: a DVD chosen as the source (its VIDEO_TS
// folder, the folder holding it, its VIDEO_TS.IFO, an image, a drive)
// stands for one of its titles, the main one at first; a title chooser
// beside the source file lists the titles with their playing times while a
// DVD is the source.
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QSignalBlocker>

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

bool CMainDlg::ResolveDvdSource() {
  const std::string source = Native(m_strSrcFile);
  std::string disc;
  int title = 0, angle = 1;
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (!SplitDvdTitleName(source, &disc, &title, &angle)) {
    if (!IsDvdSource(source)) {
      ShowTitleChooser(false);
      return true;
    }
    disc = source;
  }
  if (ListDvdTitles(disc, &titles, &error) != DvdListing::Listed) {
    UserPrompts().Message(this, FromNative(disc) + QStringLiteral(": ") + QString::fromStdString(error));
    return false;
  }
  if (title == 0) title = MainDvdTitle(titles).number;
  if (DvdTitleEncrypted(disc, title, angle)) {
    UserPrompts().Message(this, tr("this title is encrypted (CSS) and cannot be read without libdvdcss"));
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
