#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QToolTip>
#include <QWidget>

namespace orvane_ui_test {

struct InfobulleMontree {
  QString texte;  // "" when none showed within the wait
  qint64 apresMs = -1;
};

// Brings the pointer onto `point` of the widget from outside its window and leaves it there until a
// tooltip shows; gives its text and how long after the pointer came to rest it showed.
inline InfobulleMontree reposerPointeur(QWidget* widget, QPoint point, int attenteMs = 3000) {
  // A tooltip being hidden stays on screen a moment.
  QToolTip::hideText();
  static_cast<void>(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  QWidget* fenetre = widget->window();
  QTest::mouseMove(fenetre, QPoint(fenetre->width() + 40, fenetre->height() + 40));
  QTest::mouseMove(widget, point);
  QElapsedTimer depuis;
  depuis.start();
  InfobulleMontree montree;
  if (QTest::qWaitFor([] { return QToolTip::isVisible(); }, attenteMs)) {
    montree.apresMs = depuis.elapsed();
    montree.texte = QToolTip::text();
  }
  QTest::mouseMove(fenetre, QPoint(fenetre->width() + 40, fenetre->height() + 40));
  QToolTip::hideText();
  return montree;
}

}  // namespace orvane_ui_test
