// The tool dialogs' common sub-form (see ToolForm.h).
#include "tools/ToolForm.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>

#include "app/CPathLabel.h"
#include "ui_ToolForm.h"

// Builds the shared controls and passes user actions on as this form's own signals, holding no run
// state of its own. The owning dialog moves its rows in with Adopt, fills the controls with Show
// and collects the values with Read. During a run it drives the labels, progress bar and enabled
// state through the small setters. setupUi must come first, because every other line uses the
// widgets it creates.
CToolForm::CToolForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::CToolForm>()) {
  ui->setupUi(this);
  ui->sourceDirLabel->setPathEllipsis(true);
  ui->currentFileLabel->setPathEllipsis(true);
  ui->jpegQualitySpin->setRange(1, 100);
  // The edit field inside the up-down control carries the id of the quality
  // field, as the pair of controls of a dialog template does.
  ui->jpegQualitySpin->findChild<QWidget*>(QStringLiteral("qt_spinbox_lineedit"))->setProperty("controlId", 1050);
  connect(ui->sourceTypeCombo, &QComboBox::currentIndexChanged, this, &CToolForm::SourceTypeChanged);
  connect(ui->chooseSourceButton, &QAbstractButton::clicked, this, &CToolForm::ChooseSourceClicked);
  connect(ui->viewSourceButton, &QAbstractButton::clicked, this, &CToolForm::ViewSourceClicked);
  connect(ui->startButton, &QAbstractButton::clicked, this, &CToolForm::StartClicked);
  connect(ui->exitButton, &QAbstractButton::clicked, this, &CToolForm::ExitClicked);
}

// Defined here because unique_ptr needs the complete Ui::CToolForm to delete it, and the header
// only forward-declares that type.
CToolForm::~CToolForm() = default;

namespace {

// The widgets that take the focus by tabbing, in the order of their place:
// row, column, then their order within a nested row layout.
void CollectFocusable(QLayout* layout, int row, int column, std::vector<std::tuple<int, int, int, QWidget*>>* out) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    int r = row, c = column;
    // Only a grid gives its items a new place; items of a nested row layout keep the cell they
    // were called with.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      int rs, cs;
      grid->getItemPosition(i, &r, &c, &rs, &cs);
    }
    if (QWidget* w = item->widget()) {
      // The running count keeps widgets of one cell in layout order and makes each key unique.
      if (w->focusPolicy() & Qt::TabFocus) out->emplace_back(r, c, static_cast<int>(out->size()), w);
    } else if (QLayout* inner = item->layout()) {
      CollectFocusable(inner, r, c, out);
    }
  }
}

}  // namespace

void CToolForm::Adopt(QGridLayout* rows) {
  while (rows->count() > 0) {
    int r, c, rowSpan, columnSpan;
    // The place must be read before takeAt removes the item; the following items then move down,
    // so index 0 is the next one.
    rows->getItemPosition(0, &r, &c, &rowSpan, &columnSpan);
    QLayoutItem* item = rows->takeAt(0);
    if (QWidget* w = item->widget()) {
      ui->grid->addWidget(w, r, c, rowSpan, columnSpan);
      // addWidget made a new item for the widget, so the old wrapper is freed here; the widget
      // itself lives on.
      delete item;
    } else {
      ui->grid->addItem(item, r, c, rowSpan, columnSpan);
    }
  }
  std::vector<std::tuple<int, int, int, QWidget*>> order;
  CollectFocusable(ui->grid, 0, 0, &order);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::make_tuple(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(std::get<3>(order[i - 1]), std::get<3>(order[i]));
}

// The spin box clamps to 1..100, so a quality of 0 shows as 1 and Read returns 1. A changed type
// index also emits SourceTypeChanged.
void CToolForm::Show(const ToolFormFields& fields) {
  ui->sourceTypeCombo->setCurrentIndex(fields.sourceType);
  ui->sourceDirLabel->setText(fields.sourceDir);
  ui->jpegQualitySpin->setValue(fields.jpegQuality);
  ui->deleteSourcesCheck->setChecked(fields.deleteSources);
  ui->closeWhenDoneCheck->setChecked(fields.closeWhenDone);
}

void CToolForm::Read(ToolFormFields* fields) const {
  fields->sourceType = ui->sourceTypeCombo->currentIndex();
  fields->jpegQuality = ui->jpegQualitySpin->value();
  fields->deleteSources = ui->deleteSourcesCheck->isChecked();
  fields->closeWhenDone = ui->closeWhenDoneCheck->isChecked();
}

// Nothing in this class calls it, so the dialog must do so when the type or the running state
// changes.
void CToolForm::ApplyComboRule(bool running) {
  const bool jpeg = ui->sourceTypeCombo->currentIndex() == 0 && !running;
  ui->jpegQualityCaption->setEnabled(jpeg);
  ui->jpegQualitySpin->setEnabled(jpeg);
}

void CToolForm::SetStartText(const QString& text) { ui->startButton->setText(text); }

QAbstractButton* CToolForm::StartButton() const { return ui->startButton; }

void CToolForm::ShowCurrent(const QString& text) { ui->currentFileLabel->setText(text); }

// A total of 0 gives the range 0..0, which Qt shows as a busy indicator.
void CToolForm::SetProgressRange(int total) {
  ui->progressBar->setRange(0, total);
  ui->progressBar->setValue(0);
}

void CToolForm::SetProgress(int done) { ui->progressBar->setValue(done); }
