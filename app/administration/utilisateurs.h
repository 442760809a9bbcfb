#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

class ApiOrvane;
class BarreFine;
class BoutonIcone;
class QAbstractButton;
class QLineEdit;
class QVBoxLayout;
class ThemedText;

// The users tab: a search (sent 400 ms after the last keystroke), the count and the pager (50 a
// page), and one row per account, which opens its record.
class Utilisateurs : public QWidget {
  Q_OBJECT

 public:
  explicit Utilisateurs(ApiOrvane& api, QWidget* parent = nullptr);

  // Loads the current page; only the newest answer is applied.
  QCoro::Task<> _charger();

  int page() const { return _page; }
  qint64 total() const { return _total; }
  bool occupe() const { return _occupe; }
  QLineEdit* recherche() const { return _recherche; }
  ThemedText* erreur() const { return _erreur; }
  ThemedText* compte() const { return _compte; }
  ThemedText* pagination() const { return _pagination; }
  QAbstractButton* precedent() const;
  QAbstractButton* suivant() const;
  QAbstractButton* actualiser() const;
  // The rows shown, in order.
  QList<QAbstractButton*> lignes() const;

  // The title of a row: its non-blank names, else its e-mail.
  static QString titre(const QJsonObject& ligne);

 signals:
  void charge();  // after each load, applied or failed

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _lancer();
  void _actualiser();
  void _remplir();  // the rows of the page
  QCoro::Task<> _ouvrir(qint64 id, QString titre);

  ApiOrvane& _api;
  int _page = 1;
  qint64 _total = 0;
  bool _occupe = false;
  bool _demarre = false;
  int _generation = 0;
  std::optional<QString> _messageErreur;
  QJsonArray _lignes;
  QTimer _delai;

  QLineEdit* _recherche;
  BoutonIcone* _actualiserBouton;
  ThemedText* _erreur;
  BarreFine* _barre;
  ThemedText* _compte;
  BoutonIcone* _precedent;
  ThemedText* _pagination;
  BoutonIcone* _suivant;
  QWidget* _liste;
  QVBoxLayout* _rangees;
};
