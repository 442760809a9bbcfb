#pragma once

// Pictures read upright, as image viewers show them: the orientation a camera wrote in the file's
// EXIF data is applied.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// The size of the upright picture; invalid when the file cannot be read.
QSize tailleImageDroite(const QString& chemin);

// The upright picture, decoded at the size `cible` gives for the upright size (its own size when
// none); a null image when the file cannot be read.
QImage lireImageDroite(const QString& chemin, const std::function<std::optional<QSize>(QSize)>& cible);
