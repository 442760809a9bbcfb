#pragma once

#include <QWidget>
#include <chrono>

#include <app/apparence/controles/panel.h>

class OrvanePreview;
class OrvanePreviewController;
class TrimBar;
class ThemedText;

// The take under review: its native preview at the take's proportions (never taller than 190
// pixels, rounded corners), then, once the controller is ready, the lead-in hint and the trim bar;
// before that a spinner. Disabled during an export.
class PreviewCard : public Panel {
  Q_OBJECT

 public:
  static constexpr double kMaxPreviewHeight = 190;
  // A lead-in longer than this is worth telling.
  static constexpr std::chrono::microseconds kToldLeadIn{300'000};

  PreviewCard(OrvanePreviewController& controller, double aspectRatio, bool enabled, std::chrono::microseconds leadIn,
              QWidget* parent = nullptr);

  void setAspectRatio(double aspectRatio);
  void setCardEnabled(bool enabled);
  void setLeadIn(std::chrono::microseconds leadIn);

  // A ratio that is not a positive number shows as 16:9.
  double aspectRatio() const;
  OrvanePreview* preview() const { return _preview; }
  TrimBar* trimBar() const { return _trimBar; }
  // The lead-in line while shown, else empty.
  QString leadInHint() const;
  bool waiting() const;

 private:
  class Frame;

  void _refresh();

  OrvanePreviewController& _controller;
  std::chrono::microseconds _leadIn;
  Frame* _frame;
  OrvanePreview* _preview;
  QWidget* _spinnerBox;
  QWidget* _hintRow;
  ThemedText* _hint;
  TrimBar* _trimBar;
};
