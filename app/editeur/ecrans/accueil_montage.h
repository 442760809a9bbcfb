#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "environnement_montage.h"
#include <app/editeur/modele/heure_locale.h>
#include <app/editeur/modele/stockage_projets.h>

class QLabel;
class Projet;

// "05/03/2025 à 09:07", from the date's own calendar fields.
QString formatDate(const HeureLocale& date);
// "2 projets n'ont pas pu être ouverts : a.json, b.json", naming at most the first ten files.
QString texteIllisibles(const QStringList& fichiers);
// The file name of a path (after its last slash or backslash) without its extension; a name whose
// only dot is its first character stays whole.
QString sansExtension(const QString& chemin);

// The picture of a project's card: a frame of its first source, probed once.
class VignetteProjet : public QWidget {
  Q_OBJECT

 public:
  explicit VignetteProjet(QString source, QWidget* parent = nullptr);
  std::optional<double> duree() const { return _duree; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> _sonder();

  QString _source;
  std::optional<double> _duree;
  bool _estImage = false;
};

// The editor's home: new project, import of videos, and the stored projects as cards to open,
// rename or delete.
class AccueilMontage : public QWidget {
  Q_OBJECT

 public:
  explicit AccueilMontage(EnvironnementMontage environnement = {}, QWidget* parent = nullptr);
  ~AccueilMontage() override;

  const QList<ResumeProjet>& resumes() const { return _resumes; }
  const QStringList& illisibles() const { return _illisibles; }
  bool charge() const { return _charge; }
  QWidget* carte(const QString& id) const;

  QCoro::Task<> recharger();
  QCoro::Task<> nouveau(bool importer);
  QCoro::Task<> ouvrirCarte(ResumeProjet resume);
  QCoro::Task<> renommer(ResumeProjet resume);
  QCoro::Task<> supprimer(ResumeProjet resume);

 signals:
  void recharge();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* objet, QEvent* evenement) override;

 private:
  QCoro::Task<> _ouvrir(Projet projet, QStringList fichiers);
  void _construireCartes();
  void _placerCartes();

  EnvironnementMontage _env;
  QList<ResumeProjet> _resumes;
  QStringList _illisibles;
  bool _charge = false;
  int _generation = 0;
  QWidget* _liste;
  QWidget* _attente;
  QLabel* _vide;
  QWidget* _bandeauIllisibles;
  QLabel* _texteIllisibles;
  QWidget* _grille;
  QList<QWidget*> _cartes;
};
