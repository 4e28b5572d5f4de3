// CNumberSpin: a digits-only field with its up-down arrows. A field the
// user leaves empty (or holding no number) takes the field's empty value,
// not the previous one, so what the field shows is what a job uses.
#pragma once

#include <QSpinBox>

class CNumberSpin : public QSpinBox {
  Q_OBJECT

 public:
  explicit CNumberSpin(QWidget* parent = nullptr);

  void SetEmptyValue(int value) { emptyValue_ = value; }
  int EmptyValue() const { return emptyValue_; }

 protected:
  void fixup(QString& input) const override;

 private:
  int emptyValue_ = 0;
};
