#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;
class RecorderButton;
class ThemedText;

// A tinted box with rounded corners: an icon and a message, in the colour of what it tells.
class Banner : public QWidget {
  Q_OBJECT

 public:
  using Colour = std::function<QColor()>;

  Banner(char32_t icon, Colour colour, double fill, QWidget* parent = nullptr);

  QString message() const;
  void setMessage(const QString& message);
  QColor colour() const { return _colour(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QHBoxLayout* row() const { return _row; }
  QVBoxLayout* column() const { return _column; }

 private:
  Colour _colour;
  double _fill;
  QVBoxLayout* _column;
  QHBoxLayout* _row;
  ThemedText* _message;
};

// The recorder's error, in red.
class ErrorBanner : public Banner {
  Q_OBJECT

 public:
  explicit ErrorBanner(QWidget* parent = nullptr);
};

// A notice about the take under review (salvaged, interrupted, opened from disk), in orange, with
// a close button and "Voir le diagnostic".
class NoticeBanner : public Banner {
  Q_OBJECT

 public:
  NoticeBanner(std::function<void()> hide, std::function<void()> diagnostics, QWidget* parent = nullptr);

  RecorderButton* hideButton() const { return _hide; }
  RecorderButton* diagnosticsButton() const { return _diagnostics; }

 private:
  RecorderButton* _hide;
  RecorderButton* _diagnostics;
};
