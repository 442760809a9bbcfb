#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The editor's own folders: "montage" in the application-data folder (a private folder of the
// user's under the temporary folder when there is none), with "projets" for the projects and
// "cache/miniatures", "cache/ondes" and "cache/effets" for what is made from media.
class DossiersMontage {
 public:
  // Created with its parents at first use, then kept for the run. ErreurMontage when it cannot be.
  static QCoro::Task<QString> racine();
  // `relatif` is made of parts separated by "/", none of them "." or ".."; created with its parents.
  static QCoro::Task<QString> sous(QString relatif);

  // The same without waiting.
  static QString racineMaintenant();
  static QString sousMaintenant(const QString& relatif);

  // The fingerprint that names a source's cache files: the MD5, in lower-case hexadecimal, of
  // "path|size|modification time in ms" ("null" for both when the file does not exist). A changed
  // file gets new cache files.
  static QString empreinte(const QString& source);

  // Forgets the root, so that the next use looks for it again.
  static void oublier();
};
