/*
 * Icon names become code points, and code points become text or pictures drawn with the icon font.
 * The font family, kept in one variable shared by the whole file, is filled by charger(), which
 * must succeed before police() and the drawing built on it can use the icon font. The names are
 * looked up separately: code() reads an installed list at its first call and keeps it, so it works
 * whether or not the font is loaded. An icon is a pixmap, which is in turn the glyph's text drawn
 * in that font.
 */
#include "icones.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include "polices.h"

namespace {

const QString kFichierPolice =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
// "name hex" per line, as the font's makers ship it, else the package's style sheet map.
const QString kFichierNoms =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/codepoints");
const QString kFichierStyles =
    QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");

// The names the application's screens use, for an installation without a names list.
constexpr struct {
  const char* nom;
  char32_t code;
} kConnus[] = {
    {"add", 0xe145},           {"arrow_back", 0xe5c4},      {"arrow_forward", 0xe5c8},
    {"bluetooth", 0xe1a7},     {"brightness_6", 0xe3ab},    {"cable", 0xefe6},
    {"chat", 0xe0b7},          {"check", 0xe5ca},           {"check_circle", 0xe86c},
    {"close", 0xe5cd},         {"content_cut", 0xe14e},     {"dark_mode", 0xe51c},
    {"delete", 0xe872},        {"description", 0xe873},     {"desktop_windows", 0xe30c},
    {"download", 0xf090},      {"edit", 0xe3c9},            {"error", 0xe000},
    {"error_outline", 0xe001}, {"expand_less", 0xe5ce},     {"expand_more", 0xe5cf},
    {"fiber_manual_record", 0xe061}, {"file_open", 0xeaf3}, {"folder_open", 0xe2c8},
    {"graphic_eq", 0xe1b8},    {"headphones", 0xf01f},      {"headset_mic", 0xe311},
    {"help_outline", 0xe8fd},  {"image", 0xe3f4},           {"info", 0xe88e},
    {"laptop", 0xe31e},        {"library_music", 0xe030},   {"light_mode", 0xe518},
    {"logout", 0xe9ba},        {"mail", 0xe158},            {"mic", 0xe029},
    {"mic_none", 0xe02a},      {"mic_off", 0xe02b},         {"monitor", 0xef5b},
    {"more_vert", 0xe5d4},     {"movie", 0xe02c},           {"music_note", 0xe405},
    {"open_in_new", 0xe89e},   {"pause", 0xe034},           {"person", 0xe7fd},
    {"play_arrow", 0xe037},    {"play_circle", 0xe1c4},     {"redo", 0xe15a},
    {"refresh", 0xe5d5},       {"replay", 0xe042},          {"restore", 0xe8b3},
    {"save", 0xe161},          {"schedule", 0xe8b5},        {"settings", 0xe8b8},
    {"speaker", 0xe32d},       {"speaker_group", 0xe32e},   {"stop_circle", 0xef71},
    {"text_fields", 0xe262},   {"timer", 0xe425},           {"title", 0xe264},
    {"tune", 0xe429},          {"undo", 0xe166},            {"upload", 0xf09b},
    {"usb", 0xe1e0},           {"videocam", 0xe04b},        {"volume_off", 0xe04f},
    {"volume_up", 0xe050},     {"warning", 0xe002},         {"verified", 0xef76},
    {"system_update", 0xe62a}, {"video_library", 0xe04a},   {"admin_panel_settings", 0xef3d},
    {"update", 0xe923},
};

// Empty means not loaded: charger() and chargee() both test this instead of a separate flag.
QString gFamille;

// The style sheet is read only when the names list cannot be opened. A list that opens but holds
// no matching line still ends the search with an empty table, and so does the absence of both
// files.
QHash<QString, char32_t> lireNoms() {
  QHash<QString, char32_t> noms;
  QFile liste(kFichierNoms);
  if (liste.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // A line "mic e029" gives the key "mic" and the code 0xe029. The trailing \s* takes in the
    // line break that readLine() keeps.
    static const QRegularExpression ligne(QStringLiteral("^([a-z0-9_]+)\\s+([0-9a-fA-F]+)\\s*$"));
    while (!liste.atEnd()) {
      const auto trouve = ligne.match(QString::fromUtf8(liste.readLine()));
      if (trouve.hasMatch()) noms.insert(trouve.captured(1), trouve.captured(2).toUInt(nullptr, 16));
    }
    return noms;
  }
  QFile styles(kFichierStyles);
  if (styles.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // Entries look like "mic": e029, with the name in quotes. The pattern has no anchors, so it
    // finds them anywhere in the whole text, and the rest of the style sheet is skipped.
    static const QRegularExpression entree(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-fA-F]+)"));
    auto trouves = entree.globalMatch(QString::fromUtf8(styles.readAll()));
    while (trouves.hasNext()) {
      const auto trouve = trouves.next();
      noms.insert(trouve.captured(1), trouve.captured(2).toUInt(nullptr, 16));
    }
  }
  return noms;
}

}  // namespace

// After a success, later calls return at once and the font is not added twice. A failure leaves
// the family empty, so the next call tries again.
bool Icones::charger() {
  if (!gFamille.isEmpty()) return true;
  const int id = QFontDatabase::addApplicationFont(kFichierPolice);
  if (id < 0) return false;
  const QStringList familles = QFontDatabase::applicationFontFamilies(id);
  if (familles.isEmpty()) return false;
  gFamille = familles.first();
  return true;
}

bool Icones::chargee() { return !gFamille.isEmpty(); }

QString Icones::famille() { return gFamille; }

char32_t Icones::code(QStringView nom) {
  // Filled at the first call and kept until the program ends; a list installed meanwhile is not
  // seen.
  static const QHash<QString, char32_t> installes = lireNoms();
  const QString cle = nom.toString();
  if (const auto trouve = installes.constFind(cle); trouve != installes.cend()) return *trouve;
  // The built-in names also serve when a list was read but lacks this name, not just when there is
  // no list. An installed code wins over the built-in one.
  for (const auto& connu : kConnus) {
    if (cle == QLatin1String(connu.nom)) return connu.code;
  }
  return 0;
}

QFont Icones::police(double pixels) {
  QFont police(gFamille);
  police.setPointSizeF(pointsDePixels(pixels));
  // Without merging, a glyph the icon font lacks is not borrowed from another font, which could
  // draw an unrelated character.
  police.setStyleStrategy(QFont::NoFontMerging);
  return police;
}

QString Icones::texte(char32_t code) { return code == 0 ? QString() : QString::fromUcs4(&code, 1); }

QPixmap Icones::pixmap(char32_t code, double pixels, const QColor& couleur, qreal ratio) {
  // The side is in device pixels: 24 logical pixels at a ratio of 1.5 give 36. The minimum of 1
  // avoids a null pixmap, on which no painter can work.
  const int cote = qMax(1, qRound(pixels * ratio));
  QPixmap image(cote, cote);
  // Set before the painter starts, so that the font size and the rectangle below stay in logical
  // pixels whatever the ratio.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(police(pixels));
  painter.setPen(couleur);
  // A code of 0 gives an empty text, so the pixmap stays fully transparent.
  painter.drawText(QRectF(0, 0, pixels, pixels), Qt::AlignCenter, texte(code));
  return image;
}

QIcon Icones::icone(char32_t code, double pixels, const QColor& couleur) {
  QIcon icone;
  // Without an application object the ratio falls back to 1. The icon holds this single pixmap, so
  // larger sizes are not drawn afresh.
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  icone.addPixmap(pixmap(code, pixels, couleur, ratio));
  return icone;
}
