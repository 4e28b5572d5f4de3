// CToolForm: the controls both picture-tool dialogs share, as one sub-form
// that each dialog composes into itself — the source type and folder, the
// JPEG quality, the two closing choices, the file being worked on, the
// progress bar and the start and exit buttons — on one grid that the dialog
// fills in with its own rows (the target, the tool's options).
#pragma once

#include <QWidget>

#include <memory>

class QAbstractButton;
class QGridLayout;

namespace Ui {
class CToolForm;
}

// What the form shows of a dialog's fields (see CToolDlg).
struct ToolFormFields {
  int sourceType = 1;  // 0 JPEG, 1 BMP
  QString sourceDir;
  int jpegQuality = 0;
  bool deleteSources = true;
  bool closeWhenDone = true;
};

class CToolForm : public QWidget {
  Q_OBJECT

 public:
  explicit CToolForm(QWidget* parent = nullptr);
  ~CToolForm() override;

  // Moves every item of rows (a layout of the dialog's .ui laid out on the
  // form's grid coordinates: rows 0 and 2 to 4 have room for the tool's
  // own controls) into the form's grid at the same place, and makes the
  // tab order follow the grid, row by row. rows is empty afterwards.
  void Adopt(QGridLayout* rows);

  // The fields into the controls, or the controls' values into fields (the
  // source folder is shown only: it is chosen by a picker).
  void Show(const ToolFormFields& fields);
  void Read(ToolFormFields* fields) const;

  // The quality field is for JPEG sources only, and not while running.
  void ApplyComboRule(bool running);
  // The start button's text ("开始" / "停止").
  void SetStartText(const QString& text);
  QAbstractButton* StartButton() const;
  // The file being worked on (or a status line) and the progress bar.
  void ShowCurrent(const QString& text);
  void SetProgressRange(int total);
  void SetProgress(int done);

 signals:
  void SourceTypeChanged(int type);
  void ChooseSourceClicked();
  void ViewSourceClicked();
  void StartClicked();
  void ExitClicked();

 private:
  std::unique_ptr<Ui::CToolForm> ui;
};
