#pragma once

#include <QString>
#include <QWidget>

class ThemedText;

// A section heading: the icon (14 pixels) and the title in capitals (10.5 pixels, bold, letter
// spacing 0.9), both in the hint colour, with 10 pixels of space below.
class SectionTitle : public QWidget {
  Q_OBJECT

 public:
  SectionTitle(const QString& title, char32_t icon, QWidget* parent = nullptr);

  QString displayedTitle() const;

 private:
  ThemedText* _title;
};
