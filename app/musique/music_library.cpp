/*
 * Reads the manifest of built-in pieces and finds a sound file on disk for a given piece. load()
 * parses the manifest once and keeps the result; resolve() tries the remembered path, then the
 * installed file, then a fresh copy written from the bundle. Both work on one process-wide
 * LibraryState, which useEnvironment() resets. That state has no lock, so calls must not overlap
 * across threads.
 */
#include "music_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>

#ifndef ORVANE_ASSET_FOLDER
#define ORVANE_ASSET_FOLDER "app_assets"
#endif

const QString MusicLibrary::kAssetFolder = QStringLiteral(ORVANE_ASSET_FOLDER);

namespace {

const QString kManifestKey = QStringLiteral("assets/music/manifest.txt");

// Process-wide: where to look, the library once loaded, and the last path found for each piece.
struct LibraryState {
  std::optional<MusicLibrary::Environment> environment;
  std::optional<MusicLibrary> loaded;
  QHash<QString, QString> paths;

  const MusicLibrary::Environment& current() {
    // Chosen at first need rather than at program start, because applicationDirPath() needs the
    // application object to exist.
    if (!environment) environment = MusicLibrary::defaultEnvironment();
    return *environment;
  }
};

LibraryState& state() {
  static LibraryState instance;
  return instance;
}

// An identifier names a file: letters, digits, "_" and "-" only, so that none leads elsewhere.
bool validIdentifier(const QString& id) {
  if (id.isEmpty()) return false;
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    // ASCII only, so "é" is refused as well as "." and "/"; "../x" already fails at its first
    // character.
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); }

QString withoutBlanks(const QString& line) {
  qsizetype start = 0;
  qsizetype end = line.size();
  while (start < end && isBlank(line.at(start))) ++start;
  while (end > start && isBlank(line.at(end - 1))) --end;
  return line.mid(start, end - start);
}

std::chrono::milliseconds lengthOf(const QString& field) {
  bool ok = false;
  const double seconds = field.toDouble(&ok);
  // A length that is not a finite, positive number of seconds counts as none.
  if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9) return std::chrono::milliseconds(0);
  // Rounded to the nearest millisecond: 62.5 gives 62500, and 0.0004 gives 0. The bound above
  // keeps the product within 1e12, which fits the result.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

}  // namespace

QString MusicPiece::assetKey() const { return QStringLiteral("assets/music/") + id + QStringLiteral(".wav"); }

std::optional<QByteArray> FolderAssetBundle::read(const QString& key) const {
  QFile file(QDir(_folder).filePath(key));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // readAll() returns what it got even when reading broke off, so the error is checked to keep a
  // partial asset from passing for a whole one.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

MusicLibrary::Environment MusicLibrary::defaultEnvironment() {
  const QString program = QCoreApplication::applicationDirPath();
  // Without a cache location the copy folder stays empty, and resolve() then makes no copies.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return {program,
          std::make_shared<FolderAssetBundle>(program + QStringLiteral("/data/") + kAssetFolder),
          cache.isEmpty() ? QString() : cache + QStringLiteral("/orvane-music")};
}

void MusicLibrary::useEnvironment(Environment environment) {
  LibraryState& s = state();
  s.environment = std::move(environment);
  s.loaded.reset();
  s.paths.clear();
}

MusicLibrary MusicLibrary::parse(const QString& manifest) {
  QList<MusicPiece> pieces;
  for (const QString& raw : manifest.split(QLatin1Char('\n'))) {
    // Blanks go from the ends of the line only, before the split; those around an inner "|" stay
    // in their fields.
    const QStringList fields = withoutBlanks(raw).split(QLatin1Char('|'));
    // Blank lines give a single field and drop out here. Fields after the fifth are ignored.
    if (fields.size() < 5) continue;
    if (!validIdentifier(fields.at(0))) continue;
    MusicPiece piece;
    piece.id = fields.at(0);
    piece.title = fields.at(1);
    piece.mood = fields.at(2);
    bool ok = false;
    const int bpm = fields.at(3).toInt(&ok);
    piece.bpm = ok ? bpm : 0;
    piece.duration = lengthOf(fields.at(4));
    pieces.append(std::move(piece));
  }
  return MusicLibrary(std::move(pieces));
}

// Nothing is awaited inside, so the body runs in one go and no other call on the same thread can
// come between the check and the store.
QCoro::Task<MusicLibrary> MusicLibrary::load() {
  LibraryState& s = state();
  // Copies: QCoro moves from an lvalue handed to co_return, which would empty the kept library.
  if (s.loaded) co_return MusicLibrary(*s.loaded);
  const Environment& environment = s.current();
  std::optional<QByteArray> text;
  if (environment.bundle) text = environment.bundle->read(kManifestKey);
  s.loaded = text ? parse(QString::fromUtf8(*text)) : MusicLibrary();
  co_return MusicLibrary(*s.loaded);
}

QStringList MusicLibrary::moods() const {
  QStringList moods;
  for (const MusicPiece& piece : _pieces) {
    if (!moods.contains(piece.mood)) moods.append(piece.mood);
  }
  return moods;
}

QCoro::Task<std::optional<QString>> MusicLibrary::resolve(MusicPiece piece) {
  // The piece comes from the caller and need not have gone through parse(), so its identifier is
  // checked again before it becomes part of a path.
  if (!validIdentifier(piece.id)) co_return std::nullopt;
  LibraryState& s = state();
  const auto known = s.paths.constFind(piece.id);
  if (known != s.paths.constEnd() && QFileInfo(*known).isFile()) co_return QString(*known);

  const Environment& environment = s.current();
  const QString installed = QDir(environment.programFolder + QStringLiteral("/data/") + kAssetFolder)
                                .filePath(piece.assetKey());
  // With an empty program folder the path above would start at "/data/", hence the first test.
  if (!environment.programFolder.isEmpty() && QFileInfo(installed).isFile()) {
    s.paths.insert(piece.id, installed);
    co_return installed;
  }

  if (!environment.bundle || environment.copyFolder.isEmpty()) co_return std::nullopt;
  const std::optional<QByteArray> bytes = environment.bundle->read(piece.assetKey());
  // The folder is made only once the bytes are there, so a piece without sound leaves no folder
  // behind.
  if (!bytes || !ensurePrivateFolder(environment.copyFolder)) co_return std::nullopt;
  const QString copy = QDir(environment.copyFolder).filePath(piece.id + QStringLiteral(".wav"));
  // Written beside and renamed over: a reader never meets half a file, and whatever stood at that
  // name (a link included) is replaced, never written through.
  QSaveFile file(copy);
  // Without a successful commit() the file at the final name stays as it was. No path is
  // remembered either, so the next call tries again.
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
    co_return std::nullopt;
  }
  s.paths.insert(piece.id, copy);
  co_return copy;
}

bool ensurePrivateFolder(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  const QByteArray native = QFile::encodeName(info.absoluteFilePath());
  // Only the parents go through mkpath(); the last folder is made with 0700 from the start, so it
  // is never open to others even briefly. One that already exists goes on to the checks below.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat facts {};
  // lstat() describes a link itself, not its target, so a link to a folder fails the S_ISDIR test.
  if (::lstat(native.constData(), &facts) != 0) return false;
  if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) return false;
  // A mode other than 0700 is replaced, a narrower one such as 0500 included.
  if ((facts.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
  return true;
}
