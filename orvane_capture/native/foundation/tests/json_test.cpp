/*
 * Pins down the JSON reader and writer: which texts are accepted, how values are written back, how
 * lookups fall back, and how files are replaced and read. Two tables drive the parser and the
 * number format, and most checks go through Dump, so one expectation covers both the value held
 * and its exact text. The locale test changes state of the whole process and puts it back before
 * it judges its results. The file tests work in a folder of their own and also look at what a
 * failed write leaves behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <orvane_capture/native/foundation/json_value.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* name;
  std::string text;
  JsonKind kind;
  std::string dump;  // Dump(2) of the result
};
// GoogleTest finds this overload by its argument's type and prints the case's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Both checks are needed: Infinity is a Number yet is written as "0", so the written text alone
// would not tell it from a plain zero.
TEST_P(ParseTable, AcceptsWhatTheReaderAcceptsAndNothingElse) {
  const JsonValue value = ParseJson(GetParam().text);
  EXPECT_EQ(value.Kind(), GetParam().kind);
  EXPECT_EQ(value.Dump(2), GetParam().dump);
}

using std::string_literals::operator""s;

INSTANTIATE_TEST_SUITE_P(
    Json, ParseTable,
    ::testing::Values(
        // Refused: the result is Null.
        ParseCase{"Empty", "", JsonKind::Null, "null"},
        ParseCase{"WhiteSpaceOnly", " \t\r\n", JsonKind::Null, "null"},
        ParseCase{"CommaBeforeBracket", "[1,]", JsonKind::Null, "null"},
        ParseCase{"CommaAtTheEnd", "[1,", JsonKind::Null, "null"},
        ParseCase{"CommaBeforeBrace", R"({"a":1,})", JsonKind::Null, "null"},
        ParseCase{"KeyWithoutColon", R"({"a" 1})", JsonKind::Null, "null"},
        ParseCase{"UnquotedKey", "{a:1}", JsonKind::Null, "null"},
        ParseCase{"MissingComma", "[1 2]", JsonKind::Null, "null"},
        ParseCase{"UnclosedArray", "[1", JsonKind::Null, "null"},
        ParseCase{"ShortLiteral", "tru", JsonKind::Null, "null"},
        ParseCase{"ShortEscape", R"("ab\u12)", JsonKind::Null, "null"},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF{}", JsonKind::Null, "null"},
        // Lenient on purpose.
        ParseCase{"WordsAfterTheValue", "[1,2] and more", JsonKind::Array, "[\n  1,\n  2\n]"},
        ParseCase{"TextEndsInsideAString", "\"ab", JsonKind::String, "\"ab\""},
        ParseCase{"LiteralsByFirstLetter", "[tRuE, fxxxx, nope]", JsonKind::Array, "[\n  true,\n  false,\n  null\n]"},
        ParseCase{"PlusSign", "+1", JsonKind::Number, "1"},
        ParseCase{"LeadingZero", "01", JsonKind::Number, "1"},
        ParseCase{"NoDigitBeforePoint", ".5", JsonKind::Number, "0.5"},
        ParseCase{"Hexadecimal", "0x10", JsonKind::Number, "16"},
        ParseCase{"InfinityWritesZero", "Infinity", JsonKind::Number, "0"},
        ParseCase{"FormFeedBeforeNumber", "\f7", JsonKind::Number, "7"},
        ParseCase{"EmptyContainers", R"({"a":[],"b":{}})", JsonKind::Object, "{\n  \"a\" : [],\n  \"b\" : {}\n}"},
        ParseCase{"KeysSortedLastDuplicateWins", R"({"b":1,"a":2,"b":3})", JsonKind::Object,
                  "{\n  \"a\" : 2,\n  \"b\" : 3\n}"},
        ParseCase{"Escapes", R"("\b\f\n\r\t\"\\\/\q")", JsonKind::String, R"("\u0008\u000c\n\r\t\"\\/q")"},
        ParseCase{"UnicodeEscapes", R"("\u0041\u00e9\u20ac")", JsonKind::String, "\"A\xC3\xA9\xE2\x82\xAC\""},
        ParseCase{"OnlyLeadingHexDigitsCount", R"("\u12zz|\uzzzz")", JsonKind::String, R"("\u0012|\u0000")"},
        ParseCase{"SurrogatesStaySeparate", R"("\ud83d\ude00")", JsonKind::String, "\"\xED\xA0\xBD\xED\xB8\x80\""},
        ParseCase{"RawControlBytesKept", "\"a\x01\nb\"", JsonKind::String, R"("a\u0001\nb")"},
        ParseCase{"ZeroByteEscape", R"("a\u0000b")", JsonKind::String, R"("a\u0000b")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonParse, TextAndNumbersComeBackAsRead) {
  const JsonValue zero = ParseJson(R"("a\u0000b")");
  // The s suffix keeps all three characters; a plain literal would end at the zero byte and
  // compare as "a".
  EXPECT_EQ(zero.Text(), "a\0b"s);
  EXPECT_TRUE(std::isinf(ParseJson("Infinity").AsNumber(0)));
  // A number too large for a double reads as infinity and is not refused. Dump would write 0 for
  // these values, so they are checked through AsNumber.
  EXPECT_TRUE(std::isinf(ParseJson("1e999").AsNumber(0)));
  EXPECT_TRUE(std::isnan(ParseJson("NaN").AsNumber(0)));
  EXPECT_EQ(ParseJson("-0.25").AsNumber(0), -0.25);
}

TEST(JsonParse, NestingDeeperThanTheLimitIsRefusedWithoutExhaustingTheStack) {
  // The limit is inclusive: kMaxJsonDepth open brackets still parse, one more does not.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_EQ(ParseJson(deepest).Kind(), JsonKind::Array);
  const std::string deeper = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_EQ(ParseJson(deeper).Kind(), JsonKind::Null);
  // This text and the objects below are never closed, so they would be refused at any depth. What
  // counts is that the calls return, since recursion without a limit could overflow the stack.
  EXPECT_EQ(ParseJson(std::string(100000, '[')).Kind(), JsonKind::Null);
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  EXPECT_EQ(ParseJson(objects).Kind(), JsonKind::Null);
}

struct NumberCase {
  const char* name;
  double number;
  const char* text;
};
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTable, IsWrittenAsAnIntegerOrWithTenSignificantDigits) {
  EXPECT_EQ(JsonValue(GetParam().number).Dump(2), GetParam().text);
}

// Whole numbers below 1e15 are written as integers: 999999999999999 keeps its fifteen digits,
// while 1e15 takes the general format and becomes 1e+15. The integer form also drops the sign of
// negative zero. A third shows the ten significant digits. JSON has no spelling for infinity or
// NaN, so both become 0.
INSTANTIATE_TEST_SUITE_P(
    Json, NumberTable,
    ::testing::Values(NumberCase{"Six", 6, "6"}, NumberCase{"WholeDouble", 60.0, "60"},
                      NumberCase{"NegativeZero", -0.0, "0"}, NumberCase{"Tenth", 0.1, "0.1"},
                      NumberCase{"Half", 0.5, "0.5"}, NumberCase{"Third", 1.0 / 3.0, "0.3333333333"},
                      NumberCase{"Quarter", 2.25, "2.25"}, NumberCase{"Small", 1e-5, "1e-05"},
                      NumberCase{"TenToTheFifteen", 1e15, "1e+15"},
                      NumberCase{"FifteenNines", 999999999999999.0, "999999999999999"},
                      NumberCase{"Negative", -812.5, "-812.5"}, NumberCase{"NegativeWhole", -42.0, "-42"},
                      NumberCase{"Millisecond", 0.016, "0.016"},
                      NumberCase{"Infinite", std::numeric_limits<double>::infinity(), "0"},
                      NumberCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWrite, SevenLineExample) {
  JsonValue root = JsonValue::Object();
  JsonValue list = JsonValue::Array();
  list.Push(JsonValue(0.5));
  list.Push(JsonValue(true));
  // "t" is set before "id" but written after it, because the order of the keys and not that of the
  // calls decides the output.
  root.Set("t", std::move(list));
  root.Set("id", JsonValue(3));
  EXPECT_EQ(root.Dump(2),
            "{\n"
            "  \"id\" : 3,\n"
            "  \"t\" : [\n"
            "    0.5,\n"
            "    true\n"
            "  ]\n"
            "}");
}

TEST(JsonWrite, EscapesQuotesBackslashesAndControlBytesOnly) {
  // The literal is split after \x01 because a hexadecimal escape takes in every hexadecimal digit
  // that follows, and the "e" would become part of it. Byte 7F, the slash and the UTF-8 bytes pass
  // through unchanged.
  EXPECT_EQ(JsonValue("a\tb\"c\\d\x01" "e\x7F/\xC3\xA9").Dump(2), "\"a\\tb\\\"c\\\\d\\u0001e\x7F/\xC3\xA9\"");
  EXPECT_EQ(JsonValue("\b\r\n").Dump(2), R"("\u0008\r\n")");
}

TEST(JsonWrite, KeysInUnsignedByteOrder) {
  JsonValue root;
  // The root starts as Null and the first Set makes it an object. The bytes of "é" begin with C3,
  // which sorts after "z" (7A) when unsigned but would come first if compared as signed
  // characters.
  for (const char* key : {"\xC3\xA9", "z", "ab", "a", "B"}) root.Set(key, JsonValue());
  // An indent of 0 drops the leading blanks but keeps the line breaks.
  EXPECT_EQ(root.Dump(0), "{\n\"B\" : null,\n\"a\" : null,\n\"ab\" : null,\n\"z\" : null,\n\"\xC3\xA9\" : null\n}");
}

TEST(JsonValue, LookupsFallBack) {
  JsonValue root = ParseJson(R"({"n":2.9,"m":-2.9,"s":"x","big":1e300,"nan":NaN})");
  // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A number beyond the range is
  // clamped, as 1e300 shows, while NaN and values of another kind give the fallback.
  EXPECT_EQ(root.Get("n").AsInt(7), 2);
  EXPECT_EQ(root.Get("m").AsInt(7), -2);
  EXPECT_EQ(root.Get("s").AsInt(7), 7);
  EXPECT_EQ(root.Get("s").AsNumber(1.5), 1.5);
  EXPECT_EQ(root.Get("big").AsInt(7), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(root.Get("nan").AsInt(7), 7);
  EXPECT_EQ(root.Get("missing").Kind(), JsonKind::Null);
  // Get on a value that is not an object gives Null, so lookups can be chained without checking
  // each level.
  EXPECT_EQ(root.Get("n").Get("deeper").Kind(), JsonKind::Null);
  EXPECT_EQ(root.Get("n").Text(), "");
  EXPECT_TRUE(root.Get("s").Items().empty());
  EXPECT_TRUE(root.Has("s"));
  EXPECT_FALSE(root.Has("x"));
}

TEST(JsonValue, SetMakesAnObjectAndMovingEmptiesTheSource) {
  JsonValue value("text");
  value.Set("k", JsonValue(1));
  EXPECT_EQ(value.Kind(), JsonKind::Object);
  // Turning the string into an object discards its text.
  EXPECT_EQ(value.Text(), "");
  JsonValue copy = value;
  JsonValue moved = std::move(value);
  // The standard promises little about moved-from objects in general; here the source must be
  // Null, and still usable.
  EXPECT_EQ(value.Kind(), JsonKind::Null);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(value.Dump(2), "null");         // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.Dump(2), copy.Dump(2));
}

// Qt sets the locale from the environment; under a comma locale numbers must still use a point.
// Without an installed one, a French locale is compiled into a private folder for the test.
TEST(JsonLocale, NumbersKeepThePointUnderACommaLocale) {
  // Copied into a string at once, because later setlocale calls may overwrite the storage the
  // returned pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const fs::path compiled = fs::temp_directory_path() / ("orvane-locale-" + std::to_string(::getpid()));
  bool found = std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
  // A LOCPATH that is already set is left alone, since the cleanup below removes the variable and
  // does not restore a former value.
  if (!found && std::getenv("LOCPATH") == nullptr) {
    fs::create_directories(compiled);
    const std::string command =
        "localedef -i fr_FR -f UTF-8 '" + (compiled / "fr_FR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", compiled.c_str(), 1);
      found = std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
    }
  }
  std::string point;
  double read = 0;
  // Results are only collected here. The checks and the skip come after the locale is restored,
  // because GTEST_SKIP leaves the function and would otherwise keep the French locale for later
  // tests.
  if (found) {
    point = JsonValue(0.5).Dump(2);
    read = ParseJson("[2.75]").Items().at(0).AsNumber(0);
  }
  std::setlocale(LC_ALL, previous.c_str());
  if (fs::exists(compiled)) {
    unsetenv("LOCPATH");
    fs::remove_all(compiled);
  }
  if (!found) GTEST_SKIP() << "no French locale is installed and none could be compiled";
  EXPECT_EQ(point, "0.5");
  EXPECT_EQ(read, 2.75);
}

class JsonFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("orvane-json-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode and the raw buffer return the exact bytes, so line ends and a missing final
  // newline are compared too.
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A sparse file: `head` followed by zero bytes up to `size`.
  void MakeSized(const fs::path& path, const std::string& head, uintmax_t size) {
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before it is resized.
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, size);
  }

  fs::path folder_;
};

TEST_F(JsonFiles, WritesThroughATemporaryAndReadsBack) {
  const fs::path target = folder_ / "take.orvane.json";
  std::ofstream(target) << "old";
  JsonValue root = ParseJson(R"({"t":[0.5,true]})");
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), root));
  EXPECT_EQ(Contents(target), "{\n  \"t\" : [\n    0.5,\n    true\n  ]\n}");
  EXPECT_FALSE(fs::exists(folder_ / "take.orvane.json.tmp"));
  EXPECT_EQ(ReadJsonFile(target.string()).Dump(2), root.Dump(2));
}

TEST_F(JsonFiles, AStaleTemporaryFileIsReplaced) {
  const fs::path target = folder_ / ".takes.json";
  // The stale text is longer than "[]", so writing over it without truncating would leave a tail
  // that the comparison finds.
  std::ofstream(folder_ / ".takes.json.tmp") << "a much longer stale text than the new one";
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), JsonValue::Array()));
  EXPECT_EQ(Contents(target), "[]");
}

TEST_F(JsonFiles, FailedWritesLeaveNoTemporaryAndKeepTheOldFile) {
  std::ofstream(folder_ / "plain") << "x";
  fs::create_directories(folder_ / "folder.json");
  const fs::path kept = folder_ / "kept.json";
  std::ofstream(kept) << "[1]";
  // A folder under the temporary file's name makes this write fail before the target is touched.
  fs::create_directories(folder_ / "kept.json.tmp");

  EXPECT_FALSE(WriteJsonFileAtomic((folder_ / "plain" / "under.json").string(), JsonValue(1)));
  EXPECT_EQ(errno, ENOTDIR);
  // Here the target itself is a folder. The temporary file must be gone afterwards, and errno must
  // still hold the cause of the failure rather than a result of the cleanup.
  EXPECT_FALSE(WriteJsonFileAtomic((folder_ / "folder.json").string(), JsonValue(1)));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(fs::exists(folder_ / "folder.json.tmp"));
  EXPECT_TRUE(fs::is_directory(folder_ / "folder.json"));
  EXPECT_FALSE(WriteJsonFileAtomic(kept.string(), JsonValue(2)));
  EXPECT_EQ(Contents(kept), "[1]");
}

TEST_F(JsonFiles, ReadsUpToSixtyFourMebibytes) {
  // The parser ignores what follows the first value, so the zero bytes after "[7]" do no harm and
  // size alone decides: exactly 64 MiB is read, one byte more gives Null.
  constexpr uintmax_t kLimit = 64u * 1024u * 1024u;
  MakeSized(folder_ / "limit.json", "[7]", kLimit);
  MakeSized(folder_ / "over.json", "[7]", kLimit + 1);
  EXPECT_EQ(ReadJsonFile((folder_ / "limit.json").string()).Dump(2), "[\n  7\n]");
  EXPECT_EQ(ReadJsonFile((folder_ / "over.json").string()).Kind(), JsonKind::Null);
}

TEST_F(JsonFiles, UnreadableFilesGiveNull) {
  std::ofstream(folder_ / "bom.json") << "\xEF\xBB\xBF[]";
  EXPECT_EQ(ReadJsonFile((folder_ / "bom.json").string()).Kind(), JsonKind::Null);
  EXPECT_EQ(ReadJsonFile((folder_ / "missing.json").string()).Kind(), JsonKind::Null);
  EXPECT_EQ(ReadJsonFile(folder_.string()).Kind(), JsonKind::Null);
}

}  // namespace
}  // namespace orvane
