#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include <app/services/api_orvane.h>

class AuthButton;
class QStackedLayout;
class ThemedText;

// Loads one "admin.php" action when first shown and at each reload: a turning wheel while the request
// runs, the failure with "Réessayer", or the content the builder makes from the reply. A reload
// replaces the pending request: only the newest answer is shown.
class Chargeur : public QWidget {
  Q_OBJECT

 public:
  // Given the reply and the reload, makes the content (parented by the loader).
  using Constructeur = std::function<QWidget*(const QJsonObject& reponse, std::function<void()> recharger)>;
  enum class Etat { attente, echec, pret };

  Chargeur(ApiOrvane& api, QString action, CorpsOrvane corps, Constructeur constructeur, QWidget* parent = nullptr);

  // Starts a new request and shows it.
  void _charger();

  Etat etat() const { return _etat; }
  QWidget* contenu() const { return _contenu; }  // null until a success
  QString messageEchec() const;
  AuthButton* reessayer() const { return _reessayer; }

 signals:
  void etatChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> _demander(int generation);
  void _poser(Etat etat);

  ApiOrvane& _api;
  QString _action;
  CorpsOrvane _corps;
  Constructeur _constructeur;
  int _generation = 0;
  bool _demarre = false;
  Etat _etat = Etat::attente;

  QStackedLayout* _pile;
  QWidget* _attente;
  QWidget* _echec;
  ThemedText* _message;
  AuthButton* _reessayer;
  QPointer<QWidget> _contenu;
};
