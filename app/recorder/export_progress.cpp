/*
 * Keeps one connection to the client's progress signal, storing the fraction before the callback
 * runs, and cuts it on a stop or a new follow.
 */
#include "export_progress.h"

#include <QObject>
#include <utility>

#include <orvane_capture/orvane_capture.h>

void ExportProgress::follow(OrvaneCapture& capture, QObject* context, std::function<void()> changed) {
  stop();
  _reports = QObject::connect(&capture, &OrvaneCapture::exportProgressStream, context,
                              [this, changed = std::move(changed)](double fraction) {
                                _value = fraction;
                                changed();
                              });
}

void ExportProgress::stop() {
  if (_reports) QObject::disconnect(_reports);
  // Emptied, so a second stop disconnects nothing.
  _reports = {};
}
