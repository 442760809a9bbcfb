#pragma once

// The file steps of the project store, run on its own thread.

#include <QByteArray>
#include <QString>

#include <functional>

// Writes `texte` to `chemin` through a temporary file in the same folder, flushed to disk and then
// renamed over the old file, so that a crash at any moment leaves the old file or the new one.
// `avantRemplacement` runs between the write and the rename. Answers an error text, empty on
// success.
QString ecrireParRemplacement(const QString& chemin, const QByteArray& texte,
                              const std::function<void()>& avantRemplacement = {});
