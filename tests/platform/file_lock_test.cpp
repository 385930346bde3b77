// The lock file that orders changes of one file between processes.

#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using hx::platform::ExclusiveFileLock;

// Each acquisition opens the file anew, as another process would, so two holders in one process
// exclude each other as two processes do.
TEST(ExclusiveFileLock, ASecondHolderWaitsUntilTheFirstLetsGo) {
  hx::test::TempFolder folder;
  const fs::path lock_file = folder.path() / "registry.lock";
  auto first = std::make_optional(ExclusiveFileLock::acquire(lock_file));
  ASSERT_TRUE(*first);
  struct stat info {};
  ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  std::atomic<bool> released = false;
  std::atomic<bool> second_held_while_first_held = false;
  std::thread other([&] {
    auto second = ExclusiveFileLock::acquire(lock_file);
    EXPECT_TRUE(second);
    if (!released) second_held_while_first_held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  released = true;
  first.reset();
  other.join();
  EXPECT_FALSE(second_held_while_first_held);
}

TEST(ExclusiveFileLock, RefusesALinkInPlaceOfTheLockFile) {
  hx::test::TempFolder folder;
  hx::test::write_file(folder.path() / "victim", "keep");
  fs::create_symlink("victim", folder.path() / "registry.lock");
  auto lock = ExclusiveFileLock::acquire(folder.path() / "registry.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(), "Too many levels of symbolic links");
}

}  // namespace
