#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "recorder_dialogs.h"

class CaptureSettings;
class CountdownOverlay;
class ErrorBanner;
class ExportSummary;
class ExportedCard;
class LiveReadout;
class NoticeBanner;
class PermissionGate;
class PreviewCard;
class QScrollArea;
class QShortcut;
class QVBoxLayout;
class RecordButton;
class RecorderButton;
class RecorderScreenState;
class ResultCard;
class Spinner;

// The home of a signed-in user: the header, then one body for the recorder's state (a spinner
// while listing, the permission gate, the capture settings, the live readout of a take, or the
// take under review with its export), the error banner, the round record button and the countdown
// veil. It owns the recorder's state and follows its every change; the views are made once and
// updated, so that focus, the native preview and the live estimate live on.
// Ctrl+Alt+S starts or stops a take and Ctrl+Alt+R marks a retake, anywhere in the window.
class RecorderScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kColumnWidth = 760;
  static constexpr int kTakeColumnWidth = 880;

  // Without an asker the state's questions are dialogs in the window.
  explicit RecorderScreen(std::unique_ptr<RecorderAsker> asker = nullptr, QWidget* parent = nullptr);
  ~RecorderScreen() override;

  RecorderScreenState& state() const { return *_state; }

  // The views, as shown now.
  enum class Body { loading, gate, settings, live, take };
  Body body() const { return _body; }
  CaptureSettings* settings() const { return _settings; }
  PermissionGate* gate() const { return _gate; }
  LiveReadout* liveReadout() const { return _live; }
  PreviewCard* previewCard() const;
  ResultCard* resultCard() const { return _resultCard; }
  ExportSummary* exportSummary() const { return _summary; }
  ExportedCard* exportedCard() const { return _exportedCard; }
  NoticeBanner* noticeBanner() const { return _notice; }
  ErrorBanner* errorBanner() const { return _error; }
  // The error as shown, or none while hidden.
  std::optional<QString> shownError() const;
  RecordButton* recordButton() const { return _recordButton; }
  CountdownOverlay* countdown() const { return _countdown; }
  RecorderButton* openVideoButton() const { return _openVideo; }
  RecorderButton* backButton() const { return _back; }
  RecorderButton* editTakeButton() const { return _editTake; }
  RecorderButton* importAndEditButton() const { return _importAndEdit; }
  QScrollArea* scrollArea() const { return _scroll; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildHeader();
  QWidget* _buildIdle();
  QWidget* _buildTakeView();
  void _update();
  void _updateTake();
  void _placeOverlays();
  void _toggleFromShortcut();

  RecorderScreenState* _state = nullptr;
  Body _body = Body::loading;

  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _bodyColumn = nullptr;
  QWidget* _loading = nullptr;
  PermissionGate* _gate = nullptr;
  QWidget* _idle = nullptr;
  CaptureSettings* _settings = nullptr;
  RecorderButton* _openVideo = nullptr;
  LiveReadout* _live = nullptr;
  QWidget* _takeView = nullptr;
  QVBoxLayout* _takeColumn = nullptr;
  NoticeBanner* _notice = nullptr;
  QPointer<PreviewCard> _previewCard;
  QString _previewCardPath;
  ResultCard* _resultCard = nullptr;
  ExportSummary* _summary = nullptr;
  ExportedCard* _exportedCard = nullptr;
  RecorderButton* _back = nullptr;
  RecorderButton* _editTake = nullptr;
  RecorderButton* _importAndEdit = nullptr;
  QScrollArea* _errorArea = nullptr;
  QWidget* _errorGap = nullptr;
  QWidget* _buttonBand = nullptr;
  ErrorBanner* _error = nullptr;
  RecordButton* _recordButton = nullptr;
  CountdownOverlay* _countdown = nullptr;
  QShortcut* _recordShortcut = nullptr;
  QShortcut* _retakeShortcut = nullptr;
  bool _updateCheckAsked = false;
};
