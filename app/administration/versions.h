#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>

#include "dialogue_publication.h"

class ApiOrvane;
class AuthButton;
class Chargeur;
class QVBoxLayout;

// The published versions, newest first, each withdrawable while offered; "Publier une version"
// opens the publish dialog, and the list reloads after a publication.
class Versions : public QWidget {
  Q_OBJECT

 public:
  explicit Versions(ApiOrvane& api, QWidget* parent = nullptr);

  // Opens the publish dialog; reloads the list when it closes with true.
  QCoro::Task<> _publier();
  // Asks, then withdraws the version of this id.
  QCoro::Task<> _retirer(QJsonValue id);

  Chargeur* chargeur() const { return _chargeur; }
  // The floating button; its owner places it over the page.
  AuthButton* boutonPublier() const { return _boutonPublier; }
  int rechargements() const { return _rechargement; }

  // A row's title and subtitle as shown.
  static QString titre(const QJsonObject& ligne);
  static QString sousTitre(const QJsonObject& ligne);
  static bool offerte(const QJsonObject& ligne);

  // The file chooser the publish dialog uses; the system's when empty.
  DialoguePublication::Selecteur selecteur;
  std::function<QCoro::Task<>(std::chrono::milliseconds)> patienter;

 signals:
  void dialogueOuvert(DialoguePublication* dialogue);

 private:
  void _construire();
  QWidget* _contenu(const QJsonObject& reponse);

  ApiOrvane& _api;
  int _rechargement = 0;
  Chargeur* _chargeur = nullptr;
  QVBoxLayout* _pile;
  AuthButton* _boutonPublier;
};
