// The sheet text of SheetText.h. fontconfig matches "sans-serif" for the
// Chinese language (which prefers Noto Sans CJK where installed) and, for a
// character that font lacks, the best font whose character set holds it;
// FreeType renders each glyph as an 8-bit coverage map, blended onto the
// bottom-up BGR rows of the image.
#include "stills/SheetText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

#include "image/DibImage.h"

// Each pass decodes one sequence: the lead byte gives the number of continuation bytes and the top
// bits, and each continuation byte adds six more. E4 B8 AD yields 4, then 0x138, then 0x4E2D.
// Empty text gives an empty string.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    char32_t cp = c;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07;
      } else {
        // No sequence can have n bytes after its lead, so the length test below fails at whatever
        // i, and kLeast is never indexed with this value.
        extra = n;  // a continuation byte or 0xF8..0xFF: not a start
      }
    }
    // The whole sequence must fit in what is left: a two-byte lead as the last byte has extra = 1
    // and n - i = 1, and is refused before text is read past its end.
    bool ok = extra < n - i;
    for (size_t k = 1; ok && k <= extra; ++k) {
      const uint8_t cc = static_cast<uint8_t>(text[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // C0 AF, for example, decodes to 0x2F, below the 0x80 a two-byte form must reach.
    if (!ok || cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Only the lead byte is passed over, so a valid character starting right after it is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Owns the FreeType library and the faces opened from it. The caches are mutable because the const
// Measure and Draw fill them, so those calls change shared state and must not overlap on one
// object.
struct CSheetText::Faces {
  FT_Library library = nullptr;
  FT_Face main = nullptr;
  int32_t pixelHeight = 16;
  // Fallback faces by file, loaded when a character needs one.
  mutable std::map<std::string, FT_Face> fallbacks;
  // The answer for each character the main face lacks. These pointers are borrowed from main or
  // fallbacks, and several characters may share one, so the destructor does not release them from
  // here.
  mutable std::map<char32_t, FT_Face> chosen;

  // Faces go before the library, since FT_Done_FreeType would itself destroy those still open.
  ~Faces() {
    for (auto& f : fallbacks) FT_Done_Face(f.second);
    if (main != nullptr) FT_Done_Face(main);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  FT_Face Load(const std::string& file, int index) const {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  // The face that draws c: the main one, or the font fontconfig finds for it.
  FT_Face FaceFor(char32_t c) const {
    // Glyph index 0 is FreeType's mark for a character the face does not have.
    if (FT_Get_Char_Index(main, c) != 0) return main;
    if (auto it = chosen.find(c); it != chosen.end()) return it->second;
    // Stays main unless a better face proves to hold c, so the result is never null and an unknown
    // character shows main's missing-glyph shape.
    FT_Face face = main;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // One font file may contain several faces, so the index is part of the key.
        const std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
        auto it = fallbacks.find(key);
        if (it == fallbacks.end()) {
          FT_Face loaded = Load(reinterpret_cast<const char*>(file), index);
          // A failed load is stored as null, so the same file is not tried again.
          it = fallbacks.emplace(key, loaded).first;
        }
        // FcFontMatch returns the nearest font, which need not contain c, so the face itself is
        // asked.
        if (it->second != nullptr && FT_Get_Char_Index(it->second, c) != 0) face = it->second;
      }
      FcPatternDestroy(match);
    }
    FcCharSetDestroy(set);
    FcPatternDestroy(pattern);
    chosen[c] = face;
    return face;
  }
};

// Defined here, where Faces is complete, as the unique_ptr to it requires.
CSheetText::CSheetText() = default;
CSheetText::~CSheetText() = default;

// The new faces are built aside and handed over only on success. After a failure faces_ is empty,
// and measuring and drawing return 0.
bool CSheetText::Open(int32_t pixelHeight) {
  faces_.reset();
  auto faces = std::make_unique<Faces>();
  faces->pixelHeight = std::max(6, pixelHeight);
  if (FT_Init_FreeType(&faces->library) != 0) {
    error_ = "FreeType cannot be started";
    return false;
  }
  if (!FcInit()) {
    error_ = "fontconfig cannot be started";
    return false;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    error_ = "fontconfig finds no font";
    return false;
  }
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    fontFile_ = reinterpret_cast<const char*>(file);
  }
  // The file name belongs to match, so it is copied into fontFile_ before this.
  FcPatternDestroy(match);
  if (fontFile_.empty() || (faces->main = faces->Load(fontFile_, index)) == nullptr) {
    error_ = "the font " + fontFile_ + " cannot be loaded";
    return false;
  }
  faces_ = std::move(faces);
  error_.clear();
  return true;
}

int32_t CSheetText::LineHeight() const {
  if (!faces_) return 0;
  const FT_Size_Metrics& m = faces_->main->size->metrics;
  // FreeType's metrics are in 1/64 pixel and descender is negative below the baseline. Ascender
  // 928 and descender -256 give 1184, or 18.5 pixels, rounded up to 19.
  return static_cast<int32_t>((m.ascender - m.descender + 63) >> 6);
}

int32_t CSheetText::Ascent() const {
  if (!faces_) return 0;
  return static_cast<int32_t>((faces_->main->size->metrics.ascender + 63) >> 6);
}

int32_t CSheetText::Measure(const std::string& utf8) const {
  if (!faces_) return 0;
  int64_t width = 0;
  for (char32_t c : DecodeUtf8(utf8)) {
    FT_Face face = faces_->FaceFor(c);
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x;
  }
  // Rounded up once for the whole line, so fractions of single advances do not add up to an error.
  return static_cast<int32_t>((width + 63) >> 6);
}

int32_t CSheetText::Draw(CDibImage& image, int32_t x, int32_t y, const std::string& utf8, uint8_t b, uint8_t g,
                         uint8_t r, int32_t maxWidth) const {
  if (!faces_ || image.IsEmpty() || image.GetBitsPerPixel() != 24) return 0;
  std::u32string text = DecodeUtf8(utf8);
  if (maxWidth > 0 && Measure(utf8) > maxWidth) {
    const int32_t ellipsis = Measure("\xE2\x80\xA6");
    while (!text.empty()) {
      text.pop_back();
      // Measure the shortened text through its code points again.
      int64_t w = 0;
      for (char32_t c : text) {
        FT_Face face = faces_->FaceFor(c);
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) w += face->glyph->advance.x;
      }
      // With maxWidth 100 and an ellipsis of 12, the kept text may take 88 pixels. If no character
      // fits, the ellipsis stands alone.
      if (((w + 63) >> 6) + ellipsis <= maxWidth) break;
    }
    text.push_back(U'\u2026');
  }
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const int32_t stride = image.Stride();
  uint8_t* pixels = image.PixelData();
  const int32_t baseline = y + Ascent();
  int64_t penX = static_cast<int64_t>(x) << 6;
  const uint8_t colour[3] = {b, g, r};
  for (char32_t c : text) {
    FT_Face face = faces_->FaceFor(c);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    // The slot belongs to the face and is overwritten by its next load, so the glyph is blended
    // before the loop goes on.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t left = static_cast<int32_t>(penX >> 6) + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline: baseline 25 and bitmap_top 12 put the first row
    // at 13.
    const int32_t top = baseline - slot->bitmap_top;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (uint32_t row = 0; row < bm.rows; ++row) {
        const int32_t py = top + static_cast<int32_t>(row);
        if (py < 0 || py >= height) continue;
        // Rows are stored bottom-up: in an image 100 high, py 0 is stored row 99.
        uint8_t* dst = pixels + static_cast<ptrdiff_t>(height - 1 - py) * stride;
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        for (uint32_t col = 0; col < bm.width; ++col) {
          const int32_t px = left + static_cast<int32_t>(col);
          if (px < 0 || px >= width) continue;
          const uint32_t a = src[col];
          if (a == 0) continue;
          uint8_t* p = dst + 3 * px;
          // Coverage 255 gives the pure colour, and the 127 rounds to nearest: black at coverage
          // 128 over 255 leaves 127.
          for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((colour[k] * a + p[k] * (255 - a) + 127) / 255);
        }
      }
    }
    // The pen moves on even when the glyph was clipped, so the returned width counts text outside
    // the image too.
    penX += slot->advance.x;
  }
  return static_cast<int32_t>((penX >> 6) - x);
}
