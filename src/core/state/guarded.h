#pragma once
// The one shape of a process-wide store: a value behind one reader/writer lock, made by its maker
// on first use, changed and read in place, and never destroyed. Scan threads and pool tasks may
// still use a store while the process exits, so a Guarded is only ever made with `new` and kept
// (its destructor is deleted):
//
//     core::Guarded<Contents>& contents_store() {
//       static auto* store = new core::Guarded<Contents>(new_contents);
//       return *store;
//     }
//
// What `with` and `read` answer is returned by value: hand out copies, never a reference into
// the store. No file I/O in a `work` that commands wait on, beyond the maker's first use.

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace hx::core {

template <class T>
class Guarded {
 public:
  using Make = T (*)();

  // `make` makes the value at the first use and after a reset(); by default a value-initialised T.
  explicit Guarded(Make make = [] { return T{}; }) : make_(make) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  ~Guarded() = delete;

  // Runs `work` on the value with the lock held alone, making the value first if need be, and
  // answers what `work` answers.
  template <class F>
  auto with(F&& work) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(work)(made());
  }

  // Runs `work` on the value beside other readers and answers what it answers. The first use
  // makes the value with the lock held alone.
  template <class F>
  auto read(F&& work) {
    {
      std::shared_lock lock(mutex_);
      if (value_) return std::forward<F>(work)(std::as_const(*value_));
    }
    std::unique_lock lock(mutex_);
    return std::forward<F>(work)(std::as_const(made()));
  }

  // Forgets the value in place: the next use makes it again.
  void reset() {
    std::unique_lock lock(mutex_);
    value_.reset();
  }

  // Puts `value` in place of the held value.
  void reset(T value) {
    std::unique_lock lock(mutex_);
    value_.emplace(std::move(value));
  }

 private:
  T& made() {
    if (!value_) value_.emplace(make_());
    return *value_;
  }

  std::shared_mutex mutex_;
  Make make_;
  std::optional<T> value_;
};

}  // namespace hx::core
