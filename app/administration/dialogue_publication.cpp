/*
 * Collects what publierVersion needs, runs it and reflects its progress in the form. The fields
 * hold the state and _actualiser copies them into the widgets, so a method changes the fields
 * first and then calls it. _progression doubles as the sending flag: having a value, even 0, locks
 * the form, shows the bar and turns the close button into a cancel button. _envoyer sets it, the
 * step callback moves it, and a success or an ErreurOrvane clears it. Cancelling only raises a
 * shared flag that the upload reads before each chunk.
 */
#include "dialogue_publication.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <app/services/api_orvane.h>
#include <app/comptes/auth_button.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/themed_text.h>
#include "formats_admin.h"
#include "pieces_admin.h"
#include <app/apparence/polices.h>

namespace {

const QString kIncomplet = QStringLiteral("Choisissez le fichier, et indiquez la version et le numéro de build.");

QString selecteurSysteme(QWidget* parent, const QString& groupe) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Choisir le fichier"), QString(), groupe);
}

}  // namespace

// An unknown platform falls through to the Windows list. The same list feeds the picker's filter
// and the text of the empty file button.
QStringList DialoguePublication::extensions(const QString& plateforme) {
  if (plateforme == QLatin1String("macos")) return {QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("zip")};
  if (plateforme == QLatin1String("android")) return {QStringLiteral("apk"), QStringLiteral("aab")};
  // The update starts the downloaded file itself: a Linux build ships as a file that runs as it is.
  if (plateforme == QLatin1String("linux")) return {QStringLiteral("AppImage"), QStringLiteral("run")};
  return {QStringLiteral("exe"), QStringLiteral("msi")};
}

DialoguePublication::DialoguePublication(ApiOrvane& api, QWidget* contexte, Selecteur selecteur)
    : DialogueOrvane(contexte, QStringLiteral("Publier une version")),
      _api(api),
      _selecteur(selecteur ? std::move(selecteur) : Selecteur(&selecteurSysteme)) {
  setObjectName(QStringLiteral("dialoguePublication"));
  setFixedWidth(460);

  _plateformes = new Segmented(_plateforme,
                               {{QStringLiteral("windows"), QStringLiteral("Windows")},
                                {QStringLiteral("macos"), QStringLiteral("macOS")},
                                {QStringLiteral("android"), QStringLiteral("Android")},
                                {QStringLiteral("linux"), QStringLiteral("Linux")}},
                               [this](const QVariant& valeur) {
                                 // Choosing the same platform again keeps the file. A real change
                                 // drops it, because it was picked for the former platform, and
                                 // the size goes with it; version, build and notes stay.
                                 if (envoiEnCours() || valeur.toString() == _plateforme) return;
                                 _plateforme = valeur.toString();
                                 _fichier.clear();
                                 _taille = 0;
                                 _actualiser();
                               },
                               this);
  _plateformes->setObjectName(QStringLiteral("plateformes"));
  contenu()->addWidget(_plateformes);

  _boutonFichier = new AuthButton(QString(), [this] { _choisir(); }, AuthButton::Style::contour, this);
  _boutonFichier->setObjectName(QStringLiteral("boutonFichier"));
  _boutonFichier->setIcone(QStringLiteral("attach_file"));
  contenu()->addWidget(_boutonFichier);

  auto* rangee = new QHBoxLayout();
  rangee->setSpacing(12);
  _version = new Champ(QStringLiteral("Version"), this);
  _version->setObjectName(QStringLiteral("version"));
  _version->saisie()->setPlaceholderText(QStringLiteral("1.1.0"));
  _build = new Champ(QStringLiteral("Build"), this);
  _build->setObjectName(QStringLiteral("build"));
  _build->saisie()->setPlaceholderText(QStringLiteral("3"));
  // The pattern also admits an empty field and any length of digits, so _envoyer still has to test
  // the conversion.
  _build->saisie()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _build));
  _build->saisie()->setInputMethodHints(Qt::ImhDigitsOnly);
  rangee->addWidget(_version, 1);
  rangee->addWidget(_build, 1);
  contenu()->addLayout(rangee);

  auto* libelleNotes = new ThemedText(QStringLiteral("Nouveautés (affichées aux utilisateurs)"), Polices::texte(12),
                                      &CouleursCompte::discret, this);
  contenu()->addWidget(libelleNotes);
  _notes = new QPlainTextEdit(this);
  _notes->setObjectName(QStringLiteral("notes"));
  _notes->setFont(Polices::texte(13.5));
  _notes->setAccessibleName(QStringLiteral("Nouveautés (affichées aux utilisateurs)"));
  _notes->setTabChangesFocus(true);
  _notes->setFixedHeight(QFontMetrics(_notes->font()).lineSpacing() * 3 + 18);
  const PaletteOrvane& roles = PaletteOrvane::courante();
  _notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                       "border-radius: 8px; padding: 4px 6px; }"
                                       "QPlainTextEdit:focus { border: 1.5px solid %4; }"
                                       "QPlainTextEdit:disabled { color: %5; }")
                            .arg(withOpacity(CouleursCompte::texte(), 0.05).name(QColor::HexArgb), roles.texte.name(),
                                 CouleursCompte::bordure().name(), roles.accent.name(), CouleursCompte::discret().name()));
  contenu()->addWidget(_notes);

  _barre = new BarreFine(6, this);
  _barre->setObjectName(QStringLiteral("progression"));
  _barre->setRange(0, 1000);
  contenu()->addWidget(_barre);
  _statut = new ThemedText(QString(), Polices::texte(12), &CouleursCompte::discret, this);
  _statut->setObjectName(QStringLiteral("statut"));
  contenu()->addWidget(_statut);
  _erreur = new TexteSelectionnable(Polices::texte(12.5), &CouleursCompte::erreur, this);
  _erreur->setObjectName(QStringLiteral("erreurPublication"));
  contenu()->addWidget(_erreur);

  _fermer = ajouterAction(QStringLiteral("Fermer"), [this] {
    if (envoiEnCours()) {
      // Takes effect before the next chunk: nothing changes on screen until then.
      *_annule = true;
    } else {
      repondre(false);
    }
  });
  _fermer->setObjectName(QStringLiteral("fermer"));
  _publier = ajouterAction(QStringLiteral("Publier"), [this] { QCoro::connect(_envoyer(), this, [] {}); }, true);
  _publier->setObjectName(QStringLiteral("publier"));
  _actualiser();
}

