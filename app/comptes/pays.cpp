/*
 * Turns a fixed table of countries, with their French names and dial codes, into a list that can
 * be searched, displayed and used to compose phone numbers. During static initialisation
 * construire converts the rows into kCountries, then parDefaut picks kDefaultCountry among them;
 * neither changes afterwards. searchCountries filters that list with a typed text, and
 * composePhone joins a country's dial code to typed digits.
 */
#include "pays.h"

namespace {

// Plain character pointers let the table be constexpr; the QString forms are made once, in
// construire. The dial code is text without "+", ready for prefix comparison and concatenation. It
// does not identify a country: Canada and the United States share "1", and Guadeloupe,
// Saint-Barthélemy and Saint-Martin share "590". Use iso2 as the key.
struct Ligne {
  const char* iso2;
  const char* nom;
  const char* indicatif;
};

// ITU-T E.164 dial codes; the North American territories carry "1" and their area code.
constexpr Ligne kLignes[] = {
    {"AF", "Afghanistan", "93"},
    {"ZA", "Afrique du Sud", "27"},
    {"AL", "Albanie", "355"},
    {"DZ", "Algérie", "213"},
    {"DE", "Allemagne", "49"},
    {"AD", "Andorre", "376"},
    {"AO", "Angola", "244"},
    {"AI", "Anguilla", "1264"},
    {"AG", "Antigua-et-Barbuda", "1268"},
    {"SA", "Arabie saoudite", "966"},
    {"AR", "Argentine", "54"},
    {"AM", "Arménie", "374"},
    {"AW", "Aruba", "297"},
    {"AU", "Australie", "61"},
    {"AT", "Autriche", "43"},
    {"AZ", "Azerbaïdjan", "994"},
    {"BS", "Bahamas", "1242"},
    {"BH", "Bahreïn", "973"},
    {"BD", "Bangladesh", "880"},
    {"BB", "Barbade", "1246"},
    {"BE", "Belgique", "32"},
    {"BZ", "Belize", "501"},
    {"BJ", "Bénin", "229"},
    {"BM", "Bermudes", "1441"},
    {"BT", "Bhoutan", "975"},
    {"BY", "Biélorussie", "375"},
    {"BO", "Bolivie", "591"},
    {"BA", "Bosnie-Herzégovine", "387"},
    {"BW", "Botswana", "267"},
    {"BR", "Brésil", "55"},
    {"BN", "Brunei", "673"},
    {"BG", "Bulgarie", "359"},
    {"BF", "Burkina Faso", "226"},
    {"BI", "Burundi", "257"},
    {"KH", "Cambodge", "855"},
    {"CM", "Cameroun", "237"},
    {"CA", "Canada", "1"},
    {"CV", "Cap-Vert", "238"},
    {"CL", "Chili", "56"},
    {"CN", "Chine", "86"},
    {"CY", "Chypre", "357"},
    {"CO", "Colombie", "57"},
    {"KM", "Comores", "269"},
    {"CG", "Congo-Brazzaville", "242"},
    {"CD", "Congo (RDC)", "243"},
    {"KP", "Corée du Nord", "850"},
    {"KR", "Corée du Sud", "82"},
    {"CR", "Costa Rica", "506"},
    {"CI", "Côte d'Ivoire", "225"},
    {"HR", "Croatie", "385"},
    {"CU", "Cuba", "53"},
    {"CW", "Curaçao", "599"},
    {"DK", "Danemark", "45"},
    {"DJ", "Djibouti", "253"},
    {"DM", "Dominique", "1767"},
    {"EG", "Égypte", "20"},
    {"AE", "Émirats arabes unis", "971"},
    {"EC", "Équateur", "593"},
    {"ER", "Érythrée", "291"},
    {"ES", "Espagne", "34"},
    {"EE", "Estonie", "372"},
    {"SZ", "Eswatini", "268"},
    {"US", "États-Unis", "1"},
    {"ET", "Éthiopie", "251"},
    {"FJ", "Fidji", "679"},
    {"FI", "Finlande", "358"},
    {"FR", "France", "33"},
    {"GA", "Gabon", "241"},
    {"GM", "Gambie", "220"},
    {"GE", "Géorgie", "995"},
    {"GH", "Ghana", "233"},
    {"GI", "Gibraltar", "350"},
    {"GR", "Grèce", "30"},
    {"GD", "Grenade", "1473"},
    {"GL", "Groenland", "299"},
    {"GP", "Guadeloupe", "590"},
    {"GU", "Guam", "1671"},
    {"GT", "Guatemala", "502"},
    {"GN", "Guinée", "224"},
    {"GQ", "Guinée équatoriale", "240"},
    {"GW", "Guinée-Bissau", "245"},
    {"GY", "Guyana", "592"},
    {"GF", "Guyane française", "594"},
    {"HT", "Haïti", "509"},
    {"HN", "Honduras", "504"},
    {"HK", "Hong Kong", "852"},
    {"HU", "Hongrie", "36"},
    {"IN", "Inde", "91"},
    {"ID", "Indonésie", "62"},
    {"IQ", "Irak", "964"},
    {"IR", "Iran", "98"},
    {"IE", "Irlande", "353"},
    {"IS", "Islande", "354"},
    {"IL", "Israël", "972"},
    {"IT", "Italie", "39"},
    {"JM", "Jamaïque", "1876"},
    {"JP", "Japon", "81"},
    {"JO", "Jordanie", "962"},
    {"KZ", "Kazakhstan", "7"},
    {"KE", "Kenya", "254"},
    {"KG", "Kirghizistan", "996"},
    {"KI", "Kiribati", "686"},
    {"XK", "Kosovo", "383"},
    {"KW", "Koweït", "965"},
    {"LA", "Laos", "856"},
    {"LS", "Lesotho", "266"},
    {"LV", "Lettonie", "371"},
    {"LB", "Liban", "961"},
    {"LR", "Liberia", "231"},
    {"LY", "Libye", "218"},
    {"LI", "Liechtenstein", "423"},
    {"LT", "Lituanie", "370"},
    {"LU", "Luxembourg", "352"},
    {"MO", "Macao", "853"},
    {"MK", "Macédoine du Nord", "389"},
    {"MG", "Madagascar", "261"},
    {"MY", "Malaisie", "60"},
    {"MW", "Malawi", "265"},
    {"MV", "Maldives", "960"},
    {"ML", "Mali", "223"},
    {"MT", "Malte", "356"},
    {"MA", "Maroc", "212"},
    {"MQ", "Martinique", "596"},
    {"MU", "Maurice", "230"},
    {"MR", "Mauritanie", "222"},
    {"YT", "Mayotte", "262"},
    {"MX", "Mexique", "52"},
    {"FM", "Micronésie", "691"},
    {"MD", "Moldavie", "373"},
    {"MC", "Monaco", "377"},
    {"MN", "Mongolie", "976"},
    {"ME", "Monténégro", "382"},
    {"MS", "Montserrat", "1664"},
    {"MZ", "Mozambique", "258"},
    {"MM", "Myanmar", "95"},
    {"NA", "Namibie", "264"},
    {"NR", "Nauru", "674"},
    {"NP", "Népal", "977"},
    {"NI", "Nicaragua", "505"},
    {"NE", "Niger", "227"},
    {"NG", "Nigeria", "234"},
    {"NU", "Niue", "683"},
    {"NO", "Norvège", "47"},
    {"NC", "Nouvelle-Calédonie", "687"},
    {"NZ", "Nouvelle-Zélande", "64"},
    {"OM", "Oman", "968"},
    {"UG", "Ouganda", "256"},
    {"UZ", "Ouzbékistan", "998"},
    {"PK", "Pakistan", "92"},
    {"PW", "Palaos", "680"},
    {"PS", "Palestine", "970"},
    {"PA", "Panama", "507"},
    {"PG", "Papouasie-Nouvelle-Guinée", "675"},
    {"PY", "Paraguay", "595"},
    {"NL", "Pays-Bas", "31"},
    {"PE", "Pérou", "51"},
    {"PH", "Philippines", "63"},
    {"PL", "Pologne", "48"},
    {"PF", "Polynésie française", "689"},
    {"PR", "Porto Rico", "1787"},
    {"PT", "Portugal", "351"},
    {"QA", "Qatar", "974"},
    {"CF", "République centrafricaine", "236"},
    {"DO", "République dominicaine", "1809"},
    {"CZ", "République tchèque", "420"},
    {"RE", "La Réunion", "262"},
    {"RO", "Roumanie", "40"},
    {"GB", "Royaume-Uni", "44"},
    {"RU", "Russie", "7"},
    {"RW", "Rwanda", "250"},
    {"EH", "Sahara occidental", "212"},
    {"BL", "Saint-Barthélemy", "590"},
    {"KN", "Saint-Kitts-et-Nevis", "1869"},
    {"SM", "Saint-Marin", "378"},
    {"MF", "Saint-Martin", "590"},
    {"PM", "Saint-Pierre-et-Miquelon", "508"},
    {"VC", "Saint-Vincent-et-les-Grenadines", "1784"},
    {"LC", "Sainte-Lucie", "1758"},
    {"SV", "Salvador", "503"},
    {"WS", "Samoa", "685"},
    {"AS", "Samoa américaines", "1684"},
    {"ST", "Sao Tomé-et-Principe", "239"},
    {"SN", "Sénégal", "221"},
    {"RS", "Serbie", "381"},
    {"SC", "Seychelles", "248"},
    {"SL", "Sierra Leone", "232"},
    {"SG", "Singapour", "65"},
    {"SK", "Slovaquie", "421"},
    {"SI", "Slovénie", "386"},
    {"SO", "Somalie", "252"},
    {"SD", "Soudan", "249"},
    {"SS", "Soudan du Sud", "211"},
    {"LK", "Sri Lanka", "94"},
    {"SE", "Suède", "46"},
    {"CH", "Suisse", "41"},
    {"SR", "Suriname", "597"},
    {"SY", "Syrie", "963"},
    {"TJ", "Tadjikistan", "992"},
    {"TW", "Taïwan", "886"},
    {"TZ", "Tanzanie", "255"},
    {"TD", "Tchad", "235"},
    {"TH", "Thaïlande", "66"},
    {"TL", "Timor oriental", "670"},
    {"TG", "Togo", "228"},
    {"TO", "Tonga", "676"},
    {"TT", "Trinité-et-Tobago", "1868"},
    {"TN", "Tunisie", "216"},
    {"TM", "Turkménistan", "993"},
    {"TR", "Turquie", "90"},
    {"TV", "Tuvalu", "688"},
    {"UA", "Ukraine", "380"},
    {"UY", "Uruguay", "598"},
    {"VU", "Vanuatu", "678"},
    {"VA", "Vatican", "379"},
    {"VE", "Venezuela", "58"},
    {"VN", "Viêt Nam", "84"},
    {"WF", "Wallis-et-Futuna", "681"},
    {"YE", "Yémen", "967"},
    {"ZM", "Zambie", "260"},
    {"ZW", "Zimbabwe", "263"},
};

// Keeps the table's order, which is also the order of the search results.
QList<Country> construire() {
  QList<Country> pays;
  pays.reserve(std::size(kLignes));
  for (const Ligne& ligne : kLignes) {
    // The names hold accented letters and must be decoded as UTF-8. The codes and digits are
    // ASCII, for which Latin-1 gives the same characters.
    pays.append({QString::fromLatin1(ligne.iso2), QString::fromUtf8(ligne.nom), QString::fromLatin1(ligne.indicatif)});
  }
  return pays;
}

// Reads kCountries, so it may run only once that list is built. It returns a reference to an
// element of the list, not a copy. The present table has a "CD" row, dial code 243; were it
// removed, the first row would serve, which requires a list that is not empty.
const Country& parDefaut() {
  for (const Country& pays : kCountries) {
    if (pays.iso2 == QLatin1String("CD")) return pays;
  }
  return kCountries.front();
}

// Accepts the ASCII digits alone, whereas QChar::isDigit also accepts those of other scripts,
// which would not match the dial codes.
bool chiffre(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The order of these two definitions matters: variables of one source file are initialised from
// top to bottom, and the second refers to an element of the first.
const QList<Country> kCountries = construire();
const Country& kDefaultCountry = parDefaut();

// A flag emoji is a pair of regional indicator symbols, one per letter of the code. The offset
// holds for capital letters only: "A" is 65, and 65 + 127397 = 127462, which is U+1F1E6. For "FR"
// the symbols are U+1F1EB and U+1F1F7. Each lies beyond the 16-bit range and takes two QChars, so
// the flag is four QChars long.
QString Country::flag() const {
  QString drapeau;
  for (const QChar lettre : iso2) {
    // The regional indicator symbols start at U+1F1E6 for "A".
    const char32_t symbole = static_cast<char32_t>(lettre.unicode()) + 127397;
    drapeau += QString::fromUcs4(&symbole, 1);
  }
  return drapeau;
}

// For France this gives the flag followed by " France +33".
QString Country::texte() const { return flag() + u' ' + nom + QStringLiteral(" +") + indicatif; }

QList<Country> searchCountries(const QString& requete) {
  // The "+" is removed because the table's dial codes have none, so "+33" searches for "33". A
  // blank text, or "+" alone, ends up empty and returns the whole list.
  const QString cherche = requete.trimmed().toLower().remove(u'+');
  if (cherche.isEmpty()) return kCountries;
  QList<Country> trouves;
  for (const Country& pays : kCountries) {
    // A name matches on any part of it, the two-letter code only as a whole, and the dial code by
    // its beginning. So "fr" finds France, but also Afrique du Sud by its name, and "124" finds
    // Anguilla (1264), Bahamas (1242) and Barbade (1246). Case is ignored but accents count:
    // "bresil" does not find Brésil.
    if (pays.nom.toLower().contains(cherche) || pays.iso2.toLower() == cherche || pays.indicatif.startsWith(cherche)) {
      trouves.append(pays);
    }
  }
  return trouves;
}

// Returns digits only, dial code first and without "+". A number that contains no digit gives the
// dial code alone.
QString composePhone(const Country& pays, const QString& numero) {
  QString chiffres;
  // Spaces, dots, hyphens, parentheses and a leading "+" are dropped here, so the steps below
  // compare bare digits.
  for (const QChar c : numero) {
    if (chiffre(c)) chiffres += c;
  }
  // Skipping the leading zeros removes both a national "0" and an international "00". For France,
  // "06 12 34 56 78" leaves 612345678 and "0033 6 12 34 56 78" leaves 33612345678.
  qsizetype debut = 0;
  while (debut < chiffres.size() && chiffres[debut] == u'0') ++debut;
  chiffres = chiffres.mid(debut);
  // Decides whether the dial code was typed too. The digits must begin with it and have more than
  // five others after it, as a short national number may begin with the same digits. For France,
  // 33612345678 has nine after "33" and is returned as it is; 3312345 has just five and becomes
  // 333312345; 612345678 does not begin with "33" and becomes 33612345678.
  if (chiffres.startsWith(pays.indicatif) && chiffres.size() > pays.indicatif.size() + 5) return chiffres;
  return pays.indicatif + chiffres;
}
