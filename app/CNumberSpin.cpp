/*
 * Turns blank input into the empty value clamped to the range, so 0 becomes 1 when the minimum is
 * 1.
 */
#include "app/CNumberSpin.h"

#include <algorithm>

CNumberSpin::CNumberSpin(QWidget* parent) : QSpinBox(parent) {}

void CNumberSpin::fixup(QString& input) const {
  if (input.trimmed().isEmpty()) {
    input = QString::number(std::clamp(emptyValue_, minimum(), maximum()));
    return;
  }
  QSpinBox::fixup(input);
}
