#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/error_text.h"
#include "platform/linux/file_head_at.h"
#include "platform/linux/open_failure.h"
#include "platform/linux/walkable_folder.h"
#include "platform/workers.h"

namespace hx::platform {
namespace {

// How often the waiting caller looks at should_stop itself, for when every worker is held by a
// slow file.
constexpr auto kStopLook = std::chrono::milliseconds(5);

// The folders on the way down from the root, for the loop rule.
struct Ancestry {
  FolderId id;
  std::shared_ptr<const Ancestry> parent;
};

bool on_the_way(const Ancestry* way, const FolderId& id) {
  for (; way != nullptr; way = way->parent.get()) {
    if (way->id == id) return true;
  }
  return false;
}

// An open folder listing, shared by the sub-folders still to be opened relative to it.
struct Listing {
  explicit Listing(DIR* stream) : stream(stream) {}
  ~Listing() { ::closedir(stream); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  int fd() const { return ::dirfd(stream); }
  DIR* stream;
};

struct FolderTask {
  std::shared_ptr<Listing> parent;  // null for the root, which comes open
  std::shared_ptr<Listing> opened;
  std::string name;
  std::filesystem::path path;
  int depth = 0;
  WalkPosition position;
  std::shared_ptr<const Ancestry> way;
};

EntryType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Folder;
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

// The listing's type where it tells; a look at the entry (or, for a followed link, at what it
// leads to) only where it does not. Nothing when the entry vanished or cannot be looked at.
std::optional<EntryType> entry_type(int folder_fd, const dirent& entry, FolderLinks links) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryType::Folder;
    case DT_REG:
      return EntryType::File;
    case DT_LNK:
      if (links == FolderLinks::Skip) return EntryType::Link;
      break;
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::Other;
  }
  struct stat info {};
  if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISLNK(info.st_mode) || links == FolderLinks::Skip) return type_of_mode(info.st_mode);
  struct stat target {};
  const bool folder =
      ::fstatat(folder_fd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  return folder ? EntryType::Folder : EntryType::Link;
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

class Walk : public std::enable_shared_from_this<Walk> {
 public:
  Walk(WalkRules rules, unsigned workers) : rules_(std::move(rules)), most_workers_(workers) {}

  // Hands a folder to the pool, starting a worker when none is idle and the pool may grow.
  void add(FolderTask task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    ++pending_;
    if (idle_ > 0 || started_ == most_workers_) {
      work_.notify_one();
      return;
    }
    const unsigned worker = started_++;
    lock.unlock();
    start_worker(worker);
  }

  // Waits for the end of the walk or for a stop; never for a callback held by a slow file.
  WalkEnd wait(const std::stop_token& stop) {
    std::stop_callback on_stop(stop, [this] { halt(); });
    std::unique_lock lock(mutex_);
    for (;;) {
      if (halted_) return WalkEnd::Stopped;
      if (pending_ == 0) return WalkEnd::Finished;
      done_.wait_for(lock, kStopLook);
      if (halted_ || pending_ == 0) continue;
      lock.unlock();
      const bool stop_now = rules_.should_stop && rules_.should_stop();
      lock.lock();
      if (stop_now) halt_locked();
    }
  }

  void halt() {
    std::lock_guard lock(mutex_);
    halt_locked();
  }

 private:
  void halt_locked() {
    stop_seen_.store(true, std::memory_order_relaxed);
    halted_ = true;
    work_.notify_all();
    done_.notify_all();
  }

  // The worker holds the walk, which a stopped caller may have left.
  void start_worker(unsigned worker) {
    if (start_on_worker_thread([self = shared_from_this(), worker] { self->run(worker); })) return;
    // Without a thread of its own the folder waits for a running worker; with none at all the
    // walk could not move, so it ends.
    std::lock_guard lock(mutex_);
    --started_;
    if (started_ == 0) halt_locked();
  }

  std::optional<FolderTask> take() {
    std::unique_lock lock(mutex_);
    ++idle_;
    work_.wait(lock, [&] { return halted_ || pending_ == 0 || !tasks_.empty(); });
    --idle_;
    if (halted_ || tasks_.empty()) return std::nullopt;
    FolderTask task = std::move(tasks_.back());
    tasks_.pop_back();
    return task;
  }

  void finish_one() {
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) {
      work_.notify_all();
      done_.notify_all();
    }
  }

  void run(unsigned worker) {
    while (auto task = take()) {
      walk_folder(*task, worker);
      finish_one();
    }
  }

  bool halted() const { return stop_seen_.load(std::memory_order_relaxed); }

  // The stop as the rules tell it, passed on to every worker and to the waiting caller.
  bool stopping() {
    if (halted()) return true;
    if (!rules_.should_stop || !rules_.should_stop()) return false;
    halt();
    return true;
  }

  std::shared_ptr<Listing> open(FolderTask& task) {
    if (task.opened) return std::move(task.opened);
    const auto links = rules_.links == FolderLinks::Follow ? linux_files::LinkRule::Follow
                                                           : linux_files::LinkRule::Refuse;
    auto stream = linux_files::open_walkable_folder(task.parent->fd(), task.name.c_str(), links);
    task.parent.reset();  // the last child opened closes its parent
    if (stream) return std::make_shared<Listing>(*stream);
    if (rules_.folder_unopened) rules_.folder_unopened(task.path, task.depth, stream.error());
    return nullptr;
  }

  // The loop rule: a folder already on the way down (through a link, or mounted inside itself)
  // is not walked again.
  bool passes_loop_rule(const Listing& listing, FolderTask& task) {
    struct stat info {};
    if (::fstat(listing.fd(), &info) != 0) return false;
    const FolderId id{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
    if (on_the_way(task.way.get(), id)) return false;
    task.way = std::make_shared<const Ancestry>(Ancestry{id, std::move(task.way)});
    return true;
  }

  void walk_folder(FolderTask& task, unsigned worker) {
    if (stopping()) return;
    std::shared_ptr<Listing> listing = open(task);
    if (!listing || !passes_loop_rule(*listing, task)) return;
    std::uint32_t index = 0;
    for (;;) {
      if (rules_.ask_before_each_entry ? stopping() : halted()) return;
      errno = 0;
      const dirent* entry = ::readdir(listing->stream);
      if (entry == nullptr) {
        if (errno != 0 && rules_.listing_failed)
          rules_.listing_failed(task.path, task.depth, system_reason(errno));
        return;
      }
      if (is_dot_entry(entry->d_name)) continue;
      const std::uint32_t at = index++;
      auto type = entry_type(listing->fd(), *entry, rules_.links);
      if (!type) continue;
      const WalkedEntry walked{task.path, entry->d_name, *type, task.depth,
                               worker,    task.position, at,    listing->fd()};
      if (*type == EntryType::Folder) {
        if (!rules_.enter || rules_.enter(walked)) add(child(task, listing, walked));
      } else if (rules_.visit && rules_.visit(walked) == WalkStep::EndFolder) {
        return;
      }
    }
  }

  static FolderTask child(const FolderTask& task, const std::shared_ptr<Listing>& listing,
                          const WalkedEntry& entry) {
    return {listing,          nullptr, std::string(entry.name), entry.path(), task.depth + 1,
            entry.position(), task.way};
  }

  const WalkRules rules_;
  const unsigned most_workers_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<FolderTask> tasks_;  // taken from the back: depth first, few folders held open
  std::size_t pending_ = 0;        // folders queued or being walked
  unsigned idle_ = 0;
  unsigned started_ = 0;
  bool halted_ = false;
  std::atomic<bool> stop_seen_{false};  // halted_, read without the lock before each entry
};

}  // namespace

WalkPosition WalkedEntry::position() const {
  WalkPosition out;
  out.reserve(folder_position.size() + 1);
  out.assign(folder_position.begin(), folder_position.end());
  out.push_back(index);
  return out;
}

std::expected<EntryFacts, OpenFailure> WalkedEntry::facts() const {
  const std::string own(name);
  struct stat info {};
  if (::fstatat(folder_fd, own.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(linux_files::open_failure_of(errno));
  return EntryFacts{static_cast<std::uint64_t>(info.st_size),
                    static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

std::optional<std::string> WalkedEntry::read_head(std::size_t count, std::uint64_t max_size) const {
  const std::string own(name);
  return linux_files::read_file_head_at(folder_fd, own.c_str(), count, max_size);
}

std::expected<RegularFileReader, OpenFailure> WalkedEntry::open_file() const {
  const std::string own(name);
  return RegularFileReader::open_at(folder_fd, own.c_str(), false);
}

std::expected<WalkEnd, OpenFailure> walk_folder_tree(const std::filesystem::path& root,
                                                     WalkRules rules, std::stop_token stop) {
  if (rules.should_stop && rules.should_stop()) return WalkEnd::Stopped;
  const auto root_link = rules.root_link == FolderLinks::Follow ? linux_files::LinkRule::Follow
                                                                : linux_files::LinkRule::Refuse;
  auto stream = linux_files::open_walkable_folder(AT_FDCWD, root.c_str(), root_link);
  if (!stream) return std::unexpected(std::move(stream.error()));
  const unsigned workers = worker_count(rules.workers);
  auto walk = std::make_shared<Walk>(std::move(rules), workers);
  FolderTask first;
  first.opened = std::make_shared<Listing>(*stream);
  first.path = root;
  walk->add(std::move(first));
  return walk->wait(stop);
}

}  // namespace hx::platform
