// The drawing side of CDibImage on Qt: a QImage copy of its rows for
// painting, a bitmap resource read through Qt's resource system, and the
// capture of a widget's pixels into a 24-bit image.
#pragma once

#include <QImage>
#include <QString>

#include "image/DibImage.h"

class QWidget;

// The pixels of a 24-bit image as a top-down QImage (RGB888); a null QImage
// for an empty image or another depth.
QImage ToQImage(const CDibImage& image);

// A 24-bit image of the same pixels as a QImage of any format.
bool FromQImage(const QImage& source, CDibImage& image);

// Loads the bitmap resource `name` (":/logo.bmp"): a BMP file whose 14-byte
// file header is skipped, or a packed DIB as it stands. False, the image
// unchanged, when the resource is missing or not a readable DIB.
bool LoadFromResource(CDibImage& image, const QString& name);

// The widget's whole client area, as it is painted now, into the image.
// False, the image unchanged, when nothing could be grabbed.
bool CaptureWindow(CDibImage& image, QWidget* widget);
