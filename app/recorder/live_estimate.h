#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "export_choices.h"

class OrvaneCapture;
class Stat;
class ThemedText;

// What an export of the take with the current settings will produce, as the capture plugin
// computes it without exporting. Compact: one line (the take's export summary); full: a row of
// figures (the export screen's bottom bar).
class LiveEstimate : public QWidget {
  Q_OBJECT

 public:
  LiveEstimate(OrvaneCapture& capture, QString videoPath, QString metadataPath, ExportChoices& settings,
               QList<OrvaneSegment> kept, bool compact, QWidget* parent = nullptr);

  // A new description from the parent's rebuild: asks again, after a quiet period, only when the
  // settings' signature or the take changed.
  void describe(QString videoPath, QString metadataPath, QList<OrvaneSegment> kept);

  // The answer shown; none while waiting for one.
  const std::optional<OrvaneExportEstimate>& estimate() const { return _estimate; }
  // A delayed request is waiting for its quiet period to end.
  bool refreshPending() const { return _debounce.isActive(); }

  static constexpr int kQuietMilliseconds = 160;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _refresh(bool immediate = false);
  QCoro::Task<> _fetch();
  void _build();

  OrvaneCapture& _capture;
  QString _videoPath;
  QString _metadataPath;
  ExportChoices& _settings;
  QList<OrvaneSegment> _kept;
  bool _compact;

  std::optional<OrvaneExportEstimate> _estimate;
  QString _lastSignature;
  QString _lastVideoPath;
  QString _lastMetadataPath;
  QTimer _debounce;
  int _generation = 0;
  bool _shown = false;

  ThemedText* _waiting = nullptr;
  ThemedText* _line = nullptr;  // compact form
  QWidget* _figures = nullptr;  // full form
  Stat* _size = nullptr;
  Stat* _shape = nullptr;
  Stat* _duration = nullptr;
  Stat* _bitrate = nullptr;
};
