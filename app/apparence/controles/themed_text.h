#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

// The text with the space before ":", ";", "?", "!", "%" and "»" (and after "«") one that never breaks
// a line, as French sets them; every other character as it was.
QString frenchNoBreakSpaces(QString text);

// A text painted in a colour read at each paint, so that it follows the palette in effect. One
// line (cut with an ellipsis when asked) or, when wrapped, lines of a given height.
class ThemedText : public QWidget {
  Q_OBJECT

 public:
  using Colour = std::function<QColor()>;

  ThemedText(QString text, QFont font, Colour colour, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  void setText(QString text);
  void setColour(Colour colour);
  QColor colour() const { return _colour(); }
  // One line cut with an ellipsis when too long; it then asks for no minimum width.
  void setElided(bool elided);
  // Several lines, each `lineHeight` times the font size tall, never broken before a French
  // punctuation mark that a space parts from its word.
  void setWrapped(double lineHeight);
  void setAlignment(Qt::Alignment alignment);
  // The text as painted at the current width.
  QString displayedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return _lineHeight > 0; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _pixels() const;
  double _wrappedHeight(double width) const;

  QString _text;
  Colour _colour;
  bool _elided = false;
  double _lineHeight = 0;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
