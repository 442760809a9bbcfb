#pragma once

// The timeline's state and behaviour, apart from its widgets: horizontal and vertical scroll,
// zoom, fitting, scrubbing, edge scrolling, playback follow, the floating label, clip clicks and
// drags through the controller's gestures, and media drops. The widgets forward pointer events
// in zone coordinates and repaint on `aChange`.

#include <app/editeur/controleur/controleur_montage.h>
#include "menus_timeline.h"
#include "mesures_timeline.h"
#include "plan_zone.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// One clip drag in progress. Positions are in the track zone, which does not move with the
// scroll, so the travel is the pointer's alone.
struct Glisse {
  QString id;
  ModeGlisse mode = ModeGlisse::deplacer;
  QPointF origine;
  double debut = 0;
  double fin = 0;
  QPointF position;
  double rogne = 0;  // start trim already applied to a main-track clip
  bool lance = false;
  // The playhead when the drag began: a trim moves the playhead along, and a target that follows
  // the trimmed edge would hold that edge in place.
  double teteDepart = 0;
};

struct Bulle {
  double x = 0;
  QString texte;
  bool operator==(const Bulle&) const = default;
};

class EtatTimeline : public QObject {
  Q_OBJECT

 public:
  using Horloge = std::function<std::chrono::steady_clock::time_point()>;
  // Shows a menu's entries at a global position and answers the chosen entry's index.
  using ChoixMenu = std::function<std::optional<int>(const std::vector<EntreeMenu>&, QPoint)>;
  using Depot = std::function<void(const QString& chemin, double temps, const Piste* piste, std::optional<int> indice)>;

  explicit EtatTimeline(ControleurMontage& controleur, QObject* parent = nullptr);

  ControleurMontage& c() const { return _c; }
  double zoom() const { return _c.pixelsParSeconde.valeur(); }
  double defilement() const { return _defilement; }
  double largeurVisible() const { return _largeurVisible; }
  // The rows' vertical scroll and what it can reach.
  double decalagePistes() const { return _decalagePistes; }
  double etendueMaxPistes() const;
  double hauteurVuePistes() const { return _hauteurVuePistes; }

  // Set by the body at every layout.
  void fixerLargeurCorps(double largeurCorps);
  void fixerHauteurVuePistes(double hauteur);

  void ajuster();
  void zoomer(double facteur, std::optional<double> ancrage = std::nullopt);
  void fixerDefilement(double defilement);
  void fixerDecalagePistes(double decalage);
  double largeurContenu() const;

  // Scrubbing from the ruler or the empty track area, x in the zone.
  void tetePar(double x);
  void debutScrub(double x);
  void scrub(double x);
  void finScrub();
  void defilerAuBord(double x);

  // The wheel over the body: `xCorps` is the pointer's x in the body, `xZone` in the zone.
  void molette(double dx, double dy, Qt::KeyboardModifiers touches, double xCorps, std::optional<double> xZone);

  // Clip clicks and drags, positions in the zone.
  void clicClip(const QString& id);
  void debutGlisse(const QString& id, ModeGlisse mode, QPointF position);
  void majGlisse(QPointF position);
  void finGlisse();
  // Press on empty zone area: the selection is cleared, the playhead moves.
  void tapeVide(double x);

  // Media drops, positions in the zone.
  void survolDepot(QPointF position);
  void quitterDepot();
  void deposer(const QString& chemin, QPointF position);

  // The menus, at a global position.
  void menuClip(const QString& id, QPoint global);
  void menuPiste(const QString& idPiste, QPoint global);
  void menuTransition(const QString& id, QPoint global);

  // The zone as it is to be painted.
  VueZone vueZone(double hauteur) const;

  const std::optional<Bulle>& bulle() const { return _bulle; }
  const std::optional<Glisse>& glisse() const { return _glisse; }
  const std::optional<double>& guide() const { return _guide; }
  const std::optional<int>& indexInsertion() const { return _indexInsertion; }
  const std::optional<QString>& pisteCible() const { return _pisteCible; }
  const std::optional<QPointF>& repereDepot() const { return _repereDepot; }

  // Where a file dropped on the zone goes; the editor screen answers it.
  Depot onDepot;
  std::function<void(GenrePiste)> onAjouterPiste;
  ChoixMenu choisirDansMenu;
  Horloge horloge;

 signals:
  // The view must be rebuilt: scroll, zoom, label, markers or drag changed.
  void aChange();

 private:
  void _borner();
  void _suivreTete();
  double _rogner(const std::function<double(Projet&)>& changement);
  // The entry chosen in a menu; none when dismissed or when the entry cannot be chosen.
  std::optional<EntreeMenu> _choisir(const std::vector<EntreeMenu>& entrees, QPoint global);
  void _reconstruire() { emit aChange(); }

  ControleurMontage& _c;
  double _defilement = 0;
  double _largeurVisible = 800;
  double _decalagePistes = 0;
  double _hauteurVuePistes = 0;
  std::optional<Bulle> _bulle;
  std::optional<QString> _dernierClic;
  std::chrono::steady_clock::time_point _momentDernierClic{};
  std::optional<Glisse> _glisse;
  std::optional<double> _guide;
  std::optional<int> _indexInsertion;
  std::optional<QString> _pisteCible;
  std::optional<QPointF> _repereDepot;
};
