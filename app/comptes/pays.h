#pragma once

#include <QList>
#include <QString>

// A country or territory of the phone field's picker.
struct Country {
  QString iso2;       // two upper-case letters
  QString nom;        // the French name shown to users
  QString indicatif;  // the international dial code, digits without "+"

  // The flag emoji: each letter as its regional indicator symbol.
  QString flag() const;
  // The flag, a blank, the name, " +" and the dial code.
  QString texte() const;

  bool operator==(const Country& autre) const { return iso2 == autre.iso2; }
};

// Every country and territory of the picker, in its order (alphabetical by French name).
extern const QList<Country> kCountries;
// The row "CD".
extern const Country& kDefaultCountry;

// The rows whose lower-cased name contains the query, whose lower-cased code equals it, or whose dial
// code begins with it, in table order; the query is trimmed, lower-cased and stripped of every "+".
// An empty query gives the whole table.
QList<Country> searchCountries(const QString& requete);

// The international number, digits only and without "+": a number that already begins with the dial
// code and is long enough is kept, else the dial code goes in front (leading zeros dropped).
QString composePhone(const Country& pays, const QString& numero);
