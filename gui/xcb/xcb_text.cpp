// The window's one typeface, read from its file once with FreeType and
// rasterised as Xft would: each glyph goes to the X server once, into a RENDER
// glyph set per pixel size, and a line of text is one CompositeGlyphs request.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>

#include "gui/utf8.h"
#include "gui/xcb/xcb_connection.h"
#include "gui/xcb/xcb_text.h"

namespace xcbgui {

struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  TextRendering rendering;
  int32_t loadFlags = 0;
  FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
  bool colourGlyphs = false;  // a coverage per colour channel

  static Face& Get() {
    static Face f = Open();
    return f;
  }

 private:
  // One line: what is wrong with the file, and which package gives it.
  [[noreturn]] static void Refuse(const char* before, const char* after, const char* remedy) {
    std::fprintf(stderr, "varevir: %s%s%s: %s the package %s\n", before, kFontFile, after, remedy,
                 kFontPackage);
    std::exit(1);
  }

  // The file, mapped for FreeType as it would map it itself, but opened
  // without blocking: a pipe in its place must not hold the start for ever.
  static std::span<const uint8_t> MapFontFile() {
    const int fd = open(kFontFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Refuse("cannot read the font ", "", "install");
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      Refuse("the font ", " is not a regular file", "reinstall");
    }
    if (st.st_size <= 0) {
      close(fd);
      Refuse("the font ", " is damaged", "reinstall");
    }
    const auto size = static_cast<size_t>(st.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) Refuse("cannot read the font ", "", "install");
    return {static_cast<const uint8_t*>(bytes), size};
  }

  // Whether the face draws every character the program's texts and messages
  // use: a cut or garbled file may still open, then draw nothing or junk.
  // Outlines only, unhinted: the proof wakes neither hinter, and so costs
  // next to no memory of its own.
  static bool DrawsItsTexts(FT_Face face) {
    if (FT_Set_Pixel_Sizes(face, 0, 11) != 0) return false;
    std::u32string characters = U"\u00ED";  // the í of "Física"
    for (char32_t c = U'!'; c <= U'~'; ++c) characters += c;
    for (const char32_t c : characters) {
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (face->glyph->advance.x <= 0 || bm.buffer == nullptr || bm.pitch <= 0) return false;
      const uint8_t* begin = bm.buffer;
      const uint8_t* end = begin + static_cast<size_t>(bm.rows) * static_cast<size_t>(bm.pitch);
      if (std::all_of(begin, end, [](uint8_t v) { return v == 0; })) return false;
    }
    return true;
  }

  static Face Open() {
    Face f;
    const std::span<const uint8_t> file = MapFontFile();
    if (FT_Init_FreeType(&f.library) != 0 ||
        FT_New_Memory_Face(f.library, file.data(), static_cast<FT_Long>(file.size()), 0, &f.face) !=
            0)
      Refuse("the font ", " is damaged", "reinstall");
    f.rendering = TextRenderingFromResources(X().resources);
    using S = TextRendering::Subpixel;
    const TextRendering& r = f.rendering;
    const bool hinted = r.hinting && r.hintStyle > 0;
    f.colourGlyphs = r.antialias && r.subpixel != S::kNone;
    const bool vertical = r.subpixel == S::kVrgb || r.subpixel == S::kVbgr;
    if (!r.antialias) {
      f.loadFlags = FT_LOAD_TARGET_MONO;
      f.renderMode = FT_RENDER_MODE_MONO;
    } else if (f.colourGlyphs) {
      f.loadFlags = r.hintStyle == 1 ? FT_LOAD_TARGET_LIGHT
                                     : (vertical ? FT_LOAD_TARGET_LCD_V : FT_LOAD_TARGET_LCD);
      f.renderMode = vertical ? FT_RENDER_MODE_LCD_V : FT_RENDER_MODE_LCD;
      FT_Library_SetLcdFilter(f.library, FT_LCD_FILTER_DEFAULT);
    } else {
      f.loadFlags = r.hintStyle <= 1 ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_NORMAL;
      f.renderMode = FT_RENDER_MODE_NORMAL;
    }
    if (!hinted) f.loadFlags |= FT_LOAD_NO_HINTING;
    if (r.antialias) f.loadFlags |= FT_LOAD_NO_BITMAP;
    if (!DrawsItsTexts(f.face)) Refuse("the font ", " is damaged", "reinstall");
    return f;
  }
};

