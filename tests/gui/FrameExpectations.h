// What a window test expects to see: a frame decoded by the extraction job
// itself, outside the window, and a picture distance in dB.
#pragma once

#include <QImage>
#include <QString>

// Frame `index` of the file as the job shows it (24-bit colour at the
// present brightness), top-down; null when it cannot be decoded.
QImage DecodedFrame(const QString& path, int index);

// PSNR of two images of the same size over their RGB samples; 99 for equal
// images, 0 when the sizes differ.
double Psnr(const QImage& a, const QImage& b);
