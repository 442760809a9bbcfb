/*
 * Keeps the _GTK_THEME_VARIANT property of one X11 window in step with the desktop's colour
 * scheme. It is written once at construction and again on each change signal, both times by
 * apply(), which does nothing on a platform other than X11.
 */
#include "title_bar_theme.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <cstring>
#include <memory>

namespace orvane::runner {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
  // xcb allocates the reply with malloc and hands it to the caller, hence free as the deleter.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                  &free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

TitleBarTheme::TitleBarTheme(QWidget& window) : window_(window) {
  connect(&scheme_, &engine::ColourScheme::changed, this, &TitleBarTheme::apply);
  apply();
}

void TitleBarTheme::apply() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t variant = Atom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const char* value = scheme_.prefersDark() ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window_.winId()), variant, utf8, 8,
                      static_cast<uint32_t>(strlen(value)), value);
  // xcb buffers requests, so without a flush the change could wait for later traffic.
  xcb_flush(connection);
}

}  // namespace orvane::runner
