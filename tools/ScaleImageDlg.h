// CScaleImageDlg: the "批量放大" dialog over the batch-enlarge run of the
// core (ScaleImage.h), with its [ScaleImage] settings section.
#pragma once

#include <memory>
#include <string>

#include "tools/ToolDlg.h"

namespace Ui {
class CScaleImageDlg;
}

class CScaleImageDlg : public CToolDlg {
  Q_OBJECT

 public:
  explicit CScaleImageDlg(QWidget* parent = nullptr);
  ~CScaleImageDlg() override;

  int DoModal() { return RunModal(); }

  // The settings section [ScaleImage]: reset, load, and save all seven keys.
  void ResetSettings();
  void LoadSettings(const std::string& iniPath);
  bool SaveSettings(const std::string& iniPath, std::string* reason = nullptr) const;

  QString targetDir;
  int scaleChoice = 0;

 public slots:
  void accept() override;

 protected:
  void DoDataExchange(bool save) override;

 private:
  void OnChooseTarget();
  void OnViewTarget();

  std::unique_ptr<Ui::CScaleImageDlg> ui;
};
