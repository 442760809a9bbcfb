#include <orvane_capture/native/foundation/unique_fd.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhenItGoes) {
  int fd = -1;
  {
    const UniqueFd owner(OpenNull());
    fd = owner.get();
    ASSERT_TRUE(owner);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, AMoveLeavesOneOwner) {
  UniqueFd first(OpenNull());
  const int fd = first.get();
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), fd);
  // The descriptor taken over by assignment is closed once, by the owner that now holds it.
  UniqueFd third(OpenNull());
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(third.get(), fd);
  EXPECT_TRUE(IsOpen(fd));
  third.Reset();
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, AReleasedDescriptorStaysOpen) {
  int fd = -1;
  {
    UniqueFd owner(OpenNull());
    fd = owner.Release();
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(IsOpen(fd));
  ::close(fd);
}

TEST(UniqueFd, CloseTellsWhetherItClosed) {
  UniqueFd owner(OpenNull());
  const int fd = owner.get();
  EXPECT_TRUE(owner.Close());
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_FALSE(owner);
  // Nothing left to close is no success: a caller that checks Close after a failed open sees it.
  EXPECT_FALSE(owner.Close());
  EXPECT_FALSE(UniqueFd(-1).Close());
}

}  // namespace
}  // namespace orvane
