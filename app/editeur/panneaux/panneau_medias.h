#pragma once

#include <app/musique/music_library.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ControleurMontage;
class QAbstractButton;
class QDrag;
class QMimeData;
class QVBoxLayout;

// What a media file dragged out of the panel carries: its path as plain text, which the timeline
// takes and the window's import of outside files does not.
std::unique_ptr<QMimeData> donneesGlisseMedia(const QString& chemin);

// The player of the panel's auditions: one sound at a time. It reports the end or the failure of
// the sound it was last asked to play, tagged with the number `jouer` answered for it.
class LecteurEcoute {
 public:
  virtual ~LecteurEcoute() = default;
  virtual int jouer(const QString& chemin) = 0;
  virtual void arreter() = 0;
  std::function<void(int)> surFin;  // played to its end, or could not be played
};
std::unique_ptr<LecteurEcoute> lecteurEcouteParDefaut();

// The left-hand panel of the editor: the project's media, sounds and built-in music, text presets
// and images, each adding to the project through the controller.
class PanneauMedias : public QWidget {
  Q_OBJECT

 public:
  struct Dependances {
    // The editor's file dialogs: its videos and images, and one group of types (label, extensions).
    std::function<QCoro::Task<QStringList>(QWidget*)> choisirVideos;
    std::function<QCoro::Task<QStringList>(QWidget*, QString, QStringList)> choisir;
    std::function<std::unique_ptr<LecteurEcoute>()> lecteur = lecteurEcouteParDefaut;
    std::function<QCoro::Task<MusicLibrary>()> bibliotheque = &MusicLibrary::load;
    std::function<QCoro::Task<std::optional<QString>>(MusicPiece)> resoudre = &MusicLibrary::resolve;
    // Runs a drag of a tile or a sound row to its drop.
    std::function<void(QDrag&)> glisser = lancerGlisse;
  };
  static void lancerGlisse(QDrag& glisse);

  PanneauMedias(ControleurMontage& controleur, Dependances dependances, QWidget* parent = nullptr);
  ~PanneauMedias() override;

  int onglet() const { return _onglet; }
  void montrerOnglet(int onglet);
  const std::optional<QString>& enEcoute() const { return _enEcoute; }
  bool bibliothequeChargee() const { return _bibliotheque.has_value(); }
  // The "Importer" button of the "Médias" tab, which the guided tour points at; it lasts as long as
  // the panel.
  QAbstractButton* boutonImporter() const { return _importer; }

  // Shows again what the probe cache now knows of the files.
  void actualiser() { _reconstruire(); }

  // Starts or stops the audition of `cle` (a sound's path or a piece's id) playing `chemin`.
  void ecouter(const QString& cle, std::optional<QString> chemin);

 private:
  void _reconstruire();
  void _medias(QVBoxLayout* pile);
  void _audio(QVBoxLayout* pile);
  void _textes(QVBoxLayout* pile);
  void _images(QVBoxLayout* pile);
  // Imports the files chosen; `superposer` lays each one accepted as an overlay too.
  void _importer_(std::function<QCoro::Task<QStringList>()> choisir, bool superposer);
  std::function<QCoro::Task<QStringList>()> _choix(const QString& libelle, const QStringList& extensions);
  QWidget* _grille(const QStringList& chemins, bool superposition);
  QWidget* _ligneSon(const QString& nom, const QString& sousTitre, bool introuvable, const QString& cle,
                     std::function<void()> surEcouter, std::function<void()> surAjouter,
                     std::optional<QString> chemin = std::nullopt);

  ControleurMontage& _c;
  Dependances _d;
  std::unique_ptr<LecteurEcoute> _lecteur;
  int _onglet = 0;
  int _lecture = 0;  // the number of the audition under way
  std::optional<QString> _enEcoute;
  std::optional<MusicLibrary> _bibliotheque;
  QList<QAbstractButton*> _onglets;
  QWidget* _liste = nullptr;
  QVBoxLayout* _pileListe = nullptr;
  QAbstractButton* _importer = nullptr;
  std::shared_ptr<bool> _vivant = std::make_shared<bool>(true);
};
