/*
 * Checks two text functions of the render task without starting a process: sortiePartielle, which
 * derives the temporary path from the output path, and expliquerEchec, which turns FFmpeg's
 * messages into a sentence for the user. Both are driven by tables of inputs and exact results.
 */
#include <gtest/gtest.h>

#include <app/editeur/ffmpeg/tache_ffmpeg.h>

namespace {

struct CasPartiel {
  const char* sortie;
  const char* partiel;
};

// The last extension gives way to ".partiel.mp4", whatever it was: film.final.mov becomes
// film.final.partiel.mp4. A dot in a folder name or at the start of the file name begins no
// extension, so those names are kept whole.
TEST(SortiePartielle, RemplaceLExtensionDuFichierSeulement) {
  const CasPartiel cas[] = {
      {"/v/film.mp4", "/v/film.partiel.mp4"},
      {"/v/film.final.mov", "/v/film.final.partiel.mp4"},
      {"/v/film", "/v/film.partiel.mp4"},
      {"/v.d/film", "/v.d/film.partiel.mp4"},
      {"/v/.film", "/v/.film.partiel.mp4"},
      {"film.mp4", "film.partiel.mp4"},
      {"", ".partiel.mp4"},
  };
  for (const CasPartiel& c : cas) {
    EXPECT_EQ(sortiePartielle(QString::fromUtf8(c.sortie)), QString::fromUtf8(c.partiel)) << c.sortie;
  }
}

struct CasEchec {
  const char* erreurs;
  const char* message;
};

// Phrases are matched without regard to case, and the full disk wins over a missing file even when
// it is mentioned later. With no known phrase, the last line that is not blank is quoted, trimmed;
// blank input leaves the general sentence alone.
TEST(ExpliquerEchec, ReconnaitLesCausesDansLOrdre) {
  const CasEchec cas[] = {
      {"av_interleaved_write_frame(): No space left on device",
       "Le disque est plein. Libérez de la place ou choisissez un autre dossier, puis relancez l'export."},
      {"Error: NOT ENOUGH SPACE", "Le disque est plein. Libérez de la place ou choisissez un autre dossier, puis "
                                  "relancez l'export."},
      {"/v/a.mp4: No such file or directory",
       "Un fichier du montage est introuvable (déplacé ou supprimé). Remettez-le en place ou retirez-le de la "
       "timeline."},
      {"the file does not exist",
       "Un fichier du montage est introuvable (déplacé ou supprimé). Remettez-le en place ou retirez-le de la "
       "timeline."},
      // The disk comes before the missing file.
      {"No such file\nNo space left on device",
       "Le disque est plein. Libérez de la place ou choisissez un autre dossier, puis relancez l'export."},
      {"/out/x.partiel.mp4: Permission denied",
       "Orvane n'a pas le droit d'écrire à cet endroit. Choisissez un autre dossier."},
      {"Access is denied.", "Orvane n'a pas le droit d'écrire à cet endroit. Choisissez un autre dossier."},
      {"/v/a.mp4: Invalid data found when processing input", "Un des fichiers est illisible ou endommagé."},
      {"Something odd\n  Conversion failed!  \n\n", "Le rendu a échoué. Conversion failed!"},
      {"Error initializing filter 'Foo'", "Le rendu a échoué. Error initializing filter 'Foo'"},
      {"", "Le rendu a échoué. "},
      {"  \n ", "Le rendu a échoué. "},
  };
  for (const CasEchec& c : cas) {
    EXPECT_EQ(expliquerEchec(QString::fromUtf8(c.erreurs)), QString::fromUtf8(c.message)) << c.erreurs;
  }
}

}  // namespace
