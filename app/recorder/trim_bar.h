#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <orvane_capture/capture_types.h>

class OrvanePreviewController;
class RangeSlider;
class RecorderButton;
class ThemedText;

// One cut passage of the take: a pill tinted with the warning colour, with a scissors icon, the
// passage's times and a close button that restores the passage. Without a remove action the
// close button is disabled.
class CutChip : public QWidget {
  Q_OBJECT

 public:
  CutChip(QString label, std::function<void()> remove, QWidget* parent = nullptr);

  QString label() const;
  RecorderButton* closeButton() const { return _close; }
  void setRemove(std::function<void()> remove);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedText* _label;
  RecorderButton* _close;
  std::function<void()> _remove;
};

// Narrows and cuts a take under review through its preview controller: a two-handle slider over
// the take with the cuts, a pending cut and the playhead drawn over it; play/pause, the kept range
// and "Tout garder"; the two-press cut button; a chip per cut. It follows every change of the
// controller. Disabled (during an export), only "Annuler" of a pending cut still answers.
class TrimBar : public QWidget {
  Q_OBJECT

 public:
  // Two presses closer than this in time make no cut.
  static constexpr std::chrono::microseconds kShortestCut{100'000};

  TrimBar(OrvanePreviewController& controller, bool enabled, QWidget* parent = nullptr);

  bool barEnabled() const { return _enabled; }
  void setBarEnabled(bool enabled);
  // The playhead time at which a cut was begun; none while no cut is pending.
  std::optional<std::chrono::microseconds> cutStart() const { return _cutStart; }
  // Forgets a pending cut (another take is shown).
  void dropPendingCut();

  // The cut button: the first press notes the playhead, the second cuts from there to the
  // playhead, in either order, when the two are more than 0.1 s apart.
  QCoro::Task<> onCutButton();

  RangeSlider* slider() const { return _slider; }
  RecorderButton* playButton() const { return _play; }
  RecorderButton* keepAllButton() const { return _keepAll; }
  RecorderButton* cutButton() const { return _cut; }
  RecorderButton* cancelCutButton() const { return _cancel; }
  QString keptText() const;
  QString cutStartText() const;
  QList<CutChip*> chips() const { return _chips; }

  // The mark layer's scale: the x of a time on a bar `width` wide for a take of `duration`.
  static double markX(std::chrono::microseconds time, std::chrono::microseconds duration, double width);

 private:
  class Marks;

  void _refresh();
  void _refreshChips();
  void _onSliderMoved(double lower, double upper);

  OrvanePreviewController& _controller;
  bool _enabled;
  std::optional<std::chrono::microseconds> _cutStart;

  RangeSlider* _slider;
  Marks* _marks;
  RecorderButton* _play;
  ThemedText* _kept;
  RecorderButton* _keepAll;
  RecorderButton* _cut;
  RecorderButton* _cancel;
  ThemedText* _since;
  QWidget* _chipBox;
  QList<CutChip*> _chips;
  QList<OrvaneSegment> _shownCuts;
  bool _chipsEnabled = true;
};
