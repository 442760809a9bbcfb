/*
 * Shows the editor's dialogs without blocking the event loop and answers what the user decided as
 * an awaitable task. Each coroutine builds its dialog, opens it, suspends until `finished` is
 * emitted, then turns the result code into a value: a list of files, an optional name or a yes or
 * no. File choices go through one dialog class that works out its own list of paths and remembers
 * the last folder for the next opening. The environment's methods sit above this: they use the
 * replacement they were given, or else these dialogs and the default project folder.
 */
#include "environnement_montage.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "commun_montage.h"
#include <app/apparence/controles/feuille_dialogue.h>
#include <app/apparence/controles/themed_text.h>
#include "dialogue_export.h"
#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/apparence/polices.h>

namespace {

// Deletion goes through the event loop because the awaiting coroutine can resume, and end, while
// the dialog is still emitting `finished`; a plain delete would destroy the emitter in the middle
// of its signal.
struct SupprimerPlusTard {
  void operator()(QObject* objet) const { objet->deleteLater(); }
};

// Only the colour of the main action varies between dialogs: the accent by default, the error
// colour for a deletion.
QString feuilleMontage(QColor principal = CouleursMontage::accent()) {
  return feuilleDialogue({CouleursMontage::surface(), CouleursMontage::texte(), CouleursMontage::sureleve(),
                          CouleursMontage::ligne(), principal});
}

// "Annuler" at the left, then the dialog's own action, as in every dialog of the program.
QHBoxLayout* boutonsAnnulerPuis(const QString& action, QDialog& dialogue) {
  // The row is created without a parent, so the caller has to add it to a layout, which then takes
  // ownership.
  auto* ligne = new QHBoxLayout;
  ligne->addStretch(1);
  auto* annuler = new QPushButton(QStringLiteral("Annuler"), &dialogue);
  auto* principal = new QPushButton(action, &dialogue);
  principal->setObjectName(QStringLiteral("principal"));
  principal->setProperty("principal", true);
  principal->setDefault(true);
  // Both buttons end the dialog through its result code, which is what the coroutines awaiting
  // `finished` read.
  QObject::connect(annuler, &QPushButton::clicked, &dialogue, &QDialog::reject);
  QObject::connect(principal, &QPushButton::clicked, &dialogue, &QDialog::accept);
  ligne->addWidget(annuler);
  ligne->addWidget(principal);
  return ligne;
}

}  // namespace

const GroupeFichiers& groupeVideos() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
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
  // The 7 video extensions come first, then the 6 image ones, 13 in all. Calling the two functions
  // here builds their lists if needed, so no initialisation order has to be respected.
  static const GroupeFichiers g{QStringLiteral("Vidéos et images"), groupeVideos().extensions + groupeImages().extensions};
  return g;
}

const GroupeFichiers& groupeSons() {
  static const GroupeFichiers g{QStringLiteral("Sons"),
                                {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                 QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("wma"), QStringLiteral("opus")}};
  return g;
}

namespace {

// Where the next chooser opens: the folder of the last files chosen in this run.
QString& dernierDossier() {
  // Handed out by reference because the file dialog both reads it when it opens and writes it when
  // files are accepted. It is empty until then.
  static QString dossier;
  return dossier;
}

// The open-files dialog of the editor. The toolkit's own dialog, once a row is selected, answers
// the selected rows and drops names typed beside them; this one answers every name the field
// holds, typed or picked, and says which one does not exist rather than dropping it.
class DialogueFichiers : public QFileDialog {
 public:
  explicit DialogueFichiers(QWidget* parent) : QFileDialog(parent) {
    setFileMode(QFileDialog::ExistingFiles);
    const QString dossier = dernierDossier();
    // The remembered folder may have been removed since the last choice, so it is checked again
    // before use.
    setDirectory(!dossier.isEmpty() && QFileInfo(dossier).isDir() ? dossier : dossierVideosParDefaut());
    // These are minimums: a dialog already wider than 860 or taller than 520 keeps its size.
    resize(std::max(width(), 860), std::max(height(), 520));
    // The names take the room the other columns leave.
    if (auto* vue = findChild<QTreeView*>(QStringLiteral("treeView"))) {
      QHeaderView* entete = vue->header();
      // Left on, this would stretch the last column as well, and it would share the free width
      // with the names.
      entete->setStretchLastSection(false);
      entete->setSectionResizeMode(0, QHeaderView::Stretch);
      for (int colonne = 1; colonne < entete->count(); ++colonne)
        entete->setSectionResizeMode(colonne, QHeaderView::ResizeToContents);
    }
  }

