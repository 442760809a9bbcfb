/*
 * Feeds JSON objects straight into a contacts store and checks the number, its readable form and
 * the address that come out. Each row gets a fresh store on its own session, confirms that it
 * starts from the build's values, then applies one object. What an object leaves out or gives in
 * an unusable form keeps its starting value, so rows name the build's constants for the fields
 * they do not touch.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <app/services/contacts_orvane.h>
#include <app/services/session_orvane.h>

namespace {

struct CasContacts {
  const char* name;
  const char* objet;
  bool lisible;  // false when "emails" is not a list
  const char* whatsapp;
  const char* whatsappLisible;
  const char* email;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the struct's raw bytes.
void PrintTo(const CasContacts& c, std::ostream* out) { *out << c.name; }

class Appliquer : public ::testing::TestWithParam<CasContacts> {};

// The build's values, as the store starts from them.
const char* const kNumero = "243970000000";
const char* const kLisible = "+243 970 000 000";
const char* const kEmail = "support@orvane.example";

TEST_P(Appliquer, TakesTheNumberAndTheFirstValidAddress) {
  SessionOrvane session;
  ContactsOrvane contacts(session);
  ASSERT_EQ(contacts.whatsapp(), QString::fromUtf8(kNumero));
  ASSERT_EQ(contacts.email(), QString::fromUtf8(kEmail));

  const QJsonObject objet = QJsonDocument::fromJson(GetParam().objet).object();
  // The result speaks of the list alone: in the last row it is false, yet the number 331 is still
  // taken. An absent, null or empty list gives true.
  EXPECT_EQ(contacts._appliquer(objet), GetParam().lisible);
  EXPECT_EQ(contacts.whatsapp(), QString::fromUtf8(GetParam().whatsapp));
  EXPECT_EQ(contacts.whatsappLisible(), QString::fromUtf8(GetParam().whatsappLisible));
  EXPECT_EQ(contacts.email(), QString::fromUtf8(GetParam().email));
}

INSTANTIATE_TEST_SUITE_P(
    Objects, Appliquer,
    ::testing::Values(
        CasContacts{"plus_blanks_hyphens", R"({"whatsapp": "+33 6-12 34 56 78"})", true, "33612345678", "+33612345678",
                    kEmail},
        CasContacts{"readable_form_given", R"({"whatsapp": "33612345678", "whatsapp_lisible": "+33 6 12 34 56 78"})", true,
                    "33612345678", "+33 6 12 34 56 78", kEmail},
        CasContacts{"number_as_json_number", R"({"whatsapp": 243812345678})", true, "243812345678", "+243812345678", kEmail},
        CasContacts{"readable_form_needs_a_number", R"({"ok": true, "whatsapp": "", "whatsapp_lisible": "abc"})", true,
                    kNumero, kLisible, kEmail},
        CasContacts{"second_address_has_the_at_sign", R"({"emails": ["support", "aide@orvane.example"]})", true, kNumero,
                    kLisible, "aide@orvane.example"},
        CasContacts{"no_address_with_at_sign", R"({"emails": ["support"]})", true, kNumero, kLisible, kEmail},
        CasContacts{"empty_list", R"({"emails": []})", true, kNumero, kLisible, kEmail},
        CasContacts{"null_list", R"({"emails": null})", true, kNumero, kLisible, kEmail},
        CasContacts{"addresses_failing_the_rule", R"({"emails": ["a@b", "x@y.c", "a@@b.fr", " ok@orvane.example "]})",
                    true, kNumero, kLisible, "ok@orvane.example"},
        CasContacts{"address_with_a_line_break", R"({"emails": ["x@orvane.example\nBcc: y@z.fr"]})", true, kNumero,
                    kLisible, kEmail},
        CasContacts{"emails_not_a_list_keeps_the_number", R"({"whatsapp": "331", "emails": "aide@orvane.example"})", false,
                    "331", "+331", kEmail}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
