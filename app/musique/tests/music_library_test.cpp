/*
 * Checks the music library in two halves: a table of manifest texts run through parse(), then
 * load() and resolve() on folders of the test's own, with the assets held in a map. The Library
 * fixture points the process-wide environment at those folders, which also forgets what an earlier
 * test loaded or resolved, and puts the default back at the end. The read counts of FakeBundle
 * tell whether an answer came from the bundle or from what was already kept or installed.
 */
#include <app/musique/music_library.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <ostream>
#include <vector>

namespace {

using std::chrono::milliseconds;

// ---- The manifest's rules.

struct ManifestCase {
  const char* name;
  const char* manifest;
  std::vector<MusicPiece> pieces;
};

// GoogleTest finds this function by its name and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.name; }

// The length is in milliseconds here, while a manifest gives seconds.
MusicPiece piece(const char* id, const char* title, const char* mood, int bpm, int ms) {
  return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(mood), bpm, milliseconds(ms)};
}

class Manifests : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(Manifests, ReadByTheirRules) {
  const ManifestCase& c = GetParam();
  const MusicLibrary library = MusicLibrary::parse(QString::fromUtf8(c.manifest));
  // An ASSERT, so that a wrong number of pieces ends the test before at() could go past the end.
  ASSERT_EQ(library.pieces().size(), static_cast<qsizetype>(c.pieces.size()));
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    const MusicPiece& got = library.pieces().at(static_cast<qsizetype>(i));
    const MusicPiece& want = c.pieces[i];
    // Compared field by field, so that a failure names the field and the index of the piece.
    EXPECT_EQ(got.id, want.id) << i;
    EXPECT_EQ(got.title, want.title) << i;
    EXPECT_EQ(got.mood, want.mood) << i;
    EXPECT_EQ(got.bpm, want.bpm) << i;
    EXPECT_EQ(got.duration.count(), want.duration.count()) << i;
  }
}

