#include "orvane_app.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

#include <app/navigation/navigateur.h>
#include <app/services/session_orvane.h>
#include <app/apparence/theme_orvane.h>

namespace {

std::unique_ptr<QWidget> fabriquer(const OrvaneApp::Fabrique& fabrique) {
  std::unique_ptr<QWidget> ecran = fabrique ? fabrique() : nullptr;
  return ecran ? std::move(ecran) : std::make_unique<QWidget>();
}

}  // namespace

// The home: rebuilt at each notification of the session; a new key means a new screen.
class OrvaneApp::Accueil : public QWidget {
 public:
  Accueil(const Accueils& accueils, const SourceSession& session, QWidget* parent)
      : QWidget(parent), _accueils(accueils), _session(session), _colonne(new QVBoxLayout(this)) {
    _colonne->setContentsMargins(0, 0, 0, 0);
    if (_session.ecouter) _session.ecouter(this, [this] { construire(); });
    construire();
  }

  void construire() {
    const bool connecte = _session.connecte && _session.connecte();
    const QString cle = connecte ? kCleEnregistreur : kCleConnexion;
    if (cle == _cle && _ecran) return;
    if (_ecran) {
      // The old screen may be the one whose handler changed the session: it goes afterwards.
      _ecran->hide();
      _colonne->removeWidget(_ecran);
      _ecran->deleteLater();
    }
    _cle = cle;
    _ecran = fabriquer(connecte ? _accueils.enregistreur : _accueils.connexion).release();
    _ecran->setParent(this);
    _colonne->addWidget(_ecran);
    _ecran->show();
  }

  QWidget* ecran() const { return _ecran.data(); }
  const QString& cle() const { return _cle; }

 private:
  const Accueils& _accueils;
  const SourceSession& _session;
  QVBoxLayout* _colonne;
  QPointer<QWidget> _ecran;
  QString _cle;
};

// The root as it looked before a theme change, fading out over 200 milliseconds.
class OrvaneApp::Fondu : public QWidget {
 public:
  Fondu(QPixmap avant, QWidget* parent) : QWidget(parent), _avant(std::move(avant)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    _animation.setDuration(200);
    _animation.setStartValue(1.0);
    _animation.setEndValue(0.0);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& opacite) {
      _opacite = opacite.toDouble();
      update();
    });
    connect(&_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    _animation.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(_opacite);
    painter.drawPixmap(0, 0, _avant);
  }

 private:
  QPixmap _avant;
  double _opacite = 1.0;
  QVariantAnimation _animation;
};

OrvaneApp::SourceSession OrvaneApp::SourceSession::de(SessionOrvane& session) {
  QPointer<SessionOrvane> suivie(&session);
  return {[suivie] { return suivie && suivie->connecte(); },
          [suivie](QObject* contexte, std::function<void()> changement) {
            if (!suivie) return QMetaObject::Connection();
            return QObject::connect(suivie.data(), &SessionOrvane::aChange, contexte, std::move(changement));
          }};
}

OrvaneApp::OrvaneApp(Accueils accueils, QWidget* parent)
    : OrvaneApp(std::move(accueils), ThemeOrvane::instance(), {}, parent) {
  _session = {[] { return SessionOrvane::instance().connecte(); },
              [](QObject* contexte, std::function<void()> changement) {
                return SourceSession::de(SessionOrvane::instance()).ecouter(contexte, std::move(changement));
              }};
}

OrvaneApp::OrvaneApp(Accueils accueils, ThemeOrvane& theme, SourceSession session, QWidget* parent)
    : QWidget(parent), _accueils(std::move(accueils)), _theme(theme), _session(std::move(session)) {
  setObjectName(QStringLiteral("OrvaneApp"));
  setWindowTitle(QStringLiteral("Orvane"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setAutoFillBackground(true);
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  _appliquerTheme();
}

OrvaneApp::~OrvaneApp() {
  if (_navigateur == nullptr) return;
  // The screens go before the application's style sheet: cleared over them, it would re-polish
  // every widget of the editor on the way out, a quarter of a second and more on a busy machine.
  _accueil = nullptr;
  delete std::exchange(_navigateur, nullptr);  // NOLINT(cppcoreguidelines-owning-memory): a child
  qApp->setStyleSheet(QString());
}

void OrvaneApp::montrer() {
  if (_navigateur != nullptr) return;
  connect(&_theme, &ThemeOrvane::aChange, this, &OrvaneApp::_themeChange);
  connect(&_theme.luminosite(), &LuminositePlateforme::changee, &_theme, &ThemeOrvane::systemeChange);
  _appliquerTheme();
  auto accueil = std::make_unique<Accueil>(_accueils, _session, nullptr);
  _accueil = accueil.get();
  _navigateur = new Navigateur(std::move(accueil), this);
  layout()->addWidget(_navigateur);
  cleNavigateur.installer(_navigateur);
  if (isVisible()) _navigateur->setFocus(Qt::OtherFocusReason);
}

QWidget* OrvaneApp::accueil() const { return _accueil != nullptr ? _accueil->ecran() : nullptr; }

QString OrvaneApp::cleAccueil() const { return _accueil != nullptr ? _accueil->cle() : QString(); }

void OrvaneApp::_appliquerTheme() {
  // Both go to the application: the sheets, dialogs and layers made on the top-level window, and
  // pop-ups, are outside this root and take the application's palette and style sheet.
  QApplication::setPalette(orvaneTheme());
  const QString feuille = feuilleBarresDefilement();
  qApp->setStyleSheet(feuille);
  // The root's own copy re-polishes it at once, so that its palette follows without waiting for events.
  setStyleSheet(feuille);
}

void OrvaneApp::_themeChange() {
  if (isVisible() && !size().isEmpty()) new Fondu(grab(), this);
  _appliquerTheme();
  update();
  // Views that read themeClair rather than the palette follow after the next frame.
  QTimer::singleShot(0, this, [this] { reconstruireTout(this); });
}
