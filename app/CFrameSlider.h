// CFrameSlider: the frame slider, a horizontal slider that also shows a
// selection range, the frames to convert, as a highlighted band in its
// groove with a small mark at each end (the trackbar's selection look).
#pragma once

#include <QSlider>

#include <functional>

class CFrameSlider : public QSlider {
  Q_OBJECT

 public:
  explicit CFrameSlider(QWidget* parent = nullptr);

  // The selection, in slider values; repainted at once when redraw is set.
  void SetSelection(int start, int end, bool redraw = true);
  int SelectionStart() const { return selStart_; }
  int SelectionEnd() const { return selEnd_; }
  // The horizontal pixel centre of value v in the groove.
  int PixelOf(int value) const;
  // The value whose centre is nearest to the horizontal pixel x.
  int ValueAt(int x) const;
  // Told of every change of the position, also of one made with the
  // signals blocked (a running job moving the slider).
  std::function<void(int)> onPosition;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void sliderChange(SliderChange change) override;

 private:
  int selStart_ = 0;
  int selEnd_ = 0;
};
