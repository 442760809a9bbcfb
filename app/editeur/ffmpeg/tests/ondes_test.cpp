/*
 * Checks that ReducteurOndes turns 16-bit little-endian samples into one byte per full group of
 * 160, the group's largest absolute value divided by 128 and capped at 255. One helper builds the
 * stream, the other feeds it in pieces to a fresh reducer.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <cstdint>

#include <app/editeur/ffmpeg/reducteur_ondes.h>

namespace {

QByteArray echantillons(std::initializer_list<std::pair<int, std::int16_t>> series) {
  QByteArray octets;
  for (const auto& [nombre, valeur] : series) {
    for (int i = 0; i < nombre; ++i) {
      // Unsigned, the value shifts without its sign: -32768 is 0x8000, stored as 00 80.
      const auto brut = static_cast<std::uint16_t>(valeur);
      octets.append(static_cast<char>(brut & 0xff));
      octets.append(static_cast<char>(brut >> 8));
    }
  }
  return octets;
}

// Sizes are in bytes, so an odd one cuts a sample in two. What is left goes in one last call,
// which may be empty.
QByteArray reduire(const QByteArray& flux, const QList<int>& morceaux) {
  ReducteurOndes reducteur;
  qsizetype position = 0;
  for (const int taille : morceaux) {
    reducteur.ajouter(flux.mid(position, taille));
    position += taille;
  }
  reducteur.ajouter(flux.mid(position));
  return reducteur.pics();
}

struct CasOndes {
  const char* nom;
  QByteArray flux;
  QByteArray pics;
};

TEST(ReducteurOndes, UnOctetPar160Echantillons) {
  // 1000 >> 7 is 7, and 319 samples give one byte because the second group lacks a sample. For
  // -32768, 32768 >> 7 is 256, hence the cap.
  const CasOndes cas[] = {
      {"silence", echantillons({{320, 0}}), QByteArray(2, '\0')},
      {"319 échantillons", echantillons({{319, 1000}}), QByteArray(1, char(1000 >> 7))},
      {"320 échantillons", echantillons({{320, 1000}}), QByteArray(2, char(1000 >> 7))},
      {"-32768 donne 255", echantillons({{159, 0}, {1, -32768}}), QByteArray(1, char(255))},
      {"32767 donne 255", echantillons({{1, 32767}, {159, 0}}), QByteArray(1, char(255))},
      {"valeur absolue", echantillons({{10, -12800}, {150, 300}}), QByteArray(1, char(100))},
      {"le plus grand du groupe", echantillons({{80, 640}, {80, -1280}, {160, 128}}),
       QByteArray::fromRawData("\x0a\x01", 2)},
      {"rien", QByteArray(), QByteArray()},
  };
  for (const CasOndes& c : cas) EXPECT_EQ(reduire(c.flux, {}), c.pics) << c.nom;
}

// However the stream is cut, even inside a sample and at the 160th sample of a group, the peaks
// are those of the stream in one piece.
TEST(ReducteurOndes, MorceauxImpairs) {
  QByteArray flux;
  for (int i = 0; i < 1000; ++i) {
    // The multiplier scatters the values over the 16-bit range: -32768, then -24849.
    const auto valeur = static_cast<std::int16_t>((i * 7919) % 65536 - 32768);
    flux += echantillons({{1, valeur}});
  }
  const QByteArray entier = reduire(flux, {});
  // 1000 samples make six groups; the last 40 give no byte.
  ASSERT_EQ(entier.size(), 6);
  // 319 bytes and then 1 complete the 160th sample exactly.
  const QList<int> decoupes[] = {
      {1},
      {3, 5, 7},
      {319, 1, 1},
      {160 * 2 - 1, 2},
      {1, 1, 1, 1, 1, 1, 1},
      {0, 0, 999, 0},
  };
  for (const QList<int>& morceaux : decoupes) EXPECT_EQ(reduire(flux, morceaux), entier) << morceaux.size();
  QList<int> unParUn(int(flux.size()), 1);
  EXPECT_EQ(reduire(flux, unParUn), entier);
}

}  // namespace
