#pragma once
// The command table. Each module registers the commands it has built, one call each:
//
//   registry.add("toggle_module", Mode::Sync, {"moduleName", "enabled"}, &toggle_module);
//
// The argument types are read from the body's signature; the keys are given in the same order.
// A body returns `std::expected<T, std::string>` when it can fail, else a plain value (or
// nothing), which always answers as a success. A body that waits on the network, a timer or a
// tool returns an `ipc::Deferred<T>` (ipc/deferred.h) and answers when that finishes.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ipc/args.h"
#include "ipc/deferred.h"
#include "ipc/encode.h"
#include "ipc/reply.h"
#include "ipc/type_name.h"

namespace hx::ipc {

enum class Mode {
  Sync,              // runs on the calling thread
  SyncByDispatcher,  // answered by the dispatcher itself, on the calling thread
  Async,             // runs as a task on the shared runtime
};

struct ArgDescriptor {
  std::string key;
  std::string type;  // as TypeName names it
};

struct CommandInfo {
  std::string name;
  Mode mode;
  std::vector<ArgDescriptor> args;
};

// A body's result as a reply: failure text to a JSON string, no value to null, a value to
// its JSON form; a value the writer cannot turn into JSON answers the writer's error.
template <class R>
inline constexpr bool kIsFallible = false;
template <class T>
inline constexpr bool kIsFallible<std::expected<T, std::string>> = true;

template <class T>
Reply to_reply(std::expected<T, std::string> result) {
  if (!result) return Reply::failure(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return Reply::success(nullptr);
  } else {
    try {
      return Reply::success(Encoder<T>::encode(*result));
    } catch (const std::exception& e) {
      return Reply::failure(e.what());
    }
  }
}

namespace detail {

using Start = std::function<void(const Json& args, std::function<void(Reply)> send)>;

// A channel that passes on the first reply only; when its last copy is dropped unsent, it answers
// that the task was cancelled.
std::function<void(Reply)> send_once(std::function<void(Reply)> send);

// Starts a Deferred body and waits for its reply: the form a synchronous caller needs.
Reply wait_for_reply(const Start& start, const Json& args);

}  // namespace detail

class Registry {
 public:
  struct Entry {
    CommandInfo info;
    // Reads the arguments, runs the body and converts its result. May throw only what the
    // body throws; the dispatcher is the exception boundary.
    std::function<Reply(const Json& args)> run;
    // Reads the arguments only: the first failure text when one does not read. Never runs the
    // body.
    std::function<std::expected<void, std::string>(const Json& args)> read_only;
    // Set for a Deferred body: reads the arguments, starts the body and returns; `send` gets
    // the one reply when the body finishes, from whichever thread ends it. `run` then starts
    // it and waits.
    std::function<void(const Json& args, std::function<void(Reply)> send)> start;
  };

  template <class F>
  void add(std::string name, Mode mode, std::vector<std::string> keys, F body) {
    add_with(std::move(name), mode, std::move(keys), std::function{std::move(body)});
  }

  const Entry* find(std::string_view name) const;
  std::vector<CommandInfo> commands() const;

 private:
  template <class R, class... A>
  void add_with(std::string name, Mode mode, std::vector<std::string> keys,
                std::function<R(A...)> body) {
    if (keys.size() != sizeof...(A))
      throw std::logic_error("command " + name + ": argument keys do not match its body");
    std::vector<ArgDescriptor> descriptors;
    std::size_t i = 0;
    ((descriptors.push_back({keys[i++], TypeName<std::decay_t<A>>::get()})), ...);
    auto read_only = [name, keys](const Json& args) -> std::expected<void, std::string> {
      auto values = read_args<std::decay_t<A>...>(name, keys, args);
      if (!values) return std::unexpected(std::move(values.error()));
      return {};
    };
    if constexpr (IsDeferred<R>::value) {
      detail::Start start = [name, keys, body = std::move(body)](const Json& args,
                                                                 std::function<void(Reply)> send) {
        auto values = read_args<std::decay_t<A>...>(name, keys, args);
        if (!values) return send(Reply::failure(std::move(values.error())));
        auto deferred = std::apply(body, std::move(*values));
        std::move(deferred).start([once = detail::send_once(std::move(send))](auto result) {
          once(to_reply(std::move(result)));
        });
      };
      auto run = [start](const Json& args) { return detail::wait_for_reply(start, args); };
      insert(Entry{{std::move(name), mode, std::move(descriptors)},
                   std::move(run),
                   std::move(read_only),
                   std::move(start)});
    } else {
      auto run = [name, keys, body = std::move(body)](const Json& args) -> Reply {
        auto values = read_args<std::decay_t<A>...>(name, keys, args);
        if (!values) return Reply::failure(std::move(values.error()));
        return reply_of([&] { return std::apply(body, std::move(*values)); });
      };
      insert(Entry{
          {std::move(name), mode, std::move(descriptors)}, std::move(run), std::move(read_only)});
    }
  }

  // Reads the arguments in order; the first that fails is the answer.
  template <class... V>
  [[nodiscard]] static std::expected<std::tuple<V...>, std::string> read_args(
      const std::string& name, const std::vector<std::string>& keys, const Json& args) {
    return read_args_at<V...>(name, keys, args, std::index_sequence_for<V...>{});
  }

  template <class... V, std::size_t... I>
  [[nodiscard]] static std::expected<std::tuple<V...>, std::string> read_args_at(
      const std::string& name, const std::vector<std::string>& keys, const Json& args,
      std::index_sequence<I...>) {
    std::tuple<std::optional<V>...> values;
    std::optional<std::string> failure;
    (
        [&] {
          if (failure) return;
          auto value = read_arg<V>(name, keys[I], args);
          if (value)
            std::get<I>(values).emplace(std::move(*value));
          else
            failure = std::move(value.error());
        }(),
        ...);
    if (failure) return std::unexpected(std::move(*failure));
    return std::tuple<V...>(std::move(*std::get<I>(values))...);
  }

  // A plain result cannot fail; it is wrapped so that one writer serves every body.
  template <class F>
  static Reply reply_of(F run) {
    using R = std::invoke_result_t<F>;
    if constexpr (kIsFallible<R>) {
      return to_reply(run());
    } else if constexpr (std::is_void_v<R>) {
      run();
      return Reply::success(nullptr);
    } else {
      return to_reply(std::expected<R, std::string>(run()));
    }
  }

  void insert(Entry entry);

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace hx::ipc
