#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// Turns raw signed 16-bit little-endian mono samples into waveform peaks: one byte per 160 samples,
// the group's largest absolute value shifted right by 7, at most 255. The stream may arrive in
// pieces of any length; the samples of an unfinished last group give nothing.
class ReducteurOndes {
 public:
  static constexpr int kEchantillonsParPic = 160;

  void ajouter(const QByteArray& morceau);
  const QByteArray& pics() const { return _pics; }

 private:
  void _echantillon(std::uint8_t bas, std::uint8_t haut);

  std::optional<std::uint8_t> _basEnAttente;  // the first byte of a sample split between pieces
  int _max = 0;
  int _compte = 0;
  QByteArray _pics;
};