  const QStringList& choisis() const { return _choisis; }

  void accept() override {
    // Names from the field come first, in their order; selected rows are added only when their
    // path is not already there.
    QStringList fichiers = nomsDuChamp();
    for (const QString& f : selectedFiles())
      if (!fichiers.contains(f)) fichiers << f;
    QStringList absents;
    for (const QString& f : fichiers)
      if (!QFileInfo::exists(f)) absents << QFileInfo(f).fileName();
    if (!absents.isEmpty()) {
      QMessageBox::warning(this, windowTitle(),
                           (absents.size() == 1 ? QStringLiteral("Fichier introuvable : ")
                                                : QStringLiteral("Fichiers introuvables : ")) +
                               absents.join(QStringLiteral(", ")));
      // One missing name stops the whole acceptance: the dialog stays open, and neither the chosen
      // list nor the remembered folder changes.
      return;
    }
    // A folder typed alone is opened, as the toolkit's dialog does.
    if (fichiers.size() == 1 && QFileInfo(fichiers.first()).isDir()) {
      QFileDialog::accept();
      return;
    }
    // Folders mixed with files are dropped here. If nothing but folders was given, the list ends
    // up empty and the remembered folder is kept.
    _choisis.clear();
    for (const QString& f : fichiers)
      if (!QFileInfo(f).isDir()) _choisis << f;
    if (!_choisis.isEmpty()) dernierDossier() = QFileInfo(_choisis.first()).absolutePath();
    // The file dialog's own `accept` is bypassed because it would work from its own selection. Its
    // `filesSelected` signal is therefore not emitted, and callers must read `choisis()`.
    QDialog::accept();
  }

 private:
  // The names in the field: one name, or several each between double quotes; relative ones are in
  // the folder shown.
  QStringList nomsDuChamp() const {
    const auto* champ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString texte = champ ? champ->text().trimmed() : QString();
    QStringList noms;
    if (texte.isEmpty()) return noms;
    if (!texte.contains(QLatin1Char('"'))) {
      noms << texte;
    } else {
      // Quoted names land at the odd positions: `"a.mp4" "b.mp4"` splits into an empty piece,
      // a.mp4, a space, b.mp4 and an empty piece, so positions 1 and 3 are kept. Text outside the
      // quotes is ignored.
      const QStringList morceaux = texte.split(QLatin1Char('"'));
      for (qsizetype i = 1; i < morceaux.size(); i += 2)
        if (!morceaux[i].trimmed().isEmpty()) noms << morceaux[i];
    }
    const QDir dossier = directory();
    QStringList chemins;
    for (const QString& nom : noms) {
      QString chemin = nom.startsWith(QLatin1Char('~')) ? QDir::homePath() + nom.mid(1) : nom;
      // Cleaning gives one spelling per path, so that `./a.mp4` and `a.mp4` count as a single file
      // here and in the comparison with the selected rows.
      chemin = QDir::cleanPath(dossier.absoluteFilePath(chemin));
      if (!chemins.contains(chemin)) chemins << chemin;
    }
    return chemins;
  }

  QStringList _choisis;
};

}  // namespace

QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QList<GroupeFichiers> groupes) {
  QStringList filtres;
  for (const GroupeFichiers& g : groupes) {
    QStringList motifs;
    // Each group becomes one filter line, such as `Images (*.png *.jpg)` for two extensions.
    for (const QString& e : g.extensions) motifs << QStringLiteral("*.") + e;
    filtres << g.libelle + QStringLiteral(" (") + motifs.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  std::unique_ptr<DialogueFichiers, SupprimerPlusTard> dialogue(new DialogueFichiers(parent));
  dialogue->setNameFilters(filtres);
  QPointer<DialogueFichiers> garde(dialogue.get());
  // `open` returns at once and the dialog stays modal to its parent's window; the result arrives
  // later through `finished`.
  dialogue->open();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  if (!garde || reponse != QDialog::Accepted) co_return {};
  co_return dialogue->choisis();
}

QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QString libelle, QStringList extensions) {
  return choisirFichiers(parent, QList<GroupeFichiers>{{std::move(libelle), std::move(extensions)}});
}

QCoro::Task<QStringList> choisirVideosEtImages(QWidget* parent) {
  // The combined group goes first because the dialog starts on its first filter, which shows
  // videos and images together.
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
  // With the old name selected, typing replaces it straight away.
  champ->selectAll();
  QObject::connect(champ, &QLineEdit::returnPressed, dialogue.get(), &QDialog::accept);
  colonne->addWidget(titre);
  colonne->addWidget(champ);
  colonne->addLayout(boutonsAnnulerPuis(QStringLiteral("Renommer"), *dialogue));
  dialogue->setStyleSheet(feuilleMontage());
  QPointer<QDialog> garde(dialogue.get());
  dialogue->open();
  champ->setFocus();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  if (!garde || reponse != QDialog::Accepted) co_return std::nullopt;
  // The text is returned as typed, neither trimmed nor checked. An empty name is therefore
  // possible and differs from a cancelled dialog, which gives no value.
  co_return champ->text();
}

QCoro::Task<bool> confirmerSuppression(QWidget* parent, QString nom) {
  std::unique_ptr<QDialog, SupprimerPlusTard> dialogue(new QDialog(parent));
  dialogue->setObjectName(QStringLiteral("supprimerProjet"));
  dialogue->setWindowTitle(QStringLiteral("Supprimer le projet ?"));
  auto* colonne = new QVBoxLayout(dialogue.get());
  auto* titre = new QLabel(QStringLiteral("Supprimer le projet ?"), dialogue.get());
  titre->setFont(Polices::texte(15, QFont::Bold));
  auto* texte = new QLabel(frenchNoBreakSpaces(QStringLiteral("« ") + nom +
                                               QStringLiteral(" » sera supprimé. Vos fichiers vidéo, eux, restent sur le disque.")),
                           dialogue.get());
  texte->setWordWrap(true);
  // The project name is free text; without this, a name containing markup could be rendered as
  // rich text instead of shown literally.
  texte->setTextFormat(Qt::PlainText);
  colonne->addWidget(titre);
  colonne->addWidget(texte);
  colonne->addLayout(boutonsAnnulerPuis(QStringLiteral("Supprimer"), *dialogue));
  // The red filled button of a deletion.
  dialogue->setStyleSheet(feuilleMontage(CouleursMontage::erreur()));
  QPointer<QDialog> garde(dialogue.get());
  dialogue->open();
  const int reponse = co_await qCoro(dialogue.get(), &QDialog::finished);
  // Closing the dialog with Escape counts as a refusal, like the cancel button.
  co_return garde && reponse == QDialog::Accepted;
}

StockageProjets EnvironnementMontage::projets() const {
  // The default storage is built anew on each call rather than kept in the environment.
  return stockage ? *stockage : StockageProjets(DossiersMontage::sousMaintenant(QStringLiteral("projets")));
}

QCoro::Task<QStringList> EnvironnementMontage::videos(QWidget* parent) const {
  return choisirVideos ? choisirVideos(parent) : choisirVideosEtImages(parent);
}

QCoro::Task<QStringList> EnvironnementMontage::fichiers(QWidget* parent, QString libelle, QStringList extensions) const {
  // Only one branch runs, so the label and extensions are moved once.
  return choisir ? choisir(parent, std::move(libelle), std::move(extensions))
                 : choisirFichiers(parent, std::move(libelle), std::move(extensions));
}
