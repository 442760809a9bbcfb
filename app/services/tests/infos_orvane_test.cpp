/*
 * Checks how the application's version text is split into version, build and label, and how the
 * support contacts are shown. The version rows write the platform's values into a
 * QCoreApplication, load them into static fields, then load again to see whether a second read
 * happens. The contact test applies an object to the shared contacts instance and reads it back
 * through the static accessors.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QVariant>
#include <QCoro/QCoroTask>

#include <app/services/contacts_orvane.h>
#include <app/services/infos_orvane.h>

namespace {

struct VersionCase {
  const char* name;
  const char* text;
  const char* build_number;
  const char* version;
  const char* build;
  const char* label;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class VersionInformation : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionInformation, GivesVersionBuildAndLabel) {
  const auto& c = GetParam();
  // QCoreApplication keeps a reference to argc and uses argv, so both are declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationVersion(QString::fromUtf8(c.text));
  application.setProperty("buildNumber", QString::fromUtf8(c.build_number));
  // These fields are static and keep the previous row's values. Left filled, they would make the
  // load below skip reading this row's text.
  InfosOrvane::version.clear();
  InfosOrvane::build.clear();

  QCoro::waitFor(InfosOrvane::charger());
  EXPECT_EQ(InfosOrvane::version, QString::fromUtf8(c.version));
  EXPECT_EQ(InfosOrvane::build, QString::fromUtf8(c.build));
  EXPECT_EQ(InfosOrvane::libelleVersion(), QString::fromUtf8(c.label));

  // Loaded once: a later change of the platform's text is not read again.
  QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9"));
  QCoro::waitFor(InfosOrvane::charger());
  // An empty version does not count as loaded: in the last row the second load does read "9.9.9".
  EXPECT_EQ(InfosOrvane::version, QString::fromUtf8(c.version).isEmpty() ? "9.9.9" : QString::fromUtf8(c.version));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionInformation,
    ::testing::Values(VersionCase{"plus_build", "1.1.2+5", "", "1.1.2", "5", "Version 1.1.2 (build 5)"},
                      VersionCase{"given_build_wins", "1.1.2+5", "7", "1.1.2", "7", "Version 1.1.2 (build 7)"},
                      VersionCase{"no_build", "2.0.0", "", "2.0.0", "", "Version 2.0.0"},
                      VersionCase{"two_plus", "3.0.0+8+extra", "", "3.0.0", "8", "Version 3.0.0 (build 8)"},
                      VersionCase{"trailing_plus", "4.0.0+", "", "4.0.0", "", "Version 4.0.0"},
                      VersionCase{"nothing", "", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SupportContacts, ShowTheContactsStoresNumberAndAddress) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication application(argc, argv);
  // This changes the process-wide instance, so the values stay for whatever runs after it in the
  // same process.
  ContactsOrvane::instance()._appliquer(
      {{QStringLiteral("whatsapp"), QStringLiteral("+33 6 12 34 56 78")},
       {QStringLiteral("whatsapp_lisible"), QStringLiteral("+33 6 12 34 56 78")},
       {QStringLiteral("emails"), QJsonArray{QStringLiteral("aide@orvane.example")}}});
  EXPECT_EQ(InfosOrvane::whatsappAffiche(), QStringLiteral("+33 6 12 34 56 78"));
  // The link takes the bare digits, while the displayed form keeps the blanks it was given.
  EXPECT_EQ(InfosOrvane::whatsapp(), QStringLiteral("https://wa.me/33612345678"));
  EXPECT_EQ(InfosOrvane::email(), QStringLiteral("aide@orvane.example"));
}

}  // namespace
