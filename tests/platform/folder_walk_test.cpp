// The parallel folder walk on real trees: what it meets and in which place, links, loops, pipes,
// folders that vanish, stops while a worker is held, and many walks at once.

#include "platform/folder_walk.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_listing.h"
#include "support/reduced_rights.h"
#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::write_file;

// One entry as the walk met it: its path below the root and its type.
struct Met {
  std::string path;
  EntryType type;
  // Lets whole vectors of entries be compared; both path and type must agree.
  friend bool operator==(const Met&, const Met&) = default;
};

// Every entry met (folders whether entered or not), in the order of their positions.
std::vector<Met> walk_in_order(const fs::path& root, FolderLinks links, unsigned workers) {
  // Both callbacks run on the walk's worker threads and append to one vector, so each append needs
  // the lock.
  std::mutex mutex;
  std::vector<std::pair<WalkPosition, Met>> met;
  auto note = [&](const WalkedEntry& entry) {
    std::lock_guard lock(mutex);
    met.push_back({entry.position(), {entry.path().lexically_relative(root).string(), entry.type}});
  };
  // The callbacks refer to locals of this function. Nothing here asks for a stop, so the walk runs
  // to its end; the tests that stop a walk hand shared objects to their callbacks instead.
  auto end = walk_folder_tree(root, {.links = links,
                                     .workers = workers,
                                     .enter =
                                         [&](const WalkedEntry& entry) {
                                           note(entry);
                                           // True asks the walk to go into the folder. It is noted
                                           // first, so a folder that the walk then declines to
                                           // list again still appears.
                                           return true;
                                         },
                                     .visit =
                                         [&](const WalkedEntry& entry) {
                                           note(entry);
                                           return WalkStep::Continue;
                                         }});
  EXPECT_EQ(end, WalkEnd::Finished);
  // Entries arrive in whatever order the workers reach them. Sorting by position alone puts them
  // back into tree order; the paths take no part in it.
  std::ranges::sort(met, {}, &std::pair<WalkPosition, Met>::first);
  std::vector<Met> out;
  for (auto& [position, entry] : met) out.push_back(entry);
  return out;
}

// The same on one thread, depth first, each folder in the order the file system lists it.
void reference_walk(const fs::path& root, const fs::path& folder, std::vector<Met>& out) {
  // Needs no walk code, only the folder listing, so it can serve as the yardstick for order and
  // types.
  auto opened = OpenFolder::open(folder);
  ASSERT_TRUE(opened);
  for (const FolderEntry& entry : opened->entries()) {
    const fs::path path = folder / entry.name;
    // `is_folder` follows links, so a link to a folder has to be told apart here; otherwise it
    // would be recorded as a folder and descended into.
    const bool link = fs::is_symlink(path);
    // The folder goes in before its content, which fixes the expected order: parent, then
    // children, then the next sibling.
    out.push_back(
        {path.lexically_relative(root).string(), entry.is_folder && !link    ? EntryType::Folder
                                                 : link                      ? EntryType::Link
                                                 : fs::is_regular_file(path) ? EntryType::File
                                                                             : EntryType::Other});
    if (entry.is_folder && !link) reference_walk(root, path, out);
  }
}

// Makes 6 folders with 5 subfolders each, 4 files in every subfolder and 6 files at the top: 36
// folders and 126 files, 162 entries. The file counts in the removal test depend on these numbers.
// Missing folders are left to `write_file`.
void make_wide_tree(const fs::path& root) {
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int f = 0; f < 4; ++f)
        write_file(root / std::to_string(a) / std::to_string(b) / ("f" + std::to_string(f)), "x");
    }
    write_file(root / ("top" + std::to_string(a)), "x");
  }
}

