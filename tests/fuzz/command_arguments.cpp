// The argument readers of every registered command, reading only (no body runs): the first byte
// picks the command, the rest is the JSON text of its arguments. Every answer is a value or a
// failure text; nothing may escape.

#include "cmd/register_all.h"
#include "fuzz_input.h"
#include "ipc/json.h"
#include "ipc/registry.h"

namespace {

const hx::ipc::Registry& registry() {
  static const auto* built = [] {
    auto* r = new hx::ipc::Registry();
    hx::cmd::register_all_commands(*r);
    return r;
  }();
  return *built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  if (size == 0) return 0;
  static const auto commands = registry().commands();
  const auto& name = commands[data[0] % commands.size()].name;
  auto args = ipc::parse_strict(fuzz::as_text(data + 1, size - 1));
  if (!args) return 0;
  auto read = registry().find(name)->read_only(*args);
  if (!read) fuzz::require(!read.error().empty(), "a refusal says why");
  return 0;
}
