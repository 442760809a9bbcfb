/*
 * Entry point called by the host: it installs the capture channels, then fills the root view with
 * a dark page.
 */
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/host/application_host.h"
#include "orvane_capture/capture_channels.h"

// C linkage keeps the exported name unmangled, so it can be looked up as written.
#define ORVANE_APP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr QRgb kPageSombre = 0xFF0D0D11;

}  // namespace

// The application's entry: builds the root view inside the engine's view.
ORVANE_APP_EXPORT bool OrvaneApplicationMain(orvane::engine::ApplicationHost* host) {
  if (host == nullptr || host->root_view == nullptr) return false;
  CaptureChannels::install(*host);
  auto* root = new QWidget(host->root_view);
  root->setObjectName("OrvaneApp");
  root->setAutoFillBackground(true);
  QPalette palette = root->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kPageSombre));
  root->setPalette(palette);
  // The root view must already have its layout here.
  host->root_view->layout()->addWidget(root);
  return true;
}
