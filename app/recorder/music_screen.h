#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "export_choices.h"
#include <app/musique/music_library.h>
#include <app/apparence/theme_orvane.h>

class OrvaneCapture;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class ChipChoice;
class Hint;
class LabelledSlider;
class Panel;
class RangeSlider;
class RecorderButton;
class Spinner;
class Stat;
class SwitchRow;
class ThemedText;
class PieceRow;

// The "Musique de fond" page, pushed from the export screen: a built-in piece (by mood, each one
// can be auditioned) or a file of the user's own, then the balance with the voice, the repetition,
// the fades and the passage that plays. Every choice goes straight into the settings; the back
// button simply leaves.
class MusicScreen : public QWidget, public Reconstructible {
  Q_OBJECT

 public:
  MusicScreen(OrvaneCapture& capture, ExportChoices& settings, bool hasAudio, std::chrono::microseconds videoDuration,
              std::function<QCoro::Task<>()> pickOwn, QWidget* parent = nullptr);
  // Stops any audition, without waiting for it.
  ~MusicScreen() override;

  ExportChoices& settings() const { return _settings; }
  const std::optional<MusicLibrary>& library() const { return _library; }
  const std::optional<QString>& auditioned() const { return _auditioned; }
  const QString& moodFilter() const { return _moodFilter; }
  // The rows of the pieces now shown, in library order.
  QList<PieceRow*> rows() const;
  void reconstruire() override;

  // Screens at least this wide show the library at the left of the mix.
  static constexpr int kTwoColumnsWidth = 860;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _load();
  QCoro::Task<> _choose(MusicPiece piece);
  QCoro::Task<> _audition(MusicPiece piece);
  QCoro::Task<> _browse();
  void _clear();
  QWidget* _header();
  QWidget* _libraryPanel();
  QWidget* _mixColumn();
  QWidget* _trimRange();
  void _showLibrary();
  void _rebuild();
  void _arrangeColumns();

  QPointer<OrvaneCapture> _capture;
  ExportChoices& _settings;
  bool _hasAudio;
  std::chrono::microseconds _videoDuration;
  std::function<QCoro::Task<>()> _pickOwn;

  std::optional<MusicLibrary> _library;
  std::optional<QString> _auditioned;
  QString _moodFilter = QStringLiteral("Tout");

  QScrollArea* _scroll = nullptr;
  QWidget* _columns = nullptr;
  QBoxLayout* _columnsLayout = nullptr;

  Panel* _libraryBox = nullptr;
  Spinner* _loading = nullptr;
  QWidget* _loadingBox = nullptr;
  ChipChoice* _moods = nullptr;
  QWidget* _rowsBox = nullptr;
  QVBoxLayout* _rowsLayout = nullptr;
  QList<PieceRow*> _rows;
  QList<MusicPiece> _shownPieces;

  Panel* _chosenPanel = nullptr;
  QWidget* _chosenRow = nullptr;
  ThemedText* _chosenName = nullptr;
  Hint* _noMusicHint = nullptr;
  LabelledSlider* _voice = nullptr;
  LabelledSlider* _musicVolume = nullptr;
  Hint* _balanceHint = nullptr;
  Stat* _videoStat = nullptr;
  Stat* _pieceStat = nullptr;
  SwitchRow* _loop = nullptr;
  Hint* _loopHint = nullptr;
  LabelledSlider* _fadeIn = nullptr;
  LabelledSlider* _fadeOut = nullptr;
  QWidget* _passage = nullptr;
  QWidget* _trimBox = nullptr;
  Hint* _trimText = nullptr;
  RangeSlider* _trimSlider = nullptr;
};

// One built-in piece in the library: the audition button, the title over its mood, tempo and
// length, and a check when it is the chosen music. A press elsewhere on the row chooses it.
class PieceRow : public QWidget {
  Q_OBJECT

 public:
  PieceRow(MusicPiece piece, std::function<void()> onAudition, std::function<void()> onChoose,
           QWidget* parent = nullptr);

  const MusicPiece& piece() const { return _piece; }
  bool chosen() const { return _chosen; }
  bool auditioned() const { return _auditioned; }
  RecorderButton* auditionButton() const { return _listen; }
  QString detail() const;
  void setState(bool chosen, bool auditioned);
  QColor background() const;
  QColor border() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MusicPiece _piece;
  std::function<void()> _onChoose;
  bool _chosen = false;
  bool _auditioned = false;
  double _fill = 0;  // 0 plain, 1 chosen, moving between them
  RecorderButton* _listen;
  ThemedText* _check;
  class QVariantAnimation* _fade;
};
