#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QTextDocument>
#include <QTextLayout>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <app/navigation/destinations.h>
#include <app/apparence/theme_orvane.h>

namespace orvane_ui_test {

// A platform brightness the test sets.
class FauxLuminosite : public LuminositePlateforme {
 public:
  explicit FauxLuminosite(bool claire = false) : _claire(claire) {}
  bool claire() const override { return _claire; }
  void basculer(bool claire) {
    _claire = claire;
    emit changee();
  }

 private:
  bool _claire;
};

// A theme over a preferences file of its own and a brightness the test sets.
struct ThemeDeTest {
  QTemporaryDir dossier;
  QString fichier = dossier.filePath(QStringLiteral("prefs.ini"));
  FauxLuminosite* luminosite = nullptr;
  std::unique_ptr<ThemeOrvane> theme;

  explicit ThemeDeTest(bool plateformeClaire = false, std::optional<QString> chemin = std::nullopt) {
    if (chemin) fichier = *chemin;
    auto faux = std::make_unique<FauxLuminosite>(plateformeClaire);
    luminosite = faux.get();
    const QString cible = fichier;
    theme = std::make_unique<ThemeOrvane>(ThemeOrvane::Dependances{
        [cible] { return std::make_unique<QSettings>(cible, QSettings::IniFormat); }, std::move(faux)});
  }

  std::unique_ptr<QSettings> preferences() const { return std::make_unique<QSettings>(fichier, QSettings::IniFormat); }
};

// Sets themeClair for the controls under test.
inline void poserTheme(bool clair) {
  ThemeDeTest theme;
  theme.theme->choisir(clair ? ModeTheme::clair : ModeTheme::sombre);
}

// Runs the event loop until the condition holds, for a generous while.
inline bool attendre(const std::function<bool()>& fait) {
  for (int i = 0; i < 4000 && !fait(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return fait();
}

// The visible top-level window of this object name and type, waited for up to ten seconds; null when
// none comes.
template <typename T>
T* fenetreVisible(const QString& nom) {
  const QDeadlineTimer limite(10000);
  while (true) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == nom && w->isVisible()) {
        if (auto* trouvee = qobject_cast<T*>(w)) return trouvee;
      }
    }
    if (limite.hasExpired()) return nullptr;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Runs `ouvrir`, which shows a pop-up menu and waits for its answer, hands the menu to `lire` once it
// is shown, then dismisses it. False when no menu came.
inline bool lireMenuOuvert(const std::function<void()>& ouvrir, const std::function<void(QMenu&)>& lire) {
  bool lu = false;
  QTimer guet;
  QObject::connect(&guet, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    guet.stop();
    lu = true;
    lire(*menu);
    menu->close();
  });
  guet.start(5);
  ouvrir();
  return lu;
}

// The destinations a test gives the screens in place of the start-up, taken back after it.
class DestinationsDuTest {
 public:
  explicit DestinationsDuTest(DestinationsOrvane::Ouvertures ouvertures) {
    destinationsOrvane.installer(std::move(ouvertures));
  }
  ~DestinationsDuTest() { destinationsOrvane.installer({}); }
  DestinationsDuTest(const DestinationsDuTest&) = delete;
  DestinationsDuTest& operator=(const DestinationsDuTest&) = delete;
};

// Destinations that open nothing and note each opening asked of them, in order.
class DestinationsNotees {
 public:
  struct Ouverture {
    QString ecran;  // "montage" or "administration"
    QWidget* depuis;
    QStringList videos;
    QHash<QString, QString> metadonnees;
  };

  DestinationsNotees()
      : _destinations({.montage = [this](QWidget* depuis, QStringList videos, QHash<QString, QString> metadonnees) {
                         return _noter({QStringLiteral("montage"), depuis, std::move(videos), std::move(metadonnees)});
                       },
                       .administration = [this](QWidget* depuis) {
                         return _noter({QStringLiteral("administration"), depuis, {}, {}});
                       }}) {}

  std::vector<Ouverture> ouvertures;

 private:
  QCoro::Task<> _noter(Ouverture ouverture) {
    ouvertures.push_back(std::move(ouverture));
    co_return;
  }

  DestinationsDuTest _destinations;
};

// The lines of every word-wrapped label under `root`, as each lays its text out at its width, that
// French typesetting forbids: one starting with a punctuation mark that a space parts from its word,
// or one ending with an opening guillemet.
inline QStringList lignesMalCoupees(const QWidget& root) {
  QStringList fautes;
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (!label->wordWrap() || !label->isVisibleTo(&root)) continue;
    QString texte = label->text();
    if (Qt::mightBeRichText(texte) && label->textFormat() != Qt::PlainText) {
      QTextDocument document;
      document.setHtml(texte);
      texte = document.toRawText();
    }
    QTextLayout mise(texte, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    mise.setTextOption(option);
    mise.beginLayout();
    for (QTextLine ligne = mise.createLine(); ligne.isValid(); ligne = mise.createLine()) {
      ligne.setLineWidth(label->contentsRect().width());
      const QString morceau = texte.mid(ligne.textStart(), ligne.textLength()).trimmed();
      if (morceau.isEmpty()) continue;
      if (QStringView(u":;?!%\u00bb").contains(morceau.front()) || morceau.endsWith(u'\u00ab')) fautes << morceau;
    }
    mise.endLayout();
  }
  return fautes;
}

// Deletes what deleteLater scheduled.
inline void viderSuppressions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The child of a screen with this object name; a test that names a missing part fails there.
template <typename T>
T* part(const QWidget& screen, const char* name) {
  auto* found = screen.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}
inline bool shown(const QWidget& screen, const char* name) { return part<QWidget>(screen, name)->isVisibleTo(&screen); }

}  // namespace orvane_ui_test
