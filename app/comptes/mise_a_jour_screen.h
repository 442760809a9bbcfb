#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "compte_pieces.h"
#include "mise_a_jour_orvane.h"

class AuthButton;
class QProgressBar;
class ThemedText;

// "Mise à jour": the installed and the announced version, the checker's message and progress, the
// release notes and the one button the phase calls for. Follows every change of the checker; on its
// first show it installs at once when asked (and a version is known), else checks, unless a download
// is already under way.
class MiseAJourScreen : public PageTitree {
  Q_OBJECT

 public:
  explicit MiseAJourScreen(bool installerAussitot = false, MiseAJourOrvane* verificateur = nullptr,
                           QWidget* parent = nullptr);

  MiseAJourOrvane& verificateur() const { return _verificateur; }
  bool installerAussitot() const { return _installerAussitot; }

  // The views, for the tests.
  ThemedText* icone() const { return _icone; }
  ThemedText* installee() const { return _installee; }
  ThemedText* nouvelle() const { return _nouvelle; }
  TexteSelectionnable* messageVue() const { return _message; }
  QProgressBar* barre() const { return _barre; }
  TexteSelectionnable* notes() const { return _notes; }
  AuthButton* annulerBouton() const { return _annuler; }
  AuthButton* mettreAJourBouton() const { return _mettreAJour; }
  AuthButton* rechercherBouton() const { return _rechercher; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _actualiser();
  QCoro::Task<> _confirmerPuisInstaller();

  MiseAJourOrvane& _verificateur;
  bool _installerAussitot;
  bool _premiereVue = true;
  ThemedText* _icone;
  ThemedText* _installee;
  ThemedText* _nouvelle;
  TexteSelectionnable* _message;
  QProgressBar* _barre;
  QWidget* _nouveautes;
  TexteSelectionnable* _notes;
  AuthButton* _annuler;
  AuthButton* _mettreAJour;
  AuthButton* _rechercher;
};

// Pushes the update screen on the navigator above `contexte` and completes when it leaves.
QCoro::Task<> ouvrirMiseAJour(QWidget* contexte, bool installerAussitot = false, MiseAJourOrvane* verificateur = nullptr);

// The announcement of a newer version: true for "Mettre à jour", false for "Plus tard", none when
// dismissed without a choice.
QCoro::Task<std::optional<bool>> annoncerMiseAJour(QWidget* contexte, VersionDistante version);
