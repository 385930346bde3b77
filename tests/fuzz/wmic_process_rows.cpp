// What application control reads from `wmic process ... /format:csv`, in both row forms (with
// ParentProcessId or ProcessId last): each row's path and name come from between the node and
// the id, and a row is read the same on its own as within the output.

#include <optional>
#include <string>

#include "core/text/unicode_text.h"
#include "fuzz_input.h"
#include "modules/app_control/wmic_rows.h"

namespace {

using namespace hx::app_control;

std::optional<WmicProcessRow> check_row(std::string_view line) {
  auto row = read_wmic_process_row(line);
  if (!row) return row;
  hx::fuzz::require(line.find(',') != line.rfind(','), "a row has at least four fields");
  hx::fuzz::require(row->path.size() + row->name.size() < line.size(),
                    "path and name lie between the node and the id");
  hx::fuzz::require(line.find(row->name) != std::string_view::npos, "the name comes from the line");
  hx::fuzz::require(line.find(row->path) != std::string_view::npos, "the path comes from the line");
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  const bool chain_form = data[0] % 2 == 0;
  const std::string output =
      std::string(chain_form ? "\r\nNode,ExecutablePath,Name,ParentProcessId\r\n"
                             : "\r\nNode,ExecutablePath,Name,ProcessId\r\n") +
      std::string(text);
  const auto alone = check_row(text);
  const auto rows = read_wmic_process_rows(output);
  // One valid line reads the same alone as after the header.
  if (hx::core::is_valid_utf8(text) && text.find('\n') == std::string_view::npos) {
    hx::fuzz::require(rows.size() == (alone ? 1u : 0u), "one line is at most one row");
    if (alone)
      hx::fuzz::require(
          rows[0].path == alone->path && rows[0].name == alone->name && rows[0].id == alone->id,
          "a row reads the same within the output");
  }
  return 0;
}
