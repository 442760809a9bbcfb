#include "clear_scroll_area.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

bool colonne(const QWidget& w) {
  const auto* boite = qobject_cast<const QBoxLayout*>(w.layout());
  return boite && (boite->direction() == QBoxLayout::TopToBottom || boite->direction() == QBoxLayout::BottomToTop);
}

// The row of `w` (a column, in `viewport` coordinates) that the line `y` cuts through, if any.
const QWidget* rangeeCoupee(const QWidget& w, int y, const QWidget& viewport) {
  for (const QObject* objet : w.children()) {
    const auto* enfant = qobject_cast<const QWidget*>(objet);
    if (!enfant || !enfant->isVisible() || enfant->isWindow()) continue;
    const QRect r(enfant->mapTo(&viewport, QPoint(0, 0)), enfant->size());
    if (r.top() >= y || r.bottom() < y) continue;
    // A line on the row's first pixel cuts nothing above it.
    if (r.top() == y) continue;
    if (colonne(*enfant)) return rangeeCoupee(*enfant, y, viewport);
    return enfant;
  }
  return nullptr;
}

class RangeesEntieres : public QObject {
 public:
  explicit RangeesEntieres(QScrollArea& area) : QObject(&area), _area(&area) {
    area.viewport()->installEventFilter(this);
    connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, &RangeesEntieres::masquer);
    connect(area.verticalScrollBar(), &QScrollBar::rangeChanged, this, &RangeesEntieres::masquer);
  }

  void masquer() {
    if (!_area) return;
    QWidget* vue = _area->viewport();
    QWidget* contenu = _area->widget();
    if (!contenu || _area->verticalScrollBar()->maximum() == 0) {
      if (!vue->mask().isEmpty()) vue->clearMask();
      return;
    }
    const QWidget* dessus = colonne(*contenu) ? rangeeCoupee(*contenu, 0, *vue) : nullptr;
    const QWidget* dessous = colonne(*contenu) ? rangeeCoupee(*contenu, vue->height(), *vue) : nullptr;
    const int haut = dessus ? dessus->mapTo(vue, QPoint(0, dessus->height())).y() : 0;
    const int bas = dessous ? dessous->mapTo(vue, QPoint(0, 0)).y() : vue->height();
    // A row taller than the view shows what it can: hiding it would leave nothing to read.
    if (dessus == dessous || bas <= haut) {
      if (!vue->mask().isEmpty()) vue->clearMask();
      return;
    }
    const QRegion region(0, haut, vue->width(), bas - haut);
    if (region != vue->mask()) vue->setMask(region);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
        // The content: its rows move when it is laid out again, the view's size staying.
        if (watched == _area->viewport()) static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
      case QEvent::Resize: masquer(); break;
      case QEvent::LayoutRequest:
        // The nested columns are laid out after this one.
        if (!_enAttente) {
          _enAttente = true;
          QTimer::singleShot(0, this, [this] {
            _enAttente = false;
            masquer();
          });
        }
        break;
      default: break;
    }
    return false;
  }

 private:
  QPointer<QScrollArea> _area;
  bool _enAttente = false;
};

}  // namespace

QScrollArea* makeClearScrollArea(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  showWholeRowsOnly(*area);
  return area;
}

void setClearContent(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  content->setAutoFillBackground(false);
}

void showWholeRowsOnly(QScrollArea& area) {
  static const char* const kPose = "orvaneRangeesEntieres";
  if (area.property(kPose).toBool()) return;
  area.setProperty(kPose, true);
  new RangeesEntieres(area);
}
