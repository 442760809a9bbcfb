#pragma once

#include <QString>
#include <chrono>

// The recorder's two clocks. Neither shows hours: a take of 1 h 05 min 12 s reads 05:12.

// "mm:ss": whole minutes and whole seconds, each modulo 60.
QString readoutClock(std::chrono::microseconds duration);

// "mm:ss.t": minutes of the hour, seconds and tenths, all truncated (1 min 5.97 s -> "01:05.9").
QString trimClock(std::chrono::microseconds duration);
