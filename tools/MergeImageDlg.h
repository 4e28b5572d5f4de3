// CMergeImageDlg: the "图像平均" dialog over the averaging run of the core
// (MergeImage.h), with its [MergeImage] settings section.
#pragma once

#include <memory>
#include <string>

#include "tools/ToolDlg.h"

namespace Ui {
class CMergeImageDlg;
}

class CMergeImageDlg : public CToolDlg {
  Q_OBJECT

 public:
  explicit CMergeImageDlg(QWidget* parent = nullptr);
  ~CMergeImageDlg() override;

  int DoModal() { return RunModal(); }

  // The settings section [MergeImage]: reset to the defaults, load (reset,
  // then every key present and not negative), save all nine keys.
  void ResetSettings();
  void LoadSettings(const std::string& iniPath);
  bool SaveSettings(const std::string& iniPath, std::string* reason = nullptr) const;

  QString targetFile;
  bool resize800 = true;
  bool resize1024 = true;
  bool autoNumber = true;

 public slots:
  // The start button: a run, or while running the stop request.
  void accept() override;

 protected:
  void DoDataExchange(bool save) override;

 private:
  void OnChooseTarget();
  void OnViewTarget();

  std::unique_ptr<Ui::CMergeImageDlg> ui;
};
