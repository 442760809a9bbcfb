/*
 * Checks which arguments are kept, blanked or skipped, down to a command line with only the
 * program's name.
 */
#include <gtest/gtest.h>

#include <runner/entry_arguments.h>

namespace orvane::runner {
namespace {

TEST(EntryArguments, EveryArgumentAfterTheProgramAsUtf8) {
  // The byte 0xff never occurs in UTF-8 and a lone 0xc3 lacks its continuation byte, so both come
  // back empty.
  const char* argv[] = {"Orvane", "--flag", "vidéo été.mp4", "", "\xff\xfe broken", "\xc3"};
  EXPECT_EQ(EntryArguments(6, argv),
            (std::vector<std::string>{"--flag", "vidéo été.mp4", "", "", ""}));
  EXPECT_TRUE(EntryArguments(1, argv).empty());
}

}  // namespace
}  // namespace orvane::runner
