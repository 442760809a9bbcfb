#pragma once

#include <QJsonObject>
#include <QWidget>

class ApiOrvane;
class Chargeur;

// The dashboard tab: "tableau" loaded, then the figures as tiles flowing in rows; "Actualiser" or a pull
// down from its top loads it again.
class Tableau : public QWidget {
  Q_OBJECT

 public:
  explicit Tableau(ApiOrvane& api, QWidget* parent = nullptr);
  Chargeur* chargeur() const { return _chargeur; }

  // The tiles' values, in order: accounts, new in 30 days, exported videos.
  static QStringList valeurs(const QJsonObject& reponse);

 private:
  Chargeur* _chargeur;
};