void DialoguePublication::reject() {
  // While an upload runs, the dialog stays open until the upload has ended; the close button can
  // ask it to stop sooner.
  if (envoiEnCours()) return;
  DialogueOrvane::reject();
}

void DialoguePublication::_choisir() {
  if (envoiEnCours()) return;
  QStringList motifs;
  // For macos the filter reads "macos (*.dmg *.pkg *.zip)".
  for (const QString& extension : extensions(_plateforme)) motifs.append(QStringLiteral("*.") + extension);
  const QString chemin = _selecteur(this, QStringLiteral("%1 (%2)").arg(_plateforme, motifs.join(u' ')));
  // An empty path means the user backed out: the file chosen before stays.
  if (chemin.isEmpty()) return;
  _poserFichier(chemin);
}

void DialoguePublication::_poserFichier(const QString& chemin) {
  const QFileInfo info(chemin);
  _fichier = chemin;
  _taille = info.size();
  _messageErreur.reset();
  // A version already typed wins over the one read from the file name, even when the new file
  // suggests another.
  if (_version->saisie()->text().isEmpty()) {
    if (const auto version = administration::versionDuNom(info.fileName())) _version->saisie()->setText(*version);
  }
  _actualiser();
}

QCoro::Task<> DialoguePublication::_envoyer() {
  if (envoiEnCours()) co_return;
  const QString version = _version->saisie()->text().trimmed();
  bool buildLisible = false;
  // The conversion refuses an empty field and a number too large for 64 bits, such as twenty
  // nines, which the validator lets through.
  const qint64 build = _build->saisie()->text().trimmed().toLongLong(&buildLisible);
  if (_fichier.isEmpty() || version.isEmpty() || !buildLisible) {
    _messageErreur = kIncomplet;
    _actualiser();
    co_return;
  }
  _messageErreur.reset();
  // From here envoiEnCours() is true, before the first suspension, so a second call returns at the
  // top. The cancel flag is lowered too, since it stays raised after a cancelled upload and would
  // stop the next one at its first chunk.
  _progression = 0;
  _texteStatut = QStringLiteral("Calcul de l'empreinte…");
  *_annule = false;
  _actualiser();

  QPointer garde(this);
  SuiviPublication suivi;
  // The dialog may be gone while the upload goes on, so each report checks the guard before
  // touching it.
  suivi.etape = [garde](double progression, QString statut) {
    if (!garde) return;
    garde->_progression = progression;
    garde->_texteStatut = std::move(statut);
    garde->_actualiser();
  };
  // Holds its own share of the flag, so the upload can read it even after the dialog has been
  // destroyed.
  suivi.annule = [annule = _annule] { return *annule; };
  suivi.patienter = patienter;
  const DemandePublication demande{_fichier, _plateforme, version, build, _notes->toPlainText().trimmed()};
  try {
    co_await publierVersion(_api, demande, suivi);
  } catch (const ErreurOrvane& erreur) {
    if (!garde) co_return;
    // The form unlocks with its file and fields intact, so the user can try again under the error
    // message.
    _messageErreur = erreur.message;
    _progression.reset();
    _actualiser();
    co_return;
  }
  if (!garde) co_return;
  _progression.reset();
  repondre(true);
}

// Can be called after any change, as it derives the widgets from the fields and keeps no memory of
// the previous state. It runs at each upload step, so it must stay cheap.
void DialoguePublication::_actualiser() {
  const bool envoi = envoiEnCours();
  _plateformes->setSelected(_plateforme);
  _plateformes->setEnabled(!envoi);
  // Until a file is chosen the button tells what is accepted: for android, ".apk, .aab" in
  // brackets.
  if (_fichier.isEmpty()) {
    QStringList avecPoints;
    for (const QString& extension : extensions(_plateforme)) avecPoints.append(QStringLiteral(".") + extension);
    _boutonFichier->setText(QStringLiteral("Choisir le fichier (") + avecPoints.join(QStringLiteral(", ")) + u')');
  } else {
    _boutonFichier->setText(QFileInfo(_fichier).fileName() + QStringLiteral(" · ") + administration::mebioctets(_taille) +
                            QStringLiteral(" Mo"));
  }
  _boutonFichier->setEnabled(!envoi);
  _version->saisie()->setEnabled(!envoi);
  _build->saisie()->setEnabled(!envoi);
  _notes->setEnabled(!envoi);
  _barre->setVisible(envoi);
  // A fraction of 0.25 becomes 250 of the bar's 1000; with no upload running the bar goes back to
  // 0.
  _barre->setValue(static_cast<int>(std::lround(_progression.value_or(0) * 1000)));
  _statut->setVisible(envoi);
  _statut->setText(_texteStatut);
  _erreur->setVisible(_messageErreur.has_value());
  _erreur->setTexte(_messageErreur.value_or(QString()));
  _fermer->setText(envoi ? QStringLiteral("Annuler l'envoi") : QStringLiteral("Fermer"));
  _fermer->adjustSize();
  _publier->setEnabled(!envoi);
  ajuster();
}
