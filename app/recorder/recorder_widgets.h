#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include <app/apparence/controles/spinner.h>
#include <app/apparence/controles/themed_text.h>

// The colours of the recorder's views for the palette in effect (themeClair), read at each paint.
struct RecorderColours {
  static QColor accent();
  static QColor error();
  static QColor divider();
  static QColor warning();  // orange: cuts, salvaged takes, a loud or silent microphone
  static QColor success();  // green: a take or an export that went well
  static QColor text();
  static QColor secondary();
  static QColor faint();
  static QColor surface();
  static QColor page();
};

// Runs an operation started from a control to its end on its own; whatever it throws is logged
// under `what`, never passed on (a click handler has nobody to hand a failure to).
void runDetached(QCoro::Task<> task, const char* what);

// An icon glyph of the icon font in a square of `pixels`, in a colour read at each paint.
ThemedText* makeGlyph(char32_t icon, double pixels, ThemedText::Colour colour, QWidget* parent = nullptr);

// The recorder's buttons, painted in the palette in effect: a text button (icon and label in a
// colour), an outlined one (a border, the label in a colour) or a filled one (the colour as fill,
// white label). Without a label it is a square icon button. Disabled, it is drawn at 40 % and shows
// the ordinary pointer.
class RecorderButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Kind { text, outlined, filled };
  using Colour = std::function<QColor()>;

  RecorderButton(Kind kind, QString label, char32_t icon, Colour colour, QWidget* parent = nullptr);

  Kind kind() const { return _kind; }
  QString label() const { return text(); }
  char32_t iconCode() const { return _icon; }
  QColor colour() const { return _colour(); }
  QColor borderColour() const;

  void setLabel(const QString& label);
  void setIconCode(char32_t icon);
  void setColour(Colour colour);
  // The outline's colour; the divider colour when none was given.
  void setBorderColour(Colour colour);
  void setIconPixels(double pixels);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void _updateCursor();

  Kind _kind;
  char32_t _icon;
  Colour _colour;
  Colour _border;
  double _iconPixels = 16;
  bool _hovered = false;
  bool _keyboardFocus = false;  // the focus ring shows only for focus reached from the keyboard
};

// A bar 5 pixels high with rounded ends: the accent over the divider colour, filled to a fraction.
class ProgressLine : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressLine(QWidget* parent = nullptr);

  double fraction() const { return _fraction; }
  void setFraction(double fraction);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _fraction = 0;
};
