#pragma once

// Click rings and the camera that follows the mouse are not drawn by the editor: the capture
// plugin exports the recording once with them, and the editor keeps that render in its cache and
// uses it as the clip's source.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The sidecar of a recording: its path up to the extension, then ".orvane.json"; none when the
// path has no extension or there is no such file.
std::optional<QString> metadonneesDe(const QString& video);

// The cache file's name, without its folder: the MD5 of the recording (path, size, modification
// time in ms), of its sidecar's length and of both flags.
QString cleEffetsClic(const QString& video, const QString& metadonnees, bool clics, bool suivreSouris);

// The path of the recording rendered with its clicks and/or the mouse follow, from the cache when
// it was made before. Throws ErreurMontage.
QCoro::Task<QString> preparerEffetsClic(bool clics, QString metadonnees, QString video,
                                        std::function<void(double)> progression, bool suivreSouris);
