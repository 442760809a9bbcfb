#pragma once

// Which video files show pictures without transparency, from what their probe read of them.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <app/editeur/ffmpeg/sondage.h>

// True when the file has a video stream and every video stream's pixel format is known to hold no
// alpha. A format it does not know counts as possibly transparent.
bool imagesOpaques(const InfosMedia& infos);

// The files of `chemins` whose pictures are known opaque, probed a few at a time through the probe
// cache, which keeps a result while the file's size and time of change stay. A file that cannot be
// probed, or whose probe outlives its limit, is simply not among them.
QCoro::Task<QSet<QString>> sourcesOpaques(QStringList chemins);
