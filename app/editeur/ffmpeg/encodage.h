#pragma once

#include <QStringList>

#include "ffmpeg.h"
#include <app/editeur/modele/sortie_export.h>

// The video bit rate, in bits per second, given to the hardware encoders: 3 Mbit/s for 1080p at
// 30 fps, in proportion to the pixels per second, scaled by the quality; at least 300 kbit/s.
int debitPlafond(int largeur, int hauteur, int cadence, QualiteExport qualite);

// The encoder and container arguments of a render, placed after its stream mapping. A render of
// more than three minutes trades x264's slow preset for medium.
QStringList optionsEncodage(int cadence, EncodeurH264 encodeur, int hauteur, int largeur, QualiteExport qualite,
                            double dureeTotale);
