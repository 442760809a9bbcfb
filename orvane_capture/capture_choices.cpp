/*
 * Turns optional wire identifiers into audio choices, falling back to `unknown` for a missing or
 * unlisted one.
 */
#include "capture_choices.h"

OrvaneAudioTransport OrvaneAudioTransport::fromId(const std::optional<QString>& id) {
  if (!id) return unknown;
  return findId(*id).value_or(unknown);
}

OrvaneAudioConnector OrvaneAudioConnector::fromId(const std::optional<QString>& id) {
  if (!id) return unknown;
  return findId(*id).value_or(unknown);
}
