#pragma once

// Which video files show pictures without transparency, from FFmpeg's report on each.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

// True when the report's input has a video stream and every line of it that reads as one names a
// pixel format known to hold no alpha. A format it does not know counts as possibly transparent.
bool imagesOpaques(const QString& rapport);

// The files of `chemins` whose pictures are known opaque, probed a few at a time; what a file
// was found to be is kept while its size and time of change stay. A file that cannot be probed,
// or whose probe outlives its limit, is simply not among them.
QCoro::Task<QSet<QString>> sourcesOpaques(QStringList chemins);
