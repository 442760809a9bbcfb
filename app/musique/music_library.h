#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// One background piece shipped with the application.
struct MusicPiece {
  QString id;  // also the name of its sound file
  QString title;
  QString mood;
  int bpm = 0;  // 0 when the manifest gives none
  std::chrono::milliseconds duration{0};

  // The key of the piece's sound among the installed assets.
  QString assetKey() const;

  bool operator==(const MusicPiece&) const = default;
};

// The installed assets, each read by its key ("assets/music/manifest.txt").
class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  // None when the asset is missing or cannot be read.
  virtual std::optional<QByteArray> read(const QString& key) const = 0;
};

// The assets as files under one folder, each key a relative path inside it.
class FolderAssetBundle : public AssetBundle {
 public:
  explicit FolderAssetBundle(QString folder) : _folder(std::move(folder)) {}
  std::optional<QByteArray> read(const QString& key) const override;

 private:
  QString _folder;
};

// The built-in pieces from the installed manifest, and for each a sound file on disk that the
// capture plugin and FFmpeg can open. The manifest is read once per process.
class MusicLibrary {
 public:
  // Where the library looks for its files; the default one is the running program's.
  struct Environment {
    QString programFolder;                      // the folder of the running program
    std::shared_ptr<const AssetBundle> bundle;  // the manifest and the sounds
    QString copyFolder;                         // a private folder of this user's for sound copies
  };

  // An empty library.
  MusicLibrary() = default;

  // The folder under the program's data folder where the installed assets lie.
  static const QString kAssetFolder;

  // The library of the manifest, loaded at the first call and kept, even when the manifest could
  // not be read (the library is then empty). Never fails.
  static QCoro::Task<MusicLibrary> load();
  // The pieces of a manifest's text, by the manifest's rules.
  static MusicLibrary parse(const QString& manifest);

  // A file path of the piece's sound: the installed file, else a copy of the asset written into
  // the private copy folder; none when neither can be had.
  static QCoro::Task<std::optional<QString>> resolve(MusicPiece piece);

  static Environment defaultEnvironment();
  // Reads and writes where `environment` says from now on, forgetting the loaded library and the
  // resolved paths.
  static void useEnvironment(Environment environment);

  const QList<MusicPiece>& pieces() const { return _pieces; }
  // Each mood once, in the order of its first piece.
  QStringList moods() const;

 private:
  explicit MusicLibrary(QList<MusicPiece> pieces) : _pieces(std::move(pieces)) {}

  QList<MusicPiece> _pieces;
};

// `path` as a folder of this user's alone: made (mode 0700) when missing, its mode narrowed to
// 0700 when wider; false when it cannot be made or is not a real folder owned by the user.
bool ensurePrivateFolder(const QString& path);
