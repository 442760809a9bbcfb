#pragma once

#include <algorithm>

#include <QToolButton>

#include <app/editeur/timeline/bouton_outil.h>
#include <QWidget>
#include <functional>

class BoutonPanneau;
class ElidedText;
class ControleurMontage;
class QBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;

// The editor's top bar: back, library toggle, the project's name, the save status, the format menu,
// the guided tour, properties toggle and the export entry. Its forms follow its own width.
class BarreHautMontage : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> quitter, basculerMedias, renommer, visite, basculerProprietes, exporter;
  };
  BarreHautMontage(ControleurMontage& c, Actions actions, QWidget* parent = nullptr);

  void fixerPanneaux(bool medias, bool proprietes);
  BoutonPanneau* boutonExport() const { return _export; }
  QWidget* menuFormat() const { return _format; }
  QLabel* statut() const { return _statut; }
  QLabel* iconeStatut() const { return _iconeStatut; }
  BoutonOutil* boutonMedias() const { return _medias; }
  BoutonOutil* boutonProprietes() const { return _proprietes; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _majProjet();
  void _majStatut();

  ControleurMontage& _c;
  Actions _actions;
  BoutonOutil* _medias;
  BoutonOutil* _proprietes;
  QPushButton* _nom;
  ElidedText* _nomCoupe;
  QLabel* _statut;
  QLabel* _iconeStatut;
  QToolButton* _format;
  BoutonPanneau* _export;
};

// The transport under the preview: time, start, frame back, play, frame forward, end, full screen.
// Where the row cannot hold the whole time beside the buttons, the time takes its own line above them.
class TransportMontage : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> basculerLecture, basculerPleinEcran;
  };
  TransportMontage(ControleurMontage& c, Actions actions, bool plein, QWidget* parent = nullptr);
  QLabel* temps() const { return _temps; }
  QToolButton* lecture() const { return _lecture; }
  bool tempsAuDessus() const { return _tempsAuDessus; }
  // The narrowest the bar can be: in its form with the time above the buttons.
  int largeurMinimum() const { return std::max(_boutonsSerres, _largeurTemps); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _majTemps();
  void _majLecture();
  void _majForme();

  ControleurMontage& _c;
  bool _plein;
  QLabel* _temps;
  QToolButton* _lecture;
  QBoxLayout* _ligneTemps;
  QBoxLayout* _ligne;
  QBoxLayout* _gauche;
  QSpacerItem* _ecartAvant;
  QSpacerItem* _ecartApres;
  int _largeurTemps = 0;  // the longest time text the project's length allows
  int _autourDuTemps = 0;  // what the one-line row needs besides the time
  int _boutonsSerres = 0;  // what the row of the buttons alone needs, closely spaced
  bool _tempsAuDessus = false;
};

// One frame at the project's output frame rate (at most 30).
double pasImage(const class Projet& projet);
