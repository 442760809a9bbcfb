#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QVBoxLayout;

// A settings card: card-surface fill, corner radius 14, a 1-pixel border (the accent at 30 % when
// one is given, else the lines colour), padding 16 across and 14 down. Its content is a column.
class Panel : public QWidget {
  Q_OBJECT

 public:
  explicit Panel(std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

  QVBoxLayout* content() const { return _content; }
  void addWidget(QWidget* widget);
  void setAccent(std::optional<QColor> accent);
  QColor borderColour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _content;
  std::optional<QColor> _accent;
};

// A horizontal line 1 pixel thick in the lines colour, taking 15 pixels of height.
class PanelDivider : public QWidget {
  Q_OBJECT

 public:
  explicit PanelDivider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
