#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <app/comptes/compte_pieces.h>
#include "envoi_version.h"

class ApiOrvane;
class AuthButton;
class BarreFine;
class QPlainTextEdit;
class Segmented;
class ThemedText;

// "Publier une version": the platform, the installer, version, build and release notes, then the
// upload with its progress. While it sends, the form is locked and the dialog only offers to cancel.
class DialoguePublication : public DialogueOrvane {
  Q_OBJECT

 public:
  // Asks for a file to open, given the dialog and the type group ("windows (*.exe *.msi)"); "" when
  // the user cancels.
  using Selecteur = std::function<QString(QWidget* parent, const QString& groupe)>;

  explicit DialoguePublication(ApiOrvane& api, QWidget* contexte, Selecteur selecteur = {});

  // Lets the user pick the installer.
  void _choisir();
  // Checks the form and publishes; closes with true once published.
  QCoro::Task<> _envoyer();

  // The platform's extensions, without their dots.
  static QStringList extensions(const QString& plateforme);

  bool envoiEnCours() const { return _progression.has_value(); }
  const QString& plateforme() const { return _plateforme; }
  const QString& fichier() const { return _fichier; }
  Segmented* plateformes() const { return _plateformes; }
  AuthButton* boutonFichier() const { return _boutonFichier; }
  Champ* version() const { return _version; }
  Champ* build() const { return _build; }
  QPlainTextEdit* notes() const { return _notes; }
  BarreFine* barre() const { return _barre; }
  ThemedText* statut() const { return _statut; }
  TexteSelectionnable* erreur() const { return _erreur; }
  QAbstractButton* fermer() const { return _fermer; }
  QAbstractButton* publier() const { return _publier; }

  // The wait before a chunk is resent; tests record it.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> patienter;

 protected:
  // Esc and the window's close do nothing while sending.
  void reject() override;

 private:
  void _poserFichier(const QString& chemin);
  void _actualiser();

  ApiOrvane& _api;
  Selecteur _selecteur;
  QString _plateforme = QStringLiteral("windows");
  QString _fichier;
  qint64 _taille = 0;
  std::optional<double> _progression;
  QString _texteStatut;
  std::optional<QString> _messageErreur;
  std::shared_ptr<bool> _annule = std::make_shared<bool>(false);

  Segmented* _plateformes;
  AuthButton* _boutonFichier;
  Champ* _version;
  Champ* _build;
  QPlainTextEdit* _notes;
  BarreFine* _barre;
  ThemedText* _statut;
  TexteSelectionnable* _erreur;
  QAbstractButton* _fermer;
  QAbstractButton* _publier;
};
