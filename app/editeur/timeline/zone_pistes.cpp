/*
 * Turns mouse, tooltip and drop events over the tracks into calls on the shared EtatTimeline, and
 * paints the view that state gives. A left press opens a gesture kept in _pression: on empty
 * ground it may grow into a scrub, on a clip or one of its handles it starts a drag at once, and a
 * release, a new press or a hide closes it. Hit tests take the same vueZone(height()) as the
 * painter, so what is hit matches what is drawn.
 */
#include "zone_pistes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QUrl>

#include <app/apparence/controles/tooltip_delay.h>

ZonePistes::ZonePistes(EtatTimeline& etat, const MediasTimeline& medias, QWidget* parent)
    : QWidget(parent), _etat(etat), _medias(medias) {
  setAcceptDrops(true);
  // Without tracking, moves would arrive only with a button down and the cursor could not follow
  // what lies under it.
  setMouseTracking(true);
  setTooltipDelay(this, 400);  // the transition badges' tooltips are the zone's only ones
  // Qt no longer erases the background before a paint, so peindreZone() has to cover the whole
  // clip region.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZonePistes::paintEvent(QPaintEvent* evenement) {
  QPainter p(this);
  p.setClipRegion(evenement->region());
  peindreZone(p, _etat.vueZone(height()), _medias, CouleursTimeline::courantes());
}

void ZonePistes::mousePressEvent(QMouseEvent* e) {
  const QPointF position = e->position();
  const Touche touche = toucher(_etat.vueZone(height()), position);
  if (e->button() == Qt::RightButton) {
    if (touche.sorte != Touche::Sorte::vide && touche.sorte != Touche::Sorte::pastille)
      _etat.menuClip(touche.id, e->globalPosition().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A gesture left open by an earlier press is closed before _pression is overwritten; otherwise
  // its end would never reach the state.
  _terminerPression();
  _pression = Pression{touche, position, false};
  switch (touche.sorte) {
    case Touche::Sorte::pastille: {
      // A badge opens a menu, not a gesture: with _pression cleared first, the release that
      // follows is neither a drag's end nor a click on the clip.
      _pression.reset();
      _etat.menuTransition(touche.id, e->globalPosition().toPoint());
      return;
    }
    case Touche::Sorte::vide: _etat.tapeVide(position.x()); return;
    case Touche::Sorte::clip: _etat.debutGlisse(touche.id, ModeGlisse::deplacer, position); return;
    case Touche::Sorte::poigneeDebut: _etat.debutGlisse(touche.id, ModeGlisse::rognerDebut, position); return;
    case Touche::Sorte::poigneeFin: _etat.debutGlisse(touche.id, ModeGlisse::rognerFin, position); return;
  }
}

void ZonePistes::mouseMoveEvent(QMouseEvent* e) {
  const QPointF position = e->position();
  if (!_pression || !(e->buttons() & Qt::LeftButton)) {
    _curseurPour(position);
    return;
  }
  if (_pression->touche.sorte == Touche::Sorte::vide) {
    if (_pression->scrub) {
      _etat.scrub(position.x());
    } else if (QLineF(_pression->origine, position).length() >= timeline::kSeuilGlisse) {
      // Set once, when the pointer has gone kSeuilGlisse from the press; from the next move on,
      // scrub() follows. The scrub starts at the current position, not at the origin.
      _pression->scrub = true;
      _etat.debutScrub(position.x());
    }
    return;
  }
  _etat.majGlisse(position);
}

void ZonePistes::_terminerPression() {
  // A release that never came (the grab went to a pop-up, the view was hidden) still closes the
  // gesture: an open one would keep undo away.
  if (!_pression) return;
  // Copied and cleared before the state is called, so that a call leading back here finds nothing
  // left to close.
  const Pression pression = *_pression;
  _pression.reset();
  if (pression.touche.sorte == Touche::Sorte::vide) {
    if (pression.scrub) _etat.finScrub();
  } else {
    _etat.finGlisse();
  }
}

void ZonePistes::hideEvent(QHideEvent* e) {
  _terminerPression();
  QWidget::hideEvent(e);
}

void ZonePistes::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_pression) return;
  const Pression pression = *_pression;
  _pression.reset();
  if (pression.touche.sorte == Touche::Sorte::vide) {
    if (pression.scrub) _etat.finScrub();
    return;
  }
  // Read before finGlisse() ends the drag. With no drag in the state this is false, and the press
  // still counts as a click.
  const bool lance = _etat.glisse() && _etat.glisse()->lance;
  _etat.finGlisse();
  // A press that never became a drag is a click.
  if (!lance) _etat.clicClip(pression.touche.id);
}

void ZonePistes::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second click of a double click is a click of its own: the timing rule is the timeline's.
  mousePressEvent(e);
}

bool ZonePistes::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* aide = static_cast<QHelpEvent*>(e);
    const Touche touche = toucher(_etat.vueZone(height()), aide->pos());
    if (touche.sorte == Touche::Sorte::pastille) {
      // The badge's clip may not be found in the project; the tooltip is then hidden as on any
      // other spot.
      if (const Element* clip = _etat.c().projet().element(touche.id)) {
        QToolTip::showText(aide->globalPos(), infobulleTransition(*clip), this);
        return true;
      }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

void ZonePistes::_curseurPour(QPointF position) {
  const Touche touche = toucher(_etat.vueZone(height()), position);
  switch (touche.sorte) {
    case Touche::Sorte::vide: unsetCursor(); break;
    case Touche::Sorte::pastille: setCursor(Qt::PointingHandCursor); break;
    case Touche::Sorte::poigneeDebut:
    case Touche::Sorte::poigneeFin: setCursor(Qt::SizeHorCursor); break;
    case Touche::Sorte::clip:
      setCursor(_etat.c().verrouille(touche.id) ? Qt::ArrowCursor : Qt::OpenHandCursor);
      break;
  }
}

// The first local file among the URLs wins. Failing that, the text must be a single absolute path:
// "/a/b.mp4" passes, also with a newline at its end since it is trimmed first, while "a/b.mp4" and
// two paths on two lines do not.
std::optional<QString> cheminDeposable(const QMimeData* donnees) {
  if (!donnees) return std::nullopt;
  for (const QUrl& url : donnees->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  const QString texte = donnees->text().trimmed();
  if (texte.startsWith(u'/') && !texte.contains(u'\n')) return texte;
  return std::nullopt;
}

void ZonePistes::dragEnterEvent(QDragEnterEvent* e) {
  if (!cheminDeposable(e->mimeData())) return;
  e->acceptProposedAction();
  _etat.survolDepot(e->position());
}

void ZonePistes::dragMoveEvent(QDragMoveEvent* e) {
  if (!cheminDeposable(e->mimeData())) return;
  e->acceptProposedAction();
  _etat.survolDepot(e->position());
}

void ZonePistes::dragLeaveEvent(QDragLeaveEvent*) { _etat.quitterDepot(); }

void ZonePistes::dropEvent(QDropEvent* e) {
  const std::optional<QString> chemin = cheminDeposable(e->mimeData());
  if (!chemin) {
    // Qt sends no leave event after a drop, so the hover mark is taken away here.
    _etat.quitterDepot();
    return;
  }
  e->acceptProposedAction();
  _etat.deposer(*chemin, e->position());
}
