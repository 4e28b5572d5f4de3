// Text on a contact sheet: UTF-8 lines drawn with FreeType in a font that
// fontconfig chooses for them (a CJK-capable sans-serif first, so that
// Chinese file names show), blended onto a 24-bit image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CDibImage;

class CSheetText {
 public:
  CSheetText();
  ~CSheetText();
  CSheetText(const CSheetText&) = delete;
  CSheetText& operator=(const CSheetText&) = delete;

  // Finds and loads the font at a pixel height; false when no font can be
  // had (Error() says why).
  bool Open(int32_t pixelHeight);
  const std::string& Error() const { return error_; }
  // The font file in use (for reports and tests).
  const std::string& FontFile() const { return fontFile_; }

  // The line's height (ascent and descent) and its ascent, in pixels.
  int32_t LineHeight() const;
  int32_t Ascent() const;
  // The width of text in pixels.
  int32_t Measure(const std::string& utf8) const;
  // Draws text with its top-left corner at (x, y) (y counted from the top
  // of the image) in the colour b, g, r, clipped to the image; returns
  // the width drawn. Text wider than maxWidth (when > 0) ends with "…".
  int32_t Draw(CDibImage& image, int32_t x, int32_t y, const std::string& utf8, uint8_t b, uint8_t g, uint8_t r,
               int32_t maxWidth = 0) const;

 private:
  struct Faces;
  std::unique_ptr<Faces> faces_;
  std::string error_;
  std::string fontFile_;
};

// The code points of UTF-8 text; a malformed byte stands as U+FFFD.
std::u32string DecodeUtf8(const std::string& text);
