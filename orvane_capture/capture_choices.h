#pragma once

#include <QList>
#include <QString>
#include <iterator>
#include <optional>

// The texts of one choice: its wire identifier, its French label and description.
struct OrvaneChoiceTexts {
  const char* id;
  const char* label;
  const char* description;
};

// An enumeration whose values carry their texts; `Self` declares `enum Value` and the table
// `kTexts`, one row per value in declaration order.
template <typename Self>
class OrvaneChoice {
 public:
  QString id() const { return QString::fromUtf8(Self::kTexts[_index].id); }
  QString label() const { return QString::fromUtf8(Self::kTexts[_index].label); }
  QString description() const { return QString::fromUtf8(Self::kTexts[_index].description); }

  static QList<Self> values() {
    QList<Self> all;
    for (int index = 0; index < int(std::size(Self::kTexts)); ++index) all.append(Self(typename Self::Value(index)));
    return all;
  }
  // The first value whose identifier is `id`, in declaration order.
  static std::optional<Self> findId(const QString& id) {
    for (const Self& value : values()) {
      if (value.id() == id) return value;
    }
    return std::nullopt;
  }

  friend constexpr bool operator==(const Self& a, const Self& b) { return a._index == b._index; }

 protected:
  constexpr explicit OrvaneChoice(int index) : _index(index) {}
  int _index;
};

class OrvaneOutputFormat : public OrvaneChoice<OrvaneOutputFormat> {
 public:
  enum Value { native, vertical };
  constexpr OrvaneOutputFormat(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"native", "Paysage", "Résolution native de l'écran"},
      {"vertical", "Vertical 9:16", "Réseaux sociaux, la caméra suit le curseur"},
  };
};

class OrvaneResolution : public OrvaneChoice<OrvaneResolution> {
 public:
  enum Value { reduced, native, hd720, hd1080, qhd1440, uhd4k, uhd5k };
  constexpr OrvaneResolution(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }
  // The target long side in pixels; 0 where the size follows the take.
  constexpr int longSide() const { return kLongSides[_index]; }

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"reduced", "Réduit", "Deux tiers de la taille d'origine, fichier plus léger"},
      {"native", "Natif", "Exactement ce qui a été capturé"},
      {"hd720", "720p", "Grand côté à 1280 px"},
      {"hd1080", "1080p", "Grand côté à 1920 px"},
      {"qhd1440", "1440p", "Grand côté à 2560 px"},
      {"uhd4k", "4K", "Grand côté à 3840 px"},
      {"uhd5k", "5K", "Grand côté à 5120 px"},
  };
  static constexpr int kLongSides[] = {0, 0, 1280, 1920, 2560, 3840, 5120};
};

class OrvaneQuality : public OrvaneChoice<OrvaneQuality> {
 public:
  enum Value { compact, light, standard, maximum };
  constexpr OrvaneQuality(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"compact", "Compact", "Haute qualité, fichier le plus léger : débit variable"},
      {"light", "Léger", "Moitié moins de données"},
      {"standard", "Standard", "Ce qu'Orvane enregistre"},
      {"maximum", "Maximum", "Deux fois plus de données"},
  };
};

class OrvaneAudioStyle : public OrvaneChoice<OrvaneAudioStyle> {
 public:
  enum Value { none, voice, cinematic };
  constexpr OrvaneAudioStyle(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"none", "Aucun", "Le son sort tel qu'il est entré"},
      {"voice", "Voix claire", "Coupe le grondement, égalise le niveau"},
      {"cinematic", "Cinématique", "Voix claire, plus chaude et plus dense"},
  };
};

// How a sound device is attached; read from the plugin, never sent.
class OrvaneAudioTransport : public OrvaneChoice<OrvaneAudioTransport> {
 public:
  enum Value { system, builtIn, jack, usb, bluetooth, hdmi, virtual_, unknown };
  constexpr OrvaneAudioTransport(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }
  // `unknown` for an identifier that names no value, or for none.
  static OrvaneAudioTransport fromId(const std::optional<QString>& id);

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"system", "", ""},    {"integrated", "", ""}, {"jack", "", ""},    {"usb", "", ""},
      {"bluetooth", "", ""}, {"hdmi", "", ""},       {"virtual", "", ""}, {"unknown", "", ""},
  };
};

// The plug of a sound device, with its French label; read from the plugin, never sent.
class OrvaneAudioConnector : public OrvaneChoice<OrvaneAudioConnector> {
 public:
  enum Value { usbA, usbC, jack3_5mm, jack6_35mm, xlr, rca, optical, din, combo, hdmi, internal, unknown };
  constexpr OrvaneAudioConnector(Value value) : OrvaneChoice(value) {}
  constexpr Value value() const { return Value(_index); }
  // `unknown` for an identifier that names no other value, or for none.
  static OrvaneAudioConnector fromId(const std::optional<QString>& id);

  static constexpr OrvaneChoiceTexts kTexts[] = {
      {"usb-a", "USB-A", ""},
      {"usb-c", "USB-C", ""},
      {"jack-3.5", "Jack 3,5 mm", ""},
      {"jack-6.35", "Jack 6,35 mm", ""},
      {"xlr", "XLR", ""},
      {"rca", "RCA", ""},
      {"optical", "Optique", ""},
      {"din", "DIN", ""},
      {"combo", "Prise combinée", ""},
      {"hdmi", "HDMI", ""},
      {"internal", "Intégré", ""},
      {"", "", ""},
  };
};