namespace {

// The glyph's picture as RENDER takes it: rows padded to four bytes, one byte
// of coverage per pixel, or four (a, r, g, b) for subpixel glyphs.
std::vector<uint8_t> GlyphImage(const FT_Bitmap& bm, const Font::Face& f, int& width, int& height) {
  using S = TextRendering::Subpixel;
  std::vector<uint8_t> image;
  if (!f.colourGlyphs) {
    width = static_cast<int>(bm.width);
    height = static_cast<int>(bm.rows);
    const int stride = (width + 3) & ~3;
    image.assign(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = bm.buffer + y * bm.pitch;
      for (int x = 0; x < width; ++x)
        image[static_cast<size_t>(y * stride + x)] =
            bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                : row[x];
    }
    return image;
  }
  const bool vertical = f.rendering.subpixel == S::kVrgb || f.rendering.subpixel == S::kVbgr;
  const bool bgr = f.rendering.subpixel == S::kBgr || f.rendering.subpixel == S::kVbgr;
  width = static_cast<int>(vertical ? bm.width : bm.width / 3);
  height = static_cast<int>(vertical ? bm.rows / 3 : bm.rows);
  image.assign(static_cast<size_t>(width * height * 4), 0);
  auto* out = reinterpret_cast<uint32_t*>(image.data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c[3];
      for (int i = 0; i < 3; ++i)
        c[i] =
            vertical ? bm.buffer[(3 * y + i) * bm.pitch + x] : bm.buffer[y * bm.pitch + 3 * x + i];
      const uint32_t red = bgr ? c[2] : c[0], green = c[1], blue = bgr ? c[0] : c[2];
      // As Xft does: the alpha channel carries the green coverage.
      out[y * width + x] = green << 24 | red << 16 | green << 8 | blue;
    }
  return image;
}

// The glyph items of a CompositeGlyphs request: runs of at most 254 glyphs,
// each with a count and an offset (the first from the origin to the start of
// the line, the others none), the glyph numbers padded to four bytes.
template <class Id>
std::vector<uint8_t> GlyphItems(const std::vector<uint32_t>& ids, int x, int baseline) {
  std::vector<uint8_t> items;
  for (size_t at = 0; at < ids.size(); at += 254) {
    const size_t n = std::min<size_t>(254, ids.size() - at);
    const auto dx = static_cast<int16_t>(at == 0 ? x : 0);
    const auto dy = static_cast<int16_t>(at == 0 ? baseline : 0);
    uint8_t head[8] = {static_cast<uint8_t>(n), 0, 0, 0};
    std::memcpy(head + 4, &dx, 2);
    std::memcpy(head + 6, &dy, 2);
    items.insert(items.end(), head, head + 8);
    for (size_t i = 0; i < n; ++i) {
      const Id id = static_cast<Id>(ids[at + i]);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&id);
      items.insert(items.end(), bytes, bytes + sizeof id);
    }
    items.resize((items.size() + 3) & ~size_t{3});
  }
  return items;
}

}  // namespace

Font& Font::AtPixels(int pixels) {
  static std::map<int, std::unique_ptr<Font>> fonts;
  auto& font = fonts[pixels];
  if (!font) font.reset(new Font(pixels));
  return *font;
}

Font::Font(int pixels) : pixels_(pixels) {
  Face& f = Face::Get();
  FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixels));
  // Scalable faces have their heights rounded to whole pixels by FreeType:
  // the ascent up, the descent down, as Xft takes them.
  ascent_ = static_cast<int>(f.face->size->metrics.ascender >> 6);
  descent_ = static_cast<int>(-(f.face->size->metrics.descender >> 6));
  Connection& x = X();
  glyphSet_ = xcb_generate_id(x.c);
  xcb_render_create_glyph_set(x.c, glyphSet_, f.colourGlyphs ? x.argb32Format : x.a8Format);
}

Font::Glyph& Font::Load(uint32_t codePoint) {
  for (auto& [cp, glyph] : glyphs_)
    if (cp == codePoint) return glyph;
  Glyph& glyph = glyphs_.emplace_back(codePoint, Glyph{}).second;
  Face& f = Face::Get();
  FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixels_));
  const FT_UInt index = FT_Get_Char_Index(f.face, codePoint);
  if (FT_Load_Glyph(f.face, index, f.loadFlags) != 0 ||
      FT_Render_Glyph(f.face->glyph, f.renderMode) != 0)
    return glyph;  // drawn as nothing, as a font without the character would
  const FT_GlyphSlot slot = f.face->glyph;
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  int width = 0, height = 0;
  const std::vector<uint8_t> image = GlyphImage(slot->bitmap, f, width, height);
  xcb_render_glyphinfo_t info{};
  info.width = static_cast<uint16_t>(width);
  info.height = static_cast<uint16_t>(height);
  info.x = static_cast<int16_t>(-slot->bitmap_left);
  info.y = static_cast<int16_t>(slot->bitmap_top);
  info.x_off = static_cast<int16_t>(glyph.advance);
  info.y_off = 0;
  xcb_render_add_glyphs(X().c, glyphSet_, 1, &codePoint, &info, static_cast<uint32_t>(image.size()),
                        image.data());
  glyph.uploaded = true;
  return glyph;
}

int Font::Width(std::string_view utf8) {
  int width = 0;
  for (const char32_t cp : gui::DecodeUtf8(utf8)) width += Load(cp).advance;
  return width;
}

void Font::Draw(xcb_render_picture_t target, xcb_render_picture_t fill, int x, int baseline,
                std::string_view utf8) {
  std::vector<uint32_t> ids;
  for (const char32_t cp : gui::DecodeUtf8(utf8))
    if (Load(cp).uploaded) ids.push_back(cp);
  if (ids.empty()) return;
  Connection& c = X();
  const xcb_render_pictformat_t mask = Face::Get().colourGlyphs ? 0 : c.a8Format;
  // Glyphs are numbered by code point: Latin-1 texts, the program's own, go
  // as one byte a glyph.
  if (std::all_of(ids.begin(), ids.end(), [](uint32_t id) { return id < 256; })) {
    const std::vector<uint8_t> items = GlyphItems<uint8_t>(ids, x, baseline);
    xcb_render_composite_glyphs_8(c.c, XCB_RENDER_PICT_OP_OVER, fill, target, mask, glyphSet_, 0, 0,
                                  static_cast<uint32_t>(items.size()), items.data());
  } else {
    const std::vector<uint8_t> items = GlyphItems<uint32_t>(ids, x, baseline);
    xcb_render_composite_glyphs_32(c.c, XCB_RENDER_PICT_OP_OVER, fill, target, mask, glyphSet_, 0,
                                   0, static_cast<uint32_t>(items.size()), items.data());
  }
}

}  // namespace xcbgui
