#include "environnement_montage.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

#include "commun_montage.h"
#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/apparence/polices.h>

namespace {

struct SupprimerPlusTard {
  void operator()(QObject* objet) const { objet->deleteLater(); }
};

QString feuilleDialogue() {
  return QStringLiteral(
             "QDialog { background: %1; } QLabel { color: %2; } "
             "QLineEdit { background: %3; color: %2; border: 1px solid %4; border-radius: 8px; padding: 7px 9px; } "
             "QPushButton { background: %3; color: %2; border: none; border-radius: 8px; padding: 8px 16px; } "
             "QPushButton#principal { background: %5; color: white; }")
      .arg(CouleursMontage::surface().name(), CouleursMontage::texte().name(), CouleursMontage::sureleve().name(),
           CouleursMontage::ligne().name(), CouleursMontage::accent().name());
}

// "Annuler" at the left, then the dialog's own action, as in every dialog of the program.
QHBoxLayout* boutonsAnnulerPuis(const QString& action, QDialog& dialogue) {
  auto* ligne = new QHBoxLayout;
  ligne->addStretch(1);
  auto* annuler = new QPushButton(QStringLiteral("Annuler"), &dialogue);
  auto* principal = new QPushButton(action, &dialogue);
  principal->setObjectName(QStringLiteral("principal"));
  principal->setDefault(true);
  QObject::connect(annuler, &QPushButton::clicked, &dialogue, &QDialog::reject);
  QObject::connect(principal, &QPushButton::clicked, &dialogue, &QDialog::accept);
  ligne->addWidget(annuler);
  ligne->addWidget(principal);
  return ligne;
}

}  // namespace

const GroupeFichiers& groupeVideos() {
  static const GroupeFichiers g{QStringLiteral("Vidéos"),
                                {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("mkv"),
                                 QStringLiteral("avi"), QStringLiteral("webm"), QStringLiteral("wmv")}};
  return g;
}

const GroupeFichiers& groupeImages() {
  static const GroupeFichiers g{QStringLiteral("Images"),
                                {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                                 QStringLiteral("bmp"), QStringLiteral("gif")}};
  return g;
}

const GroupeFichiers& groupeVideosEtImages() {
  static const GroupeFichiers g{QStringLiteral("Vidéos et images"), groupeVideos().extensions + groupeImages().extensions};
  return g;
}

const GroupeFichiers& groupeSons() {
  static const GroupeFichiers g{QStringLiteral("Sons"),
                                {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                 QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("wma"), QStringLiteral("opus")}};
  return g;
}

QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QList<GroupeFichiers> groupes) {
  QStringList filtres;
  for (const GroupeFichiers& g : groupes) {
    QStringList motifs;
    for (const QString& e : g.extensions) motifs << QStringLiteral("*.") + e;
    filtres << g.libelle + QStringLiteral(" (") + motifs.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  std::unique_ptr<QFileDialog, SupprimerPlusTard> dialogue(new QFileDialog(parent));
  dialogue->setFileMode(QFileDialog::ExistingFiles);
  dialogue->setNameFilters(filtres);
  QPointer<QFileDialog> garde(dialogue.get());
  dialogue->open();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  if (!garde || reponse != QDialog::Accepted) co_return {};
  co_return dialogue->selectedFiles();
}

QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QString libelle, QStringList extensions) {
  return choisirFichiers(parent, QList<GroupeFichiers>{{std::move(libelle), std::move(extensions)}});
}

QCoro::Task<QStringList> choisirVideosEtImages(QWidget* parent) {
  return choisirFichiers(parent, QList<GroupeFichiers>{groupeVideosEtImages(), groupeVideos(), groupeImages()});
}

QCoro::Task<std::optional<QString>> demanderNomProjet(QWidget* parent, QString nom) {
  std::unique_ptr<QDialog, SupprimerPlusTard> dialogue(new QDialog(parent));
  dialogue->setObjectName(QStringLiteral("renommerProjet"));
  dialogue->setWindowTitle(QStringLiteral("Renommer le projet"));
  auto* colonne = new QVBoxLayout(dialogue.get());
  auto* titre = new QLabel(QStringLiteral("Renommer le projet"), dialogue.get());
  titre->setFont(Polices::texte(15, QFont::Bold));
  auto* champ = new QLineEdit(nom, dialogue.get());
  champ->setObjectName(QStringLiteral("champNom"));
  champ->setMinimumWidth(320);
  champ->selectAll();
  QObject::connect(champ, &QLineEdit::returnPressed, dialogue.get(), &QDialog::accept);
  colonne->addWidget(titre);
  colonne->addWidget(champ);
  colonne->addLayout(boutonsAnnulerPuis(QStringLiteral("Renommer"), *dialogue));
  // Set once the buttons have their names: a name given later does not restyle a button.
  dialogue->setStyleSheet(feuilleDialogue());
  QPointer<QDialog> garde(dialogue.get());
  dialogue->open();
  champ->setFocus();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  if (!garde || reponse != QDialog::Accepted) co_return std::nullopt;
  co_return champ->text();
}

QCoro::Task<bool> confirmerSuppression(QWidget* parent, QString nom) {
  std::unique_ptr<QDialog, SupprimerPlusTard> dialogue(new QDialog(parent));
  dialogue->setObjectName(QStringLiteral("supprimerProjet"));
  dialogue->setWindowTitle(QStringLiteral("Supprimer le projet ?"));
  auto* colonne = new QVBoxLayout(dialogue.get());
  auto* titre = new QLabel(QStringLiteral("Supprimer le projet ?"), dialogue.get());
  titre->setFont(Polices::texte(15, QFont::Bold));
  auto* texte = new QLabel(QStringLiteral("« ") + nom +
                               QStringLiteral(" » sera supprimé. Vos fichiers vidéo, eux, restent sur le disque."),
                           dialogue.get());
  texte->setWordWrap(true);
  texte->setTextFormat(Qt::PlainText);
  colonne->addWidget(titre);
  colonne->addWidget(texte);
  colonne->addLayout(boutonsAnnulerPuis(QStringLiteral("Supprimer"), *dialogue));
  // The red filled button of a deletion.
  dialogue->setStyleSheet(feuilleDialogue() + QStringLiteral(" QPushButton#principal { background: %1; }")
                                                   .arg(CouleursMontage::erreur().name()));
  QPointer<QDialog> garde(dialogue.get());
  dialogue->open();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  co_return garde && reponse == QDialog::Accepted;
}

StockageProjets EnvironnementMontage::projets() const {
  return stockage ? *stockage : StockageProjets(DossiersMontage::sousMaintenant(QStringLiteral("projets")));
}

QCoro::Task<QStringList> EnvironnementMontage::videos(QWidget* parent) const {
  return choisirVideos ? choisirVideos(parent) : choisirVideosEtImages(parent);
}

QCoro::Task<QStringList> EnvironnementMontage::fichiers(QWidget* parent, QString libelle, QStringList extensions) const {
  return choisir ? choisir(parent, std::move(libelle), std::move(extensions))
                 : choisirFichiers(parent, std::move(libelle), std::move(extensions));
}
