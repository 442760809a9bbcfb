#pragma once

#include "heure_locale.h"

#include <QString>

#include <cstddef>
#include <optional>

class QIODevice;

// What the editor's home shows of one saved project.
struct ResumeProjet {
  QString id;
  QString nom;
  HeureLocale modifieLe;
  double duree = 0;
  std::optional<QString> source;  // the first main-track clip's source, for the card's picture
};

// Reads a project file's summary in one pass that holds a small window of the file and builds no
// project: the length needs the end of every clip, and the whole text is checked, so a file
// gives a summary exactly when it would load. Throws ErreurLectureProjet where loading fails.
// `retenuMax`, when given, receives the most bytes of the file held at once.
ResumeProjet lireResume(QIODevice& fichier, std::size_t* retenuMax = nullptr);
