#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStackedWidget;
class QTabBar;

// One numbered step of a help section.
struct Etape {
  QString titre;
  QString texte;
};

// One help section, shown as one tab of the help screen.
struct Rubrique {
  QString titre;
  QString icone;  // icon name in the icon font
  QString introduction;
  QList<Etape> etapes;
  QString titreExemple;
  QStringList exemple;
  QStringList astuces;
};

// The help content built into the application, in tab order.
const QList<Rubrique>& rubriquesAide();

// "Comment ça marche": a top bar with the back button, the title and one tab per section, over the
// selected section. Starts on the first section; a click on a tab or a sideways swipe changes it.
class CommentCaMarcheScreen : public QWidget {
  Q_OBJECT

 public:
  explicit CommentCaMarcheScreen(QWidget* parent = nullptr);

  int rubriqueCourante() const;
  void choisirRubrique(int index);
  QTabBar* onglets() const { return _onglets; }
  // The view of one section: a scrolling column at most 720 pixels wide.
  QWidget* vueRubrique(int index) const;

 protected:
  // A sideways swipe (a horizontal scroll of the touchpad or the wheel) moves to the next or
  // previous section.
  void wheelEvent(QWheelEvent* event) override;

 private:
  QTabBar* _onglets;
  QStackedWidget* _pages;
  int _balayage = 0;
};

// Pushes the help screen as a full page on the navigator above `depuis` (else the application's)
// and completes once it has left. Does nothing without a navigator.
QCoro::Task<> ouvrirCommentCaMarche(QWidget* depuis);
