// What the X server refused: a window or surface the program cannot do
// without is checked when it is made; any other refusal comes as an error
// event and is told on standard error, once for each kind.
#include <xcb/render.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "gui/xcb/xcb_connection.h"
#include "gui/xcb/xcb_errors.h"

namespace xcbgui {

namespace {

// The requests this program sends, by their major opcode (core) or their
// minor one (RENDER).
const char* CoreRequestName(uint8_t major) {
  switch (major) {
    case 1:
      return "CreateWindow";
    case 4:
      return "DestroyWindow";
    case 8:
      return "MapWindow";
    case 18:
      return "ChangeProperty";
    case 20:
      return "GetProperty";
    case 40:
      return "TranslateCoordinates";
    case 42:
      return "SetInputFocus";
    case 53:
      return "CreatePixmap";
    case 54:
      return "FreePixmap";
    case 55:
      return "CreateGC";
    case 60:
      return "FreeGC";
    case 62:
      return "CopyArea";
    case 72:
      return "PutImage";
    case 101:
      return "GetKeyboardMapping";
    default:
      return "a request";
  }
}

const char* RenderRequestName(uint16_t minor) {
  switch (minor) {
    case 4:
      return "RenderCreatePicture";
    case 6:
      return "RenderSetPictureClipRectangles";
    case 7:
      return "RenderFreePicture";
    case 17:
      return "RenderCreateGlyphSet";
    case 20:
      return "RenderAddGlyphs";
    case 23:
      return "RenderCompositeGlyphs8";
    case 25:
      return "RenderCompositeGlyphs32";
    case 26:
      return "RenderFillRectangles";
    case 33:
      return "RenderCreateSolidFill";
    default:
      return "a RENDER request";
  }
}

const char* ErrorName(uint8_t code) {
  switch (code) {
    case 2:
      return "BadValue";
    case 3:
      return "BadWindow";
    case 4:
      return "BadPixmap";
    case 8:
      return "BadMatch";
    case 9:
      return "BadDrawable";
    case 11:
      return "BadAlloc";
    case 13:
      return "BadGC";
    case 14:
      return "BadIDChoice";
    case 16:
      return "BadLength";
    default:
      return "error";
  }
}

const char* RequestName(const xcb_generic_error_t& e) {
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(X().c, &xcb_render_id);
  if (render && render->present && e.major_code == render->major_opcode)
    return RenderRequestName(e.minor_code);
  return CoreRequestName(e.major_code);
}

}  // namespace

bool Created(xcb_void_cookie_t request, const char* what) {
  xcb_generic_error_t* error = xcb_request_check(X().c, request);
  if (!error) return true;
  std::fprintf(stderr, "varevir: the X server could not make %s: %s (error %u)\n", what,
               ErrorName(error->error_code), error->error_code);
  std::free(error);
  return false;
}

void ReportError(const xcb_generic_error_t& e) {
  // A fault that recurs on every tick is told once.
  static std::vector<std::tuple<uint8_t, uint16_t, uint8_t>> told;
  const auto kind = std::make_tuple(e.major_code, e.minor_code, e.error_code);
  for (const auto& k : told)
    if (k == kind) return;
  told.push_back(kind);
  std::fprintf(stderr,
               "varevir: the X server refused %s (request %u.%u): %s (error %u); "
               "further ones of this kind are not reported\n",
               RequestName(e), e.major_code, e.minor_code, ErrorName(e.error_code), e.error_code);
}

}  // namespace xcbgui
