#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <app/apparence/controles/panel.h>
#include <app/apparence/theme_orvane.h>
#include <orvane_capture/capture_types.h>

struct ExportChoices;
class Hint;
class LiveEstimate;
class OrvaneCapture;
class ProgressLine;
class QStackedWidget;
class RecorderButton;
class ThemedText;

// The take as recorded: green when it went well, orange when it was interrupted or salvaged
// after a crash; its length, size and frames, and "Explorateur".
class ResultCard : public Panel, public Reconstructible {
  Q_OBJECT

 public:
  explicit ResultCard(std::function<void()> reveal, QWidget* parent = nullptr);

  // `cursorTrack`: the take's sidecar holds the cursor's path.
  void setValues(const RecordingResult& take, std::optional<qint64> bytes, bool cursorTrack);
  void reconstruire() override;

  // "Prise originale · 12.3 s · 1920×1080 · audio".
  static QString title(const RecordingResult& take);
  static QString detail(const RecordingResult& take, std::optional<qint64> bytes, bool cursorTrack);
  // Mebibytes with a decimal point: "5.0 Mo", "1.00 Go"; "-" when unknown.
  static QString size(std::optional<qint64> bytes);
  // Interrupted or salvaged.
  static bool troubled(const RecordingResult& take);

  bool warned() const { return _troubled; }
  QString titleText() const;
  QString detailText() const;
  RecorderButton* revealButton() const { return _reveal; }

 private:
  bool _troubled = false;
  ThemedText* _icon;
  ThemedText* _title;
  ThemedText* _detail;
  RecorderButton* _reveal;
};

// What the export will make: the shape line and "Réglages", the live estimate, then "Exporter" or,
// during an export, its progress and "Annuler".
class ExportSummary : public Panel {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> settings;
    std::function<void()> exportTake;
    std::function<void()> cancel;
  };
  struct Values {
    RecordingResult take;
    QList<OrvaneSegment> kept;
    bool exporting = false;
    double progress = 0;
    // Every passage was cut away: the export is refused, with this reason.
    bool nothingKept = false;
  };
  static inline const QString kNothingKept =
      QStringLiteral("Tous les passages ont été retirés : il ne reste rien à exporter.");

  ExportSummary(OrvaneCapture& capture, ExportChoices& settings, Actions actions, QWidget* parent = nullptr);

  void setValues(const Values& values);

  // "Paysage · Natif · Compact", "9:16 · 1080p · Standard · sans son".
  static QString shapeLine(const ExportChoices& settings);
  // "Export 42 %".
  static QString progressLine(double progress);

  QString shapeText() const;
  RecorderButton* settingsButton() const { return _settings; }
  RecorderButton* exportButton() const { return _export; }
  RecorderButton* cancelButton() const { return _cancel; }
  ProgressLine* progressBar() const { return _progressBar; }
  QString progressText() const;
  // The reason shown under a refused export, else empty.
  QString refusal() const;
  LiveEstimate* estimate() const { return _estimate; }

 private:
  ExportChoices& _exportChoices;
  ThemedText* _shape;
  RecorderButton* _settings;
  LiveEstimate* _estimate;
  QStackedWidget* _bottom;
  QWidget* _running;
  QWidget* _idle;
  ProgressLine* _progressBar;
  ThemedText* _progress;
  RecorderButton* _cancel;
  RecorderButton* _export;
  Hint* _refusal;
};

// The last export of the take: its size and length, "Explorateur" and "Terminé".
class ExportedCard : public Panel, public Reconstructible {
  Q_OBJECT

 public:
  ExportedCard(std::function<void()> reveal, std::function<void()> done, QWidget* parent = nullptr);

  void setValues(const ExportResult& exported);
  void reconstruire() override;

  // "1920×1080 · 42.5 s".
  static QString detail(const ExportResult& exported);

  QString detailText() const;
  RecorderButton* revealButton() const { return _reveal; }
  RecorderButton* doneButton() const { return _done; }

 private:
  ThemedText* _detail;
  RecorderButton* _reveal;
  RecorderButton* _done;
};
