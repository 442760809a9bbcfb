/*
 * Checks that each way a page can leave the navigator ends the wait on it with the right answer,
 * and that the first page stays. Most cases push a page through recevoir, which parks the outcome
 * in a Resultat, then make the page leave and look at both the stack and the outcome. The stack
 * changes at once and can be checked directly, while the outcome comes through a queued resumption
 * and so is awaited with attendre, save where the queue is emptied on purpose.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <app/navigation/navigateur.h>
#include <app/test_support/ui_test_support.h>

namespace {

using orvane_ui_test::attendre;
using orvane_ui_test::viderSuppressions;
using Resultat = std::optional<std::optional<QVariant>>;  // none while the page is still shown

// The outer optional is filled when the wait ends, the inner one holds the answer: a page that
// left silently gives a filled Resultat containing nullopt. The variable is written through a
// reference, so it must outlive the wait.
QCoro::Task<> recevoir(QCoro::Task<std::optional<QVariant>> attente, Resultat& resultat) {
  resultat = co_await std::move(attente);
}

std::unique_ptr<QWidget> page(const char* nom) {
  auto widget = std::make_unique<QWidget>();
  widget->setObjectName(QString::fromLatin1(nom));
  return widget;
}

class Pile : public testing::Test {
 protected:
  // Held by pointer so that a test can destroy the navigator while a page is still awaited.
  std::unique_ptr<Navigateur> navigateur = std::make_unique<Navigateur>(page("accueil"));

  void SetUp() override {
    navigateur->resize(300, 200);
    navigateur->show();
  }
};

TEST_F(Pile, APoppedPageGivesItsResultToItsWaiter) {
  Resultat resultat;
  auto attente = recevoir(navigateur->push(page("reglages")), resultat);
  EXPECT_EQ(navigateur->pageCourante()->objectName(), QStringLiteral("reglages"));
  // A QPointer turns null when its widget is destroyed, which shows the deletion without touching
  // a dead page.
  QPointer<QWidget> reglages = navigateur->pageCourante();

  EXPECT_TRUE(navigateur->pop(QVariant(true)));
  EXPECT_EQ(navigateur->pageCourante()->objectName(), QStringLiteral("accueil"));
  ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
  EXPECT_EQ(*resultat, std::optional<QVariant>(QVariant(true)));
  // The popped page is only marked with deleteLater, so the pending deletions have to run before
  // the check.
  viderSuppressions();
  EXPECT_FALSE(reglages);
}

TEST_F(Pile, TheFirstPageStays) {
  EXPECT_FALSE(navigateur->pop(QVariant(1)));
  EXPECT_EQ(navigateur->profondeur(), 1);
  EXPECT_EQ(navigateur->pageCourante()->objectName(), QStringLiteral("accueil"));
}

TEST_F(Pile, AReplacedPageLeavesWithTheGivenResultAndTheNewOneIsAwaited) {
  Resultat premier;
  Resultat second;
  auto a = recevoir(navigateur->push(page("export")), premier);
  auto b = recevoir(navigateur->replace(page("musique"), QVariant(QStringLiteral("remplacee"))), second);
  // Still 2, the first page and the new one: replace swaps the top and adds no level.
  EXPECT_EQ(navigateur->profondeur(), 2);
  EXPECT_EQ(navigateur->pageCourante()->objectName(), QStringLiteral("musique"));
  ASSERT_TRUE(attendre([&] { return premier.has_value(); }));
  EXPECT_EQ(*premier, std::optional<QVariant>(QVariant(QStringLiteral("remplacee"))));
  // The old page's departure must not end the wait on its replacement, which has an Attente of its
  // own.
  EXPECT_FALSE(second.has_value());

  navigateur->pop(QVariant(7));
  ASSERT_TRUE(attendre([&] { return second.has_value(); }));
  EXPECT_EQ(*second, std::optional<QVariant>(QVariant(7)));
}

TEST_F(Pile, PoppingToTheFirstPageEndsEveryWaitWithoutAnswer) {
  Resultat un;
  Resultat deux;
  auto a = recevoir(navigateur->push(page("un")), un);
  auto b = recevoir(navigateur->push(page("deux")), deux);
  navigateur->popToFirst();
  EXPECT_EQ(navigateur->profondeur(), 1);
  ASSERT_TRUE(attendre([&] { return un.has_value() && deux.has_value(); }));
  // Both outer optionals are filled by now; the inner ones are empty as popToFirst passes no
  // value.
  EXPECT_EQ(*un, std::nullopt);
  EXPECT_EQ(*deux, std::nullopt);
}

TEST_F(Pile, ANavigatorGoingAwayEndsItsWaits) {
  Resultat resultat;
  auto attente = recevoir(navigateur->push(page("aide")), resultat);
  navigateur.reset();
  ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
  EXPECT_EQ(*resultat, std::nullopt);
}

TEST_F(Pile, AWaitEndsEvenWhenTheApplicationDropsItsResumption) {
  Resultat resultat;
  auto attente = recevoir(navigateur->push(page("aide")), resultat);
  navigateur.reset();
  // What the application does with the events still queued when it quits.
  QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
  // No event loop runs here: dropping the queued call releases the last reference to its Reprise,
  // whose destructor resumes the waiter.
  ASSERT_TRUE(resultat.has_value());
  EXPECT_EQ(*resultat, std::nullopt);
}

TEST_F(Pile, APageFindsItsNavigator) {
  auto attente = navigateur->push(page("aide"));
  auto* bouton = new QWidget(navigateur->pageCourante());
  EXPECT_EQ(Navigateur::de(bouton), navigateur.get());
  // This navigator has no parent, and the search never returns the widget it was given.
  EXPECT_EQ(Navigateur::de(navigateur.get()), nullptr);
  navigateur->pop();
}

struct CasRetour {
  const char* name;
  std::function<void(QWidget*)> geste;
};

// Lets a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const CasRetour& c, std::ostream* out) { *out << c.name; }

class Retour : public testing::TestWithParam<CasRetour> {};

TEST_P(Retour, PopsWithNoAnswerFromInsideThePage) {
  Navigateur navigateur(page("accueil"));
  navigateur.resize(300, 200);
  navigateur.show();
  Resultat resultat;
  auto champ = std::make_unique<QWidget>();
  // The field belongs to the page, so this raw pointer stays good after the page's ownership moves
  // to the navigator.
  auto* dedans = new QLineEdit(champ.get());
  auto attente = recevoir(navigateur.push(std::move(champ)), resultat);
  dedans->setFocus();

  GetParam().geste(dedans);

  EXPECT_EQ(navigateur.profondeur(), 1);
  ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
  EXPECT_EQ(*resultat, std::nullopt);

  // On the first page the gesture goes on to whatever is above the navigator.
  GetParam().geste(navigateur.premiere());
  EXPECT_EQ(navigateur.profondeur(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Gestes, Retour,
    testing::Values(CasRetour{"escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
                    CasRetour{"alt_left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }},
                    CasRetour{"mouse_back", [](QWidget* w) { QTest::mousePress(w, Qt::BackButton); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Retour, APlainLeftArrowStaysWithThePage) {
  Navigateur navigateur(page("accueil"));
  navigateur.show();
  auto attente = navigateur.push(page("reglages"));
  QTest::keyClick(navigateur.pageCourante(), Qt::Key_Left);
  // Going back needs Alt with the arrow, so both pages remain.
  EXPECT_EQ(navigateur.profondeur(), 2);
  navigateur.pop();
}

}  // namespace
