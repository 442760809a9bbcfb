#pragma once

#include <QWidget>

class AuthLien;
class ThemedText;

// The foot of the account forms: the about button, the copyright and the maker's lines, and the version
// when known.
class TandrelFooter : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kSociete = QStringLiteral("Orvane");
  static inline const QString kProduits = QStringLiteral("Orvane Enregistreur | Orvane Montage");

  explicit TandrelFooter(QWidget* parent = nullptr);

  AuthLien* aPropos() const { return _aPropos; }
  // The copyright line, null when the program carries none.
  ThemedText* copyright() const { return _copyright; }
  // The version line, null when the version is not known.
  ThemedText* version() const { return _version; }

 private:
  AuthLien* _aPropos;
  ThemedText* _copyright = nullptr;
  ThemedText* _version = nullptr;
};