TEST(FolderWalk, AnyNumberOfWorkersMeetsWhatOneThreadMeetsInTheSamePlaces) {
  TempFolder temp;
  make_wide_tree(temp.path());
  // Skipped links must not be descended into: following this one would list the content of folder
  // 0 a second time.
  fs::create_directory_symlink(temp.path() / "0", temp.path() / "1" / "link");
  ASSERT_EQ(::mkfifo((temp.path() / "2" / "pipe").c_str(), 0600), 0);
  std::vector<Met> expected;
  reference_walk(temp.path(), temp.path(), expected);
  // Guards against a comparison of two nearly empty lists. The tree's 162 entries, the link and
  // the pipe make 164.
  ASSERT_GT(expected.size(), 150u);

  // From one worker to more workers than there are top folders, the sorted result must equal the
  // single-threaded list, order included.
  for (unsigned workers : {1u, 2u, 8u, 16u})
    EXPECT_EQ(walk_in_order(temp.path(), FolderLinks::Skip, workers), expected) << workers;
}

TEST(FolderWalk, LinksAreSkippedOrFollowedAndALoopEnds) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "a" / "file", "x");
  // Leads back to the top, so a walk that followed it without a check would go round
  // a/to-root/a/to-root without end.
  fs::create_directory_symlink(root, root / "a" / "to-root");
  // "." is resolved from the folder holding the link, so this one points to `a` itself, the
  // shortest possible loop.
  fs::create_directory_symlink(".", root / "a" / "self");
  fs::create_directory_symlink(root / "a", root / "to-a");
  fs::create_symlink(root / "a" / "file", root / "to-file");
  fs::create_symlink(root / "missing", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  // With Follow, links to folders change from Link to Folder and may be descended into. `to-file`
  // and `dangling` stay Link in both rows, since neither leads to a folder.
  struct Case {
    FolderLinks links;
    std::map<std::string, EntryType> met;
  } cases[] = {
      {FolderLinks::Skip,
       {{"a", EntryType::Folder},
        {"a/file", EntryType::File},
        {"a/to-root", EntryType::Link},
        {"a/self", EntryType::Link},
        {"to-a", EntryType::Link},
        {"to-file", EntryType::Link},
        {"dangling", EntryType::Link},
        {"pipe", EntryType::Other}}},
      // Through to-a, the folder a is walked a second time, since it is not on that way down;
      // each link back to a folder on the way is met but not walked.
      {FolderLinks::Follow,
       {{"a", EntryType::Folder},
        {"a/file", EntryType::File},
        {"a/to-root", EntryType::Folder},
        {"a/self", EntryType::Folder},
        {"to-a", EntryType::Folder},
        {"to-a/file", EntryType::File},
        {"to-a/to-root", EntryType::Folder},
        {"to-a/self", EntryType::Folder},
        {"to-file", EntryType::Link},
        {"dangling", EntryType::Link},
        {"pipe", EntryType::Other}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, EntryType> met;
    for (const Met& entry : walk_in_order(root, c.links, 4)) {
      // A map would quietly swallow a second meeting of the same path, so a failed insertion is
      // reported here.
      EXPECT_TRUE(met.emplace(entry.path, entry.type).second) << "met twice: " << entry.path;
    }
    EXPECT_EQ(met, c.met) << static_cast<int>(c.links);
  }
}

TEST(FolderWalk, APipeOrLinkIsNeverOpenedAsAFileAndTheRootMustBeAFolderOfFiles) {
  TempFolder temp;
  write_file(temp.path() / "file", "MZ");
  ASSERT_EQ(::mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink(temp.path() / "file", temp.path() / "link");
  std::mutex mutex;
  std::map<std::string, OpenFault> refused;
  std::vector<std::string> opened;
  auto end = walk_folder_tree(temp.path(), {.visit = [&](const WalkedEntry& entry) {
                                // Asks to open whatever is met, pipes and links included. Nobody
                                // writes to the pipe, so a plain blocking open would hold the
                                // worker here. The lock is taken only afterwards, so the workers'
                                // opens do not wait for one another.
                                auto file = entry.open_file();
                                std::lock_guard lock(mutex);
                                if (file) {
                                  opened.emplace_back(entry.name);
                                } else {
                                  refused[std::string(entry.name)] = file.error().fault;
                                }
                                return WalkStep::Continue;
                              }});
  EXPECT_EQ(end, WalkEnd::Finished);
  EXPECT_EQ(opened, std::vector<std::string>{"file"});
  EXPECT_EQ(refused, (std::map<std::string, OpenFault>{{"pipe", OpenFault::OtherKind},
                                                       {"link", OpenFault::OtherKind}}));

  // Made only after the first walk, whose expected results know nothing of them.
  fs::create_directory(temp.path() / "folder");
  fs::create_directory_symlink(temp.path() / "folder", temp.path() / "folder-link");
  EXPECT_EQ(walk_folder_tree(temp.path() / "folder-link", {}), WalkEnd::Finished)
      << "a link in the root's place is followed unless refused";
  // Each row fails before anything is walked. /proc is a folder, yet refused as a kernel
  // interface. The last row is the link that the walk above accepted: `root_link` alone turns it
  // into a refusal.
  struct Root {
    fs::path path;
    FolderLinks root_link;
    OpenFault fault;
  } roots[] = {{temp.path() / "missing", FolderLinks::Follow, OpenFault::Missing},
               {temp.path() / "file", FolderLinks::Follow, OpenFault::OtherKind},
               {"/proc", FolderLinks::Follow, OpenFault::OtherKind},
               {temp.path() / "folder-link", FolderLinks::Skip, OpenFault::OtherKind}};
  for (const Root& root : roots) {
    auto failed = walk_folder_tree(root.path, {.root_link = root.root_link});
    ASSERT_FALSE(failed) << root.path;
    EXPECT_EQ(failed.error().fault, root.fault) << root.path;
  }
}

// Run as root in a mount namespace of its own, which ends with the child.
TEST(FolderWalk, AFolderMountedInsideItselfIsNotWalkedAgain) {
#if defined(__SANITIZE_THREAD__)
  // The worker threads outlive every walk, and ThreadSanitizer refuses a thread in the child of a
  // process that has threads.
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a forked child";
#endif
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "a" / "file", "x");
  fs::create_directory(root / "b");
  // The child's verdict comes back as its exit status: a failed expectation inside the child would
  // be recorded in the child's memory only. The private namespace keeps the mount out of the
  // machine's own view.
  const int status = test::run_in_forked_child([&] {
    if (!test::enter_private_mount_namespace() ||
        ::mount(root.c_str(), (root / "b").c_str(), nullptr, MS_BIND, nullptr) != 0)
      return test::kCannotSetUp;
    // `b` is met as an entry, but what is mounted on it is the root, already on the way down.
    // Without that check the list would also hold b/a, b/a/file and b/b.
    const std::vector<Met> expected{
        {"a", EntryType::Folder}, {"a/file", EntryType::File}, {"b", EntryType::Folder}};
    std::vector<Met> met[2];
    // A bind mount is no link, so skipping links does not help against it; both settings need the
    // check.
    for (int i : {0, 1}) {
      const auto links = i == 0 ? FolderLinks::Skip : FolderLinks::Follow;
      met[i] = walk_in_order(root, links, 4);
      // Sorted by path because the file system may list `a` and `b` in either order, while the
      // expected list is fixed.
      std::ranges::sort(met[i], {}, &Met::path);
    }
    return met[0] == expected && met[1] == expected ? 0 : 1;
  });
  if (status == test::kCannotSetUp) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(status, 0) << "a walk met the bind-mounted folder's content again";
}

TEST(FolderWalk, AFolderRemovedWhileWalkedIsPassedOverAndTheRestIsWalked) {
  struct Case {
    std::string removed;  // removed when the walk meets it, before it is opened
    std::size_t files;    // files met afterwards
  } cases[] = {{"0", 106}, {"0/1", 122}, {"5/4", 122}};
  for (const Case& c : cases) {
    TempFolder temp;
    make_wide_tree(temp.path());
    std::atomic<std::size_t> files = 0;
    std::mutex mutex;
    std::map<fs::path, OpenFault> unopened;
    auto end = walk_folder_tree(temp.path(),
                                {.workers = 4,
                                 .enter =
                                     [&](const WalkedEntry& entry) {
                                       // `enter` runs after the parent's listing named the folder
                                       // and before the folder is opened. Removing it there and
                                       // still returning true makes the open fail for certain,
                                       // without a race.
                                       if (entry.path() == temp.path() / c.removed)
                                         fs::remove_all(entry.path());
                                       return true;
                                     },
                                 .visit =
                                     [&](const WalkedEntry&) {
                                       // Atomic because four workers count at once. Entered
                                       // folders do not come through here, so the total is files
                                       // alone.
                                       ++files;
                                       return WalkStep::Continue;
                                     },
                                 .folder_unopened =
                                     [&](const fs::path& folder, int, const OpenFailure& failure) {
                                       std::lock_guard lock(mutex);
                                       unopened[folder] = failure.fault;
                                     }});
    EXPECT_EQ(end, WalkEnd::Finished);
    EXPECT_EQ(files, c.files) << c.removed;
    // Exactly one folder is reported, with its reason. For "0" the subfolders are not reported
    // too, since the walk did not learn of them.
    EXPECT_EQ(unopened,
              (std::map<fs::path, OpenFault>{{temp.path() / c.removed, OpenFault::Missing}}));
  }
}

TEST(FolderWalk, NoEntryIsVisitedAfterTheStopIsSeen) {
  TempFolder temp;
  make_wide_tree(temp.path());
  // From a stop that holds before the first entry, with 0, to one near the middle of the 162
  // entries.
  for (std::size_t stop_after : {0u, 1u, 10u, 60u}) {
    // Shared with the workers, which may still be on their way out when the walk returns.
    struct Seen {
      std::mutex mutex;
      std::size_t visited = 0;
    };
    // Held by the callbacks through copies of the pointer. A reference to a local would dangle if
    // a worker were still inside one after this round of the loop.
    auto seen = std::make_shared<Seen>();
    auto end = walk_folder_tree(temp.path(), {.workers = 8,
                                              .visit =
                                                  [seen](const WalkedEntry&) {
                                                    std::lock_guard lock(seen->mutex);
                                                    ++seen->visited;
                                                    return WalkStep::Continue;
                                                  },
                                              .should_stop =
                                                  [seen, stop_after] {
                                                    std::lock_guard lock(seen->mutex);
                                                    // Reads the count under the same lock that `visit`
                                                    // takes, so the answer is exact at the moment of
                                                    // asking.
                                                    return seen->visited >= stop_after;
                                                  },
                                              .ask_before_each_entry = true});
    EXPECT_EQ(end, WalkEnd::Stopped);
    // Gives workers still on their way out time to finish their entry, so that a visit after the
    // stop would be in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(seen->mutex);
    // Workers that passed their look just before the stop may each finish one entry.
    EXPECT_GE(seen->visited, stop_after);
    // Eight workers, one entry each at most: with 60 the count may end anywhere from 60 to 68.
    EXPECT_LE(seen->visited, stop_after + 8);
  }
}

// A worker held by a slow file (a blocking callback here) holds neither the stop nor the caller.
TEST(FolderWalk, AStopReturnsAtOnceWhileAWorkerIsHeldBySlowFiles) {
  TempFolder temp;
  make_wide_tree(temp.path());
  struct Case {
    const char* stop_by;
    bool by_token;
  } cases[] = {{"stop token", true}, {"should_stop", false}};
  for (const Case& c : cases) {
    // Closed until the walk has returned, so a worker that enters `visit` cannot leave it before
    // then. The callbacks own copies of these pointers, because they outlast the walk.
    auto release = std::make_shared<std::latch>(1);
    auto held = std::make_shared<std::atomic<int>>(0);
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    std::stop_source source;
    // The walk blocks its caller, so it runs on a thread of its own and leaves this one free to
    // wait for the workers and then raise the stop.
    auto walk = std::async(std::launch::async, [&] {
      return walk_folder_tree(temp.path(),
                              {.workers = 2,
                               .visit =
                                   [release, held](const WalkedEntry&) {
                                     ++*held;
                                     release->wait();
                                     return WalkStep::Continue;
                                   },
                               .should_stop = [stop_flag] { return stop_flag->load(); }},
                              source.get_token());
    });
    while (held->load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both ways to stop must work while no worker is free to notice: by now the two of them wait
    // inside `visit`.
    if (c.by_token) {
      source.request_stop();
    } else {
      stop_flag->store(true);
    }
    // The latch is still closed, so a walk that joined its workers would not be ready. Five
    // seconds is room for a slow machine, not an expected duration.
    ASSERT_EQ(walk.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.stop_by;
    EXPECT_EQ(walk.get(), WalkEnd::Stopped) << c.stop_by;
    release->count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Once released, both workers could take another entry. The count staying at 2 shows that they
    // look for the stop first.
    EXPECT_EQ(held->load(), 2) << c.stop_by << ": no entry after the stop";
  }
}

TEST(FolderWalk, EightWalksAtOnceEachMeetTheWholeTree) {
  TempFolder temp;
  make_wide_tree(temp.path());
  // The walks overlap in one process and only read the tree, so none may lose entries to another
  // or pick up its entries. Each passes 0 as the number of workers, unlike the tests above, and
  // the result must not differ.
  std::vector<std::future<std::vector<Met>>> walks;
  for (int i = 0; i < 8; ++i)
    walks.push_back(std::async(std::launch::async,
                               [&] { return walk_in_order(temp.path(), FolderLinks::Skip, 0); }));
  std::vector<Met> expected;
  reference_walk(temp.path(), temp.path(), expected);
  // `get` waits for that walk to end, so by the end of the loop no walk still refers to the
  // folder.
  for (auto& walk : walks) EXPECT_EQ(walk.get(), expected);
}

// The callbacks' lifetime: a walk stopped while a callback is held returns, its caller's objects
// go, and the callback then still reaches its entry (folder, open listing) and what it owns.
// Under ASan any of those freed with the call is a report.
TEST(FolderWalk, ACallbackOutlivingAStoppedWalkStillReachesItsEntryAndWhatItOwns) {
  TempFolder temp;
  make_wide_tree(temp.path());
  // Shared by the test and the callbacks: `held` picks the one callback that waits and also
  // triggers the stop, `release` lets it go on, and the mutex guards `seen`.
  struct Owned {
    std::latch release{1};
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::optional<std::string> seen;  // what the held callback read after the walk returned
  };
  auto owned = std::make_shared<Owned>();
  {
    auto end = walk_folder_tree(
        temp.path(), {.workers = 2,
                      .visit =
                          [owned](const WalkedEntry& entry) {
                            // `exchange` returns the old value, so exactly one file's callback
                            // gets false and goes on to wait. Folders and later files pass
                            // straight through.
                            if (entry.type != EntryType::File || owned->held.exchange(true))
                              return WalkStep::Continue;
                            owned->release.wait();
                            // Runs after the walk has returned, so it needs the entry's folder to
                            // be still open. The files hold "x", which makes the result something
                            // like "f0:x"; a failed read shows up as "<unread>".
                            auto head = entry.read_head(1, 16);
                            std::lock_guard lock(owned->mutex);
                            owned->seen =
                                entry.path().filename().string() + ":" + head.value_or("<unread>");
                            return WalkStep::Continue;
                          },
                      .should_stop = [owned] { return owned->held.load(); }});
    // The walk ends here although one callback still waits on the latch, which is opened only
    // below.
    EXPECT_EQ(end, WalkEnd::Stopped);
  }
  owned->release.count_down();
  // A limit on the polling, so that a callback that does not finish fails the test instead of
  // hanging it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      // The inner block frees the lock before the sleep; the callback needs it to store its
      // result.
      std::lock_guard lock(owned->mutex);
      if (owned->seen || std::chrono::steady_clock::now() > give_up) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(owned->mutex);
  // Tells a result from a timeout, since the loop ends on either. Waiting for it also keeps the
  // temporary folder in place until the file has been read.
  ASSERT_TRUE(owned->seen);
  // Which file was held depends on the workers, so only the content after the colon is fixed.
  EXPECT_TRUE(owned->seen->ends_with(":x")) << *owned->seen;
}

}  // namespace
}  // namespace hx::platform