// Each case's name becomes part of a test name, so it must be unique and hold only letters, digits
// and underscores. In the first case line "a" has four fields and is dropped, while "b" has five
// and its 30 seconds become 30000 ms. In the identifier case "../x", "a/b" and the empty one are
// dropped, and only "ok_1-A" is left.
INSTANTIATE_TEST_SUITE_P(
    Lines, Manifests,
    ::testing::Values(
        ManifestCase{"fourFieldsAreSkipped", "a|A|Calme|72\nb|B|Calme|80|30\n", {piece("b", "B", "Calme", 80, 30000)}},
        ManifestCase{"sixFieldsGiveTheFirstFive", "a|Aube|Calme|72|40|extra\n", {piece("a", "Aube", "Calme", 72, 40000)}},
        ManifestCase{"aTempoThatIsNoNumberIsZero", "a|A|M|x|30\n", {piece("a", "A", "M", 0, 30000)}},
        ManifestCase{"aLengthThatIsNoNumberIsZero", "a|A|M|90|abc\n", {piece("a", "A", "M", 90, 0)}},
        ManifestCase{"aLengthInHalfSeconds", "a|A|M|90|62.5\n", {piece("a", "A", "M", 90, 62500)}},
        ManifestCase{"aLengthBelowHalfAMillisecondIsZero", "a|A|M|90|0.0004\n", {piece("a", "A", "M", 90, 0)}},
        ManifestCase{"aNegativeLengthIsZero", "a|A|M|90|-5\n", {piece("a", "A", "M", 90, 0)}},
        ManifestCase{"carriageReturnsAndBlanksGo",
                     "  a|Aube|Calme|72|40\t\r\n\r\n\r\nb|Brume|Calme|66|43.636\r\n",
                     {piece("a", "Aube", "Calme", 72, 40000), piece("b", "Brume", "Calme", 66, 43636)}},
        ManifestCase{"fieldsKeepTheirInnerBlanks", "a| Café crème |Lo-fi|86|33.488",
                     {piece("a", " Café crème ", "Lo-fi", 86, 33488)}},
        ManifestCase{"identifiersThatNameOtherFilesAreSkipped",
                     "../x|X|M|1|1\na/b|X|M|1|1\n|X|M|1|1\nok_1-A|X|M|1|1\n", {piece("ok_1-A", "X", "M", 1, 1000)}},
        ManifestCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

TEST(MusicLibraryMoods, EachMoodOnceInTheOrderOfItsFirstPiece) {
  const MusicLibrary library = MusicLibrary::parse(QStringLiteral("a|1|A|1|1\nb|2|B|1|1\nc|3|A|1|1\n"));
  // The third piece repeats "A", so three pieces give two moods.
  EXPECT_EQ(library.moods(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(MusicPieceKeys, NameTheSoundAmongTheAssets) {
  EXPECT_EQ(piece("velours", "Velours", "Chaleureux", 84, 1).assetKey(), QStringLiteral("assets/music/velours.wav"));
}

// ---- Loading and resolving, in a program folder and a copy folder of the test's own.

// The assets from a map; counts every read.
class FakeBundle : public AssetBundle {
 public:
  std::optional<QByteArray> read(const QString& key) const override {
    // Counted before the lookup, so a read that finds nothing counts too.
    ++reads[key];
    const auto found = assets.constFind(key);
    if (found == assets.constEnd()) return std::nullopt;
    return *found;
  }

  QMap<QString, QByteArray> assets;
  // Mutable because read() is const in the interface.
  mutable QMap<QString, int> reads;
};

template <typename T>
T done(QCoro::Task<T> task) {
  // Waits until the coroutine has finished, so that a plain test body can use its result.
  return QCoro::waitFor(std::move(task));
}

class Library : public ::testing::Test {
 protected:
  // The members declared below are already built when this body runs. Neither the program folder
  // nor the copy folder is created here: no sound is installed until a test calls install(), and
  // resolve() has to make the copy folder itself.
  Library() {
    bundle->assets.insert(QStringLiteral("assets/music/manifest.txt"), "aube|Aube|Calme|72|40\n");
    bundle->assets.insert(QStringLiteral("assets/music/aube.wav"), "RIFF aube");
    MusicLibrary::useEnvironment({program(), bundle, copies()});
  }
  // Runs before the temporary folder is removed, so the library's state does not go on pointing
  // into it.
  ~Library() override { MusicLibrary::useEnvironment(MusicLibrary::defaultEnvironment()); }

  QString program() const { return folder.filePath(QStringLiteral("program")); }
  QString copies() const { return folder.filePath(QStringLiteral("cache/orvane-music")); }
  // Repeats the path that resolve() builds for an installed sound; the two must change together.
  QString installed(const QString& id) const {
    return program() + QStringLiteral("/data/") + MusicLibrary::kAssetFolder + QStringLiteral("/assets/music/") + id +
           QStringLiteral(".wav");
  }
  void install(const QString& id) const {
    // QFile does not create missing folders.
    QDir().mkpath(QFileInfo(installed(id)).absolutePath());
    QFile file(installed(id));
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF installed");
  }
  // value() gives 0 for a key that was never read, without adding it to the map.
  int soundReads() const { return bundle->reads.value(QStringLiteral("assets/music/aube.wav")); }
  static QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing with the expected bytes fails as
    // it should.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeBundle> bundle = std::make_shared<FakeBundle>();
  MusicPiece aube = piece("aube", "Aube", "Calme", 72, 40000);
};

TEST_F(Library, IsReadOnceAndKeptEvenWhenTheManifestIsMissing) {
  bundle->assets.remove(QStringLiteral("assets/music/manifest.txt"));
  EXPECT_TRUE(done(MusicLibrary::load()).pieces().isEmpty());
  // The manifest that comes later is not read in this process.
  bundle->assets.insert(QStringLiteral("assets/music/manifest.txt"), "aube|Aube|Calme|72|40\n");
  EXPECT_TRUE(done(MusicLibrary::load()).pieces().isEmpty());
  // The one read is the first, which found nothing; the second load() was answered from the kept
  // empty library.
  EXPECT_EQ(bundle->reads.value(QStringLiteral("assets/music/manifest.txt")), 1);
}

TEST_F(Library, LoadsTheManifestOfTheBundle) {
  const MusicLibrary library = done(MusicLibrary::load());
  ASSERT_EQ(library.pieces().size(), 1);
  EXPECT_EQ(library.pieces().front().title, QStringLiteral("Aube"));
  // The kept library is handed out again whole, as often as asked.
  for (int again = 0; again < 2; ++again) EXPECT_EQ(done(MusicLibrary::load()).pieces(), library.pieces());
  EXPECT_EQ(bundle->reads.value(QStringLiteral("assets/music/manifest.txt")), 1);
}

TEST_F(Library, AnInstalledSoundIsAnsweredAndNothingIsWritten) {
  install(QStringLiteral("aube"));
  EXPECT_EQ(done(MusicLibrary::resolve(aube)), installed(QStringLiteral("aube")));
  // No read and no copy folder: the installed file is found before the bundle is asked.
  EXPECT_EQ(soundReads(), 0);
  EXPECT_FALSE(QFileInfo::exists(copies()));
}

TEST_F(Library, AMissingSoundIsCopiedOnceAndAgainAfterItsCopyWasDeleted) {
  const std::optional<QString> first = done(MusicLibrary::resolve(aube));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, copies() + QStringLiteral("/aube.wav"));
  EXPECT_EQ(contentOf(*first), QByteArray("RIFF aube"));
  EXPECT_EQ(soundReads(), 1);

  // These calls are answered from the remembered path, so the count of reads stays at 1.
  for (int again = 0; again < 2; ++again) EXPECT_EQ(done(MusicLibrary::resolve(aube)), first);
  EXPECT_EQ(soundReads(), 1);

  ASSERT_TRUE(QFile::remove(*first));
  // The remembered path no longer leads to a file, so resolve() goes on to the bundle and writes
  // the same path again, which makes the second read.
  EXPECT_EQ(done(MusicLibrary::resolve(aube)), first);
  EXPECT_EQ(soundReads(), 2);
  EXPECT_TRUE(QFileInfo(*first).isFile());
}

TEST_F(Library, TheCopyFolderIsThisUsersAlone) {
  ASSERT_TRUE(done(MusicLibrary::resolve(aube)).has_value());
  struct stat facts {};
  // lstat() looks at the folder itself; a link in its place would not pass for it.
  ASSERT_EQ(::lstat(QFile::encodeName(copies()).constData(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

TEST_F(Library, AWiderCopyFolderIsNarrowed) {
  ASSERT_TRUE(QDir().mkpath(copies()));
  // Set with chmod() because the mode that mkpath() gives depends on the umask.
  ASSERT_EQ(::chmod(QFile::encodeName(copies()).constData(), 0777), 0);
  ASSERT_TRUE(done(MusicLibrary::resolve(aube)).has_value());
  struct stat facts {};
  ASSERT_EQ(::lstat(QFile::encodeName(copies()).constData(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

TEST_F(Library, ACopyFolderThatIsALinkIsRefused) {
  const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // Only the parent is made, so that the link can take the copy folder's own name.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copies()).absolutePath()));
  ASSERT_TRUE(QFile::link(elsewhere, copies()));
  EXPECT_EQ(done(MusicLibrary::resolve(aube)), std::nullopt);
  // The target is a real folder of the same user, so it is the link alone that gets refused, and
  // nothing was written through it.
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(Library, ACopyThatCannotBeWrittenGivesNone) {
  // A file where the copy folder should be: as root too, nothing can go under it.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copies()).absolutePath()));
  // mkdir() answers EEXIST for this file, and the check for a real folder then refuses it.
  QFile blocker(copies());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(done(MusicLibrary::resolve(aube)), std::nullopt);
  // Nothing was kept: once the way is clear the piece is copied.
  ASSERT_TRUE(QFile::remove(copies()));
  EXPECT_TRUE(done(MusicLibrary::resolve(aube)).has_value());
}

TEST_F(Library, APieceWithoutSoundOrWithABadIdentifierGivesNone) {
  // The identifier is well formed, but neither the program folder nor the bundle has its sound.
  EXPECT_EQ(done(MusicLibrary::resolve(piece("brume", "Brume", "Calme", 66, 1))), std::nullopt);
  // The bundle does hold this asset, so only the identifier check can make the result none.
  bundle->assets.insert(QStringLiteral("assets/music/../escape.wav"), "RIFF");
  EXPECT_EQ(done(MusicLibrary::resolve(piece("../escape", "X", "M", 1, 1))), std::nullopt);
  // No read at all shows that the identifier was refused before the bundle was asked.
  EXPECT_EQ(bundle->reads.value(QStringLiteral("assets/music/../escape.wav")), 0);
}

}  // namespace
