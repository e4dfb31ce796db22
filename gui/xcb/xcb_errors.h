#pragma once
// What the X server refused, told on standard error (xcb_errors.cpp).

#include <xcb/xcb.h>

namespace xcbgui {

// Whether a request sent _checked was carried out; if not, one line on
// standard error says that `what` ("the window") could not be made.
bool Created(xcb_void_cookie_t request, const char* what);
// Tells an error event on standard error, once for each request and error.
void ReportError(const xcb_generic_error_t& error);

}  // namespace xcbgui
