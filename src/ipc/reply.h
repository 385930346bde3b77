#pragma once
// What a command answers, and the channel it answers through.

#include <functional>
#include <string>
#include <utility>

#include "ipc/json.h"

namespace hx::ipc {

enum class Outcome { Success, Failure };

struct [[nodiscard]] Reply {
  Outcome outcome;
  Json value;

  static Reply success(Json value) { return {Outcome::Success, std::move(value)}; }
  // A failure made by the program always carries its text as a JSON string.
  static Reply failure(std::string text) { return {Outcome::Failure, Json(std::move(text))}; }
};

// One command message as a shell hands it over: the name exactly as sent, the arguments
// object, and where the single reply goes.
struct Message {
  std::string command;
  Json args = Json::object();
  std::function<void(Reply)> reply;
};

}  // namespace hx::ipc
