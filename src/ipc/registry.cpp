#include "ipc/registry.h"

namespace hx::ipc {

const Registry::Entry* Registry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<CommandInfo> Registry::commands() const {
  std::vector<CommandInfo> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(entry.info);
  return out;
}

void Registry::insert(Entry entry) {
  auto name = entry.info.name;
  if (!entries_.emplace(name, std::move(entry)).second)
    throw std::logic_error("command " + name + " is registered twice");
}

}  // namespace hx::ipc
