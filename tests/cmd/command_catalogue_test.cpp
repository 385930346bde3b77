// Every registered command must match the catalogue of the 197 page commands: same name, mode,
// argument keys in order and argument types.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "cmd/register_all.h"
#include "support/source_paths.h"

namespace {

// Arguments are kept as joined "key:type" texts, so comparing two vectors checks key, type and
// order at once.
struct CatalogueEntry {
  std::string mode;
  std::vector<std::string> args;  // "key:type"
};

// A row holds name, mode and arguments split by tabs, and the arguments are split by commas:
// "a:string,b:bool" gives two entries, while "-" gives an empty list. Since emplace keeps the
// first row of a repeated name, a duplicate makes the map smaller and shows up in the size check.
std::map<std::string, CatalogueEntry> load_catalogue() {
  std::ifstream in(hx::test::fixtures_dir() / "commands.tsv");
  std::map<std::string, CatalogueEntry> catalogue;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, mode, args;
    std::getline(fields, name, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, args, '\t');
    CatalogueEntry entry{mode, {}};
    if (args != "-") {
      std::istringstream list(args);
      for (std::string arg; std::getline(list, arg, ',');) entry.args.push_back(arg);
    }
    catalogue.emplace(name, std::move(entry));
  }
  return catalogue;
}

// The returned words must equal those in the mode column of commands.tsv.
std::string mode_text(hx::ipc::Mode mode) {
  switch (mode) {
    case hx::ipc::Mode::Sync:
      return "sync";
    case hx::ipc::Mode::SyncByDispatcher:
      return "sync-dispatcher";
    case hx::ipc::Mode::Async:
      return "async";
  }
  return "?";
}

TEST(CommandCatalogue, ListsAll197Commands) {
  auto catalogue = load_catalogue();
  EXPECT_EQ(catalogue.size(), 197u);
  std::map<std::string, int> per_mode;
  // The three expected counts add up to 197 (106 + 6 + 85), so a misspelt mode in a row leaves one
  // of them short.
  for (const auto& [name, entry] : catalogue) ++per_mode[entry.mode];
  EXPECT_EQ(per_mode["sync"], 106);
  EXPECT_EQ(per_mode["sync-dispatcher"], 6);
  EXPECT_EQ(per_mode["async"], 85);
}

TEST(CommandCatalogue, EveryRegisteredCommandMatchesIt) {
  auto catalogue = load_catalogue();
  hx::ipc::Registry registry;
  hx::cmd::register_all_commands(registry);
  auto registered = registry.commands();
  for (const auto& command : registered) {
    SCOPED_TRACE(command.name);
    auto it = catalogue.find(command.name);
    // This has to be an ASSERT, because the checks below dereference the iterator.
    ASSERT_NE(it, catalogue.end()) << "not a page command";
    EXPECT_EQ(mode_text(command.mode), it->second.mode);
    std::vector<std::string> args;
    for (const auto& arg : command.args) args.push_back(arg.key + ":" + arg.type);
    EXPECT_EQ(args, it->second.args);
  }
  // A catalogue command that is not registered does not fail the test; the gap only shows in this
  // line and in the recorded property.
  std::cout << "Registered commands: " << registered.size() << " of " << catalogue.size() << "\n";
  RecordProperty("registered", static_cast<int>(registered.size()));
}

}  // namespace
