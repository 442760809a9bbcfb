/*
 * Turns a stream of 16-bit little-endian samples, cut anywhere into pieces, into one byte of peak
 * loudness per group of samples.
 */
#include "reducteur_ondes.h"

#include <algorithm>
#include <cstdlib>

void ReducteurOndes::ajouter(const QByteArray& morceau) {
  const auto* octets = reinterpret_cast<const std::uint8_t*>(morceau.constData());
  qsizetype i = 0;
  const qsizetype n = morceau.size();
  // A piece may end mid-sample: pieces of 3 and 5 bytes give one sample, then the straddling one
  // and two more.
  if (_basEnAttente && n > 0) {
    _echantillon(*_basEnAttente, octets[0]);
    _basEnAttente.reset();
    i = 1;
  }
  for (; i + 1 < n; i += 2) _echantillon(octets[i], octets[i + 1]);
  if (i < n) _basEnAttente = octets[i];
}

void ReducteurOndes::_echantillon(std::uint8_t bas, std::uint8_t haut) {
  const auto valeur = static_cast<std::int16_t>(static_cast<std::uint16_t>(bas | (haut << 8)));
  _max = std::max(_max, std::abs(static_cast<int>(valeur)));
  if (++_compte < kEchantillonsParPic) return;
  // 16384 gives 128 and 32767 gives 255; only -32768, whose magnitude gives 256, needs the cap.
  _pics.append(static_cast<char>(std::min(_max >> 7, 255)));
  _max = 0;
  _compte = 0;
}
