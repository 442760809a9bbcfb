/*
 * Keeps a stack of pages in a stacked layout and turns the departure of a pushed page into the
 * result of a coroutine. A push or replace makes one Attente, shared by the stack entry and the
 * task handed to the caller; whatever removes the page ends that Attente with a value or none. The
 * stack is changed first, the new top shown next and the old page retired last, so listeners and
 * resumed callers find the new state.
 */
#include "navigateur.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <coroutine>

#include "reprise.h"

CleNavigateur cleNavigateur;

// What a pushed page's waiter is given when the page leaves.
struct Navigateur::Attente {
  std::optional<QVariant> resultat;
  bool terminee = false;
  // Null until a task suspends on it; there is room for one waiter.
  std::coroutine_handle<> suite;

  // The waiter resumes from the event loop, never inside the navigator's own call.
  void terminer(std::optional<QVariant> valeur) {
    // The first ending wins: a later call changes neither the result nor the waiter.
    if (terminee) return;
    terminee = true;
    resultat = std::move(valeur);
    // If the page left before anything waited, there is no handle, and await_ready lets the waiter
    // through at once.
    if (suite) reprendrePlusTard(std::exchange(suite, nullptr));
  }
};

class Navigateur::AttendreResultat {
 public:
  explicit AttendreResultat(std::shared_ptr<Attente> attente) : _attente(std::move(attente)) {}
  bool await_ready() const noexcept { return _attente->terminee; }
  void await_suspend(std::coroutine_handle<> suite) noexcept { _attente->suite = suite; }
  std::optional<QVariant> await_resume() { return std::move(_attente->resultat); }

 private:
  // Shared, because the stack entry is gone by the time the queued resumption reads the result.
  std::shared_ptr<Attente> _attente;
};

Navigateur::Navigateur(std::unique_ptr<QWidget> premiere, QWidget* parent)
    : QWidget(parent), _pile(new QStackedLayout(this)) {
  setFocusPolicy(Qt::StrongFocus);
  _pile->setContentsMargins(0, 0, 0, 0);
  // Filtering on the application sees a press before the widget under the pointer can accept it.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
  // An empty widget replaces a null page, so front() and back() are valid from the start.
  if (!premiere) premiere = std::make_unique<QWidget>();
  QWidget* page = premiere.release();
  _pile->addWidget(page);
  _pages.push_back({page, nullptr});
}

Navigateur::~Navigateur() {
  for (auto& page : _pages) {
    if (page.attente) page.attente->terminer(std::nullopt);
  }
}

// The search starts at the parent, so a navigator passed in finds the one around it, not itself;
// eventFilter climbs outward this way.
Navigateur* Navigateur::de(const QWidget* widget) {
  for (QWidget* parent = widget != nullptr ? widget->parentWidget() : nullptr; parent != nullptr;
       parent = parent->parentWidget()) {
    if (auto* navigateur = qobject_cast<Navigateur*>(parent)) return navigateur;
  }
  return nullptr;
}

QWidget* Navigateur::pageCourante() const { return _pages.back().widget.data(); }

QWidget* Navigateur::premiere() const { return _pages.front().widget.data(); }

std::shared_ptr<Navigateur::Attente> Navigateur::_empiler(std::unique_ptr<QWidget> page) {
  auto attente = std::make_shared<Attente>();
  if (!page) page = std::make_unique<QWidget>();
  QWidget* widget = page.release();
  _pile->addWidget(widget);
  _pages.push_back({widget, attente});
  return attente;
}

QCoro::Task<std::optional<QVariant>> Navigateur::_attendre(std::shared_ptr<Attente> attente) {
  co_return co_await AttendreResultat(std::move(attente));
}

QCoro::Task<std::optional<QVariant>> Navigateur::push(std::unique_ptr<QWidget> page) {
  auto attente = _empiler(std::move(page));
  _montrerSommet();
  return _attendre(std::move(attente));
}

bool Navigateur::pop(std::optional<QVariant> resultat) {
  if (_pages.size() < 2) return false;
  Page sommet = std::move(_pages.back());
  _pages.pop_back();
  _montrerSommet();
  _retirer(std::move(sommet), std::move(resultat));
  return true;
}

QCoro::Task<std::optional<QVariant>> Navigateur::replace(std::unique_ptr<QWidget> page,
                                                         std::optional<QVariant> resultat) {
  Page ancienne = std::move(_pages.back());
  _pages.pop_back();
  // With one page the stack is empty at this point, so the new page must go in before
  // _montrerSommet reads back().
  auto attente = _empiler(std::move(page));
  _montrerSommet();
  _retirer(std::move(ancienne), std::move(resultat));
  return _attendre(std::move(attente));
}

void Navigateur::popToFirst() {
  if (_pages.size() < 2) return;
  // With pages [first, a, b] this takes [a, b] out and leaves [first]; b is then retired before a.
  std::vector<Page> parties(std::make_move_iterator(_pages.begin() + 1), std::make_move_iterator(_pages.end()));
  _pages.resize(1);
  _montrerSommet();
  for (auto it = parties.rbegin(); it != parties.rend(); ++it) _retirer(std::move(*it), std::nullopt);
}

void Navigateur::_retirer(Page page, std::optional<QVariant> resultat) {
  if (page.widget) {
    // The page may be the one whose handler is popping it: it goes once that handler has returned.
    page.widget->hide();
    _pile->removeWidget(page.widget);
    page.widget->deleteLater();
  }
  if (page.attente) page.attente->terminer(std::move(resultat));
}

void Navigateur::_montrerSommet() {
  QWidget* sommet = pageCourante();
  // The QPointer is null if the page was deleted from elsewhere; the signal still goes out.
  if (sommet != nullptr) {
    _pile->setCurrentWidget(sommet);
    if (isVisible()) sommet->setFocus(Qt::OtherFocusReason);
  }
  emit pagesChangees();
}

void Navigateur::keyPressEvent(QKeyEvent* event) {
  const bool retour = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
                      (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) ||
                      event->key() == Qt::Key_Back;
  // On the first page pop refuses, and the base class lets the key go on to the parent, perhaps an
  // outer navigator.
  if (retour && pop()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Navigateur::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::BackButton ||
      !watched->isWidgetType()) {
    return false;
  }
  // The innermost navigator above the widget that has a page to pop takes it.
  auto* widget = static_cast<QWidget*>(watched);
  // A press on the navigator's own surface counts as inside it.
  Navigateur* cible = qobject_cast<Navigateur*>(widget);
  if (cible == nullptr || cible->profondeur() < 2) cible = de(widget);
  while (cible != nullptr && cible->profondeur() < 2) cible = de(cible);
  if (cible != this) return false;
  pop();
  // Stopping the event here matters: an inner navigator going from 2 pages to 1 would otherwise
  // let an outer one, filtering next, become the target and pop too.
  return true;
}
