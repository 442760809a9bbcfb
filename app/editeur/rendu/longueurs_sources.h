#pragma once

// Sources that read shorter than their probe announced: a file cut off while it was copied still
// probes at its full length, and its clip holds its last picture from where the file ends.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

#include <app/editeur/modele/projet.h>

// The seconds of the file's first picture stream (its first sound stream without one) that can
// be read to their end; none when FFmpeg reads nothing of it.
QCoro::Task<std::optional<double>> dureeLisible(QString chemin, bool video);

// "<path> est plus courte que prévu : <seconds> s lisibles".
QString messageSourceCourte(const QString& chemin, double lisible);

// One sentence for each distinct video or sound source of the project, in track order then clip
// order, that reads shorter than its probed length.
QCoro::Task<QStringList> sourcesCourtes(const Projet& projet);
