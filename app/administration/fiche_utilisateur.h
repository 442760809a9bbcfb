#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <app/services/api_orvane.h>
#include <app/comptes/compte_pieces.h>

class Chargeur;

// The record of one account: its address, phone and dates, the block button, its machines and its
// last videos. Raising the reload counter replaces the loader, which loads the record again.
class FicheUtilisateur : public PageTitree {
  Q_OBJECT

 public:
  FicheUtilisateur(ApiOrvane& api, qint64 id, const QString& titre, QWidget* parent = nullptr);

  // Runs one "admin.php" action: on success the record reloads and "C'est fait" tells the given
  // text; a refusal shows "Refusé" with the service's message.
  QCoro::Task<> _agir(QString action, CorpsOrvane corps, QString succes);

  Chargeur* chargeur() const { return _chargeur; }
  int rechargements() const { return _rechargement; }

  // The account object of a reply: "fiche", else "compte", else empty.
  static QJsonObject compteDe(const QJsonObject& reponse);
  // The flag "bloque" sent as true, 1 or "1".
  static bool bloque(const QJsonObject& compte);

 private:
  void _construire();
  QWidget* _contenu(const QJsonObject& reponse);
  QCoro::Task<> _basculer(bool bloqueMaintenant);

  ApiOrvane& _api;
  qint64 _id;
  int _rechargement = 0;
  Chargeur* _chargeur = nullptr;
};
