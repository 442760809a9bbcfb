#pragma once

// The editor's texts for times, byte counts and decimals. Decimals take a comma whatever the
// system's locale, as every French text of the application does.

#include <QString>

#include <cstdint>

// `valeur` with `decimales` fixed decimals and a comma; no grouping of thousands.
QString decimalVirgule(double valeur, int decimales);

// "0:05,3", "12:40,0", "1:02:09,4"; without tenths "0:59". A negative or undefined time is 0.
QString formatTemps(double secondes, bool dixiemes = true);

// The value texts of the editor's settings: "2,3 s", "1,25×", "2×".
QString formatSecondes(double secondes);
QString formatVitesse(double facteur);

// "512 Ko", "3,4 Mo", "1,25 Go" (units of 1024).
QString formatOctets(std::int64_t octets);
