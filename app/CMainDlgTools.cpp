// The main window's picture tools: "图像平均" and "批量放大" open their
// dialogs, which live as long as the window; "重新编号" renumbers the
// target folder's pictures. The tools take the window's JPEG quality as
// their default at start-up and on reset.
#include <QPushButton>

#include <functional>
#include <QSpinBox>

#include "app/CMainDlg.h"
#include "tools/MergeImageDlg.h"
#include "tools/ScaleImageDlg.h"
#include "platform/UserPrompts.h"
#include "ui_CMainDlg.h"

namespace {

// A tool dialog is the window's child only while it is open, so that the
// window's own controls are all that its children hold otherwise.
void RunTool(QWidget* window, CToolDlg& tool, const std::function<int()>& doModal) {
  tool.setParent(window, Qt::Dialog);
  doModal();
  tool.setParent(nullptr, Qt::Dialog);
}

}  // namespace

void CMainDlg::InitTools() {
  m_mergeDlg = std::make_unique<CMergeImageDlg>();
  m_scaleDlg = std::make_unique<CScaleImageDlg>();
  connect(ui->averageButton, &QPushButton::clicked, this, &CMainDlg::OnAverage);
  connect(ui->enlargeButton, &QPushButton::clicked, this, &CMainDlg::OnEnlarge);
  connect(ui->renumberButton, &QPushButton::clicked, this, &CMainDlg::OnRenumber);
}

void CMainDlg::ResetTools() {
  const int quality = ui->jpegQualitySpin->value();
  m_mergeDlg->SetJpegQuality(quality);
  m_mergeDlg->ResetSettings();
  m_scaleDlg->SetJpegQuality(quality);
  m_scaleDlg->ResetSettings();
}

void CMainDlg::OnAverage() {
  RunTool(this, *m_mergeDlg, [this] { return m_mergeDlg->DoModal(); });
}

void CMainDlg::OnEnlarge() {
  RunTool(this, *m_scaleDlg, [this] { return m_scaleDlg->DoModal(); });
}

void CMainDlg::OnRenumber() {
  if (!UpdateData(true)) return;
  if (m_strTgtDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择需要重新编号的文件所在的目录。"));
    return;
  }
  RunRenumberFiles(this, m_strTgtDir, m_strPrefix);
}
