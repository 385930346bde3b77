// The provider file: where it is looked for, which files count, and what their section and model
// catalogue give.

#include "modules/agent/provider_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_context.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using agent::CloudService;
using agent::FileVerdict;
using ipc::Json;

// An address used by no file in these tests, so finding it in a configuration shows that the
// service's default was taken.
const CloudService kCloud{"https://cloud.example", "cloud.example"};

// The smallest file that is put to use. The address is pasted in unescaped, so it must not contain
// quotes or backslashes.
std::string enabled_file(const std::string& base_url) {
  return R"({"ollama_cloud":{"enabled":true,"base_url":")" + base_url + R"("}})";
}

TEST(ProviderFile, CandidatesRunFromTheCurrentFolderToTheExecutableToTheNamedFolder) {
  // The order is the order of precedence, since the search stops at the first file it can use.
  // Three places are relative to the current folder, four climb from the executable's folder, and
  // the named folder comes last and holds the file directly, without a config folder in between.
  // The ".." parts stay as written.
  const std::vector<fs::path> expected{"config/ollama_cloud_config.json",
                                       "../config/ollama_cloud_config.json",
                                       "../../config/ollama_cloud_config.json",
                                       "/opt/hx/bin/config/ollama_cloud_config.json",
                                       "/opt/hx/bin/../config/ollama_cloud_config.json",
                                       "/opt/hx/bin/../../config/ollama_cloud_config.json",
                                       "/opt/hx/bin/../../../config/ollama_cloud_config.json",
                                       "/etc/halvorix/ollama_cloud_config.json"};
  EXPECT_EQ(agent::config_candidates(fs::path("/opt/hx/bin/halvorix"), "/etc/halvorix"), expected);

  // The named folder contains a byte that is not valid UTF-8 and is passed over. With no
  // executable path either, only the three relative places remain.
  auto without = agent::config_candidates(std::nullopt, "/etc/\xFFhalvorix");
  EXPECT_EQ(without, std::vector<fs::path>(expected.begin(), expected.begin() + 3));
  // An executable path without a folder part gives no places of its own.
  EXPECT_EQ(agent::config_candidates(fs::path("halvorix"), std::nullopt).size(), 3u);
}

// One candidate as the search meets it.
struct Candidate {
  // Not written for a pipe, which has no content of its own.
  std::string content;
  // The default lets only the owner write, which the search accepts.
  mode_t mode = 0644;
  // Such a file can only be made when the test runs as root.
  bool foreign_owner = false;
  bool pipe = false;
};

struct SearchCase {
  std::string name;
  // The position is the precedence: the first entry is the path the search tries first.
  std::vector<std::optional<Candidate>> candidates;  // nothing: no file there
  std::optional<std::string> base_url;               // of the configuration found, if any
};

TEST(ProviderFile, TheSearchTakesTheFirstEnabledFileThatOnlyItsOwnerCanWrite) {
  const bool root = ::geteuid() == 0;
  // A candidate is used, passed over or ends the search. Switched off, unreadable as JSON, or open
  // to other writers means passed over; a parsed document whose section or switch is absent or of
  // the wrong type ends the search with nothing. Ownership and mode come before content: "{}" with
  // mode 0644 would end the search, but with 0666 it does not get a say.
  const std::vector<SearchCase> cases{
      {"no file anywhere", {std::nullopt, std::nullopt}, std::nullopt},
      {"a file without a section ends the search",
       {Candidate{R"({"cloud_models":{}})"}, Candidate{enabled_file("https://second")}},
       std::nullopt},
      {"a switched-off section passes on",
       {Candidate{R"({"ollama_cloud":{"enabled":false,"base_url":"https://first"}})"},
        Candidate{enabled_file("https://second")}},
       "https://second"},
      {"unparsable and missing files pass on",
       {Candidate{"{not json"}, std::nullopt, Candidate{""},
        Candidate{"{\"ollama_cloud\":{\"enabled\":true,\"api_key\":\"\xFF\"}}"},
        Candidate{enabled_file("https://third")}},
       "https://third"},
      {"a section that is no object ends the search",
       {Candidate{R"({"ollama_cloud":"yes"})"}, Candidate{enabled_file("https://second")}},
       std::nullopt},
      {"a switch that is no boolean ends the search",
       {Candidate{R"({"ollama_cloud":{"enabled":"true"}})"},
        Candidate{enabled_file("https://second")}},
       std::nullopt},
      {"a section without a switch ends the search",
       {Candidate{R"({"ollama_cloud":{"base_url":"https://first"}})"},
        Candidate{enabled_file("https://second")}},
       std::nullopt},
      {"a document that is no object ends the search",
       {Candidate{"[1,2]"}, Candidate{enabled_file("https://second")}},
       std::nullopt},
      {"a world-writable file is passed over",
       {Candidate{enabled_file("https://planted"), 0666}, Candidate{enabled_file("https://own")}},
       "https://own"},
      {"a group-writable file is passed over",
       {Candidate{enabled_file("https://planted"), 0664}, Candidate{enabled_file("https://own")}},
       "https://own"},
      {"a pipe is passed over without waiting for a writer",
       {Candidate{"", 0600, false, true}, Candidate{enabled_file("https://own")}},
       "https://own"},
      {"a world-writable file without a section does not end the search",
       {Candidate{"{}", 0666}, Candidate{enabled_file("https://own")}},
       "https://own"},
  };
  std::vector<SearchCase> all = cases;
  // Giving a file to another user needs root, so this case joins the list only then.
  if (root) {
    all.push_back({"a file of another user is passed over",
                   {Candidate{enabled_file("https://planted"), 0644, true},
                    Candidate{enabled_file("https://own")}},
                   "https://own"});
  }
  for (const SearchCase& c : all) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no candidate of an earlier case can be found.
    TempFolder temp;
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < c.candidates.size(); ++i) {
      // All candidates share one file name, so each gets a folder of its own.
      const fs::path path =
          temp.path() / ("candidate-" + std::to_string(i)) / "ollama_cloud_config.json";
      // Added before the check below, so the search is also handed the paths where nothing exists.
      paths.push_back(path);
      if (!c.candidates[i]) continue;
      const Candidate& candidate = *c.candidates[i];
      fs::create_directories(path.parent_path());
      if (candidate.pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Writing to the pipe would block here, as nobody has it open for reading.
        continue;
      }
      write_file(path, candidate.content);
      // Set explicitly after the write, because the process's umask could have removed the very
      // write bits the case is about.
      ASSERT_EQ(::chmod(path.c_str(), candidate.mode), 0);
      if (candidate.foreign_owner) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
    }
    // On a pipe the call must return by itself; a plain blocking open would wait for a writer and
    // hang the test.
    auto found = agent::load_ollama_cloud_config(paths, kCloud);
    EXPECT_EQ(found ? std::optional(found->base_url) : std::nullopt, c.base_url);
  }
  // Comes last so that all other cases have run; a failure among them still counts, and the skip
  // only records what was left out.
  if (!root) GTEST_SKIP() << "the foreign-owner case needs root to give a file away";
}

TEST(ProviderFile, TheSectionFillsKeyAddressAndTimeOut) {
  struct Case {
    std::string section;  // inside {"enabled":true, ...}
    std::optional<std::string> api_key;
    std::string base_url;
    std::uint64_t timeout;
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // A value of the wrong type gives way to its default without spoiling the rest of the section.
  // The time-out must be a whole number without sign, fraction or exponent: 1e2 gives 300, not
  // 100, while 0 is kept. The largest 64-bit value is kept too, and one more falls back to 300
  // instead of wrapping to 0. Of a key given twice, the later one counts.
  const std::vector<Case> cases{
      {"", std::nullopt, "https://cloud.example", 300},
      {R"("api_key":"ok-1","base_url":"http://127.0.0.1:9","timeout":45)", "ok-1",
       "http://127.0.0.1:9", 45},
      {R"("api_key":7,"base_url":null,"timeout":"45")", std::nullopt, "https://cloud.example", 300},
      {R"("timeout":12.5)", std::nullopt, "https://cloud.example", 300},
      {R"("timeout":-1)", std::nullopt, "https://cloud.example", 300},
      {R"("timeout":0)", std::nullopt, "https://cloud.example", 0},
      {R"("timeout":1e2)", std::nullopt, "https://cloud.example", 300},
      {R"("timeout":18446744073709551615)", std::nullopt, "https://cloud.example", max},
      {R"("timeout":18446744073709551616)", std::nullopt, "https://cloud.example", 300},
      {R"("api_key":"first","api_key":"second")", "second", "https://cloud.example", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // The comma is added only when there is something to follow, or the first case would not be
    // valid JSON.
    const std::string text =
        R"({"ollama_cloud":{"enabled":true)" + (c.section.empty() ? "" : "," + c.section) + "}}";
    auto reading = agent::read_config_text(text, kCloud);
    // An assertion, because the configuration is only meaningful with this verdict.
    ASSERT_EQ(reading.verdict, FileVerdict::Use);
    EXPECT_EQ(reading.config.api_key, c.api_key);
    EXPECT_EQ(reading.config.base_url, c.base_url);
    EXPECT_EQ(reading.config.timeout_secs, c.timeout);
    // These texts have no catalogue, so the three models are the built-in ones in each case.
    EXPECT_EQ(reading.config.default_model, "mistral-large-3:675b");
    EXPECT_EQ(reading.config.fast_model, "ministral:8b");
    EXPECT_EQ(reading.config.deep_model, "mistral-large-3:675b");
  }
}

TEST(ProviderFile, TheCatalogueGivesTheFirstEnabledFamilyServingTheRole) {
  struct Case {
    std::string name;
    std::string catalogue;  // the value of "cloud_models"
    std::optional<std::string> model;
  };
  // The role list shared by the cases that are not about roles.
  const std::string gp = R"("best_for":["general_purpose"])";
  // Families are tried in order and the result is the family, a colon and a size: default_size,
  // else the last of sizes, else the bare family. Being switched off, outside Mistral or without
  // the role passes on to the next, but a malformed entry ends the choice at once, even if it is
  // not a Mistral family. In the case of the repeated family, ministral keeps its first place with
  // its later entry; had it moved to the end, mixtral would have been chosen.
  const std::vector<Case> cases{
      {"a non-Mistral family first is passed over",
       R"({"llama3":{"enabled":true,)" + gp +
           R"(,"default_size":"70b"},"ministral":{"enabled":true,)" + gp +
           R"(,"default_size":"8b"}})",
       "ministral:8b"},
      {"the last size serves without a default size",
       R"({"ministral":{"enabled":true,)" + gp + R"(,"sizes":["3b","8b"]}})", "ministral:8b"},
      {"neither size gives the bare family", R"({"ministral":{"enabled":true,)" + gp + "}}",
       "ministral"},
      {"an empty size list gives the bare family",
       R"({"ministral":{"enabled":true,)" + gp + R"(,"sizes":[]}})", "ministral"},
      {"a last size that is no text gives the bare family",
       R"({"ministral":{"enabled":true,)" + gp + R"(,"sizes":["3b",8]}})", "ministral"},
      {"a default size that is no text falls to the sizes",
       R"({"ministral":{"enabled":true,)" + gp + R"(,"default_size":8,"sizes":["3b"]}})",
       "ministral:3b"},
      {"a switched-off family passes on",
       R"({"codestral":{"enabled":false,)" + gp + R"(},"mixtral":{"enabled":true,)" + gp +
           R"(,"default_size":"8x7b"}})",
       "mixtral:8x7b"},
      {"a family without a switch ends the choice, even before a good one",
       R"({"llama3":{)" + gp + R"(},"ministral":{"enabled":true,)" + gp + "}}", std::nullopt},
      {"a switch that is no boolean ends the choice", R"({"ministral":{"enabled":1,)" + gp + "}}",
       std::nullopt},
      {"an entry that is no object ends the choice", R"({"ministral":true})", std::nullopt},
      {"a missing role list ends the choice",
       R"({"ministral":{"enabled":true},"mixtral":{"enabled":true,)" + gp + "}}", std::nullopt},
      {"a role list that is no array ends the choice",
       R"({"ministral":{"enabled":true,"best_for":"general_purpose"}})", std::nullopt},
      {"a role that is no text ends the choice",
       R"({"ministral":{"enabled":true,"best_for":[1,"general_purpose"]}})", std::nullopt},
      {"roles match exactly, case included",
       R"({"ministral":{"enabled":true,"best_for":["General_Purpose"]},"pixtral":{"enabled":true,)" +
           gp + "}}",
       "pixtral"},
      {"a family given twice counts with its later entry at its first place",
       R"({"ministral":{"enabled":false,)" + gp + R"(},"mixtral":{"enabled":true,)" + gp +
           R"(},"ministral":{"enabled":true,)" + gp + R"(,"default_size":"8b"}})",
       "ministral:8b"},
      {"a catalogue that is no object gives nothing", "[]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed by the strict reader, and asserted, so that a typing slip in a case does not pass for
    // a catalogue that gives nothing.
    auto document = ipc::parse_strict(R"({"cloud_models":)" + c.catalogue + "}");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(agent::catalogue_model(*document, "general_purpose"), c.model);
  }
  // A document without any catalogue gives nothing, just as one of the wrong type does.
  EXPECT_EQ(agent::catalogue_model(Json::object(), "general_purpose"), std::nullopt);
}

TEST(ProviderFile, EachRoleFillsItsModelAndTheModelsStayInTheFamily) {
  // Three roles feed the three models: general_purpose the default, efficient the fast and
  // threat_analysis the deep one. llama3 comes first and claims two of the roles, but is passed
  // over for both. The deep model gets its size from the only entry of sizes.
  const std::string text = R"({
    "ollama_cloud": {"enabled": true},
    "cloud_models": {
      "llama3": {"enabled": true, "best_for": ["general_purpose", "efficient"], "default_size": "8b"},
      "ministral": {"enabled": true, "best_for": ["general_purpose"], "default_size": "8b"},
      "codestral": {"enabled": true, "best_for": ["threat_analysis"], "sizes": ["22b"]}
    }})";
  auto reading = agent::read_config_text(text, kCloud);
  ASSERT_EQ(reading.verdict, FileVerdict::Use);
  EXPECT_EQ(reading.config.default_model, "ministral:8b");
  EXPECT_EQ(reading.config.fast_model, "ministral:8b");  // no family serves "efficient"
  EXPECT_EQ(reading.config.deep_model, "codestral:22b");
}

TEST(ProviderFile, TheSampleUnderDocsGivesTheDefaultModels) {
  // Reads the sample from the source tree and uses the real cloud service, so changing either the
  // sample or the built-in defaults without the other shows up here.
  const std::string text =
      read_file(test::source_dir() / "docs" / "ollama_cloud_config.sample.json");
  auto reading = agent::read_config_text(text, agent::ollama_cloud());
  ASSERT_EQ(reading.verdict, FileVerdict::Use);
  EXPECT_EQ(reading.config.base_url, "https://ollama.com");
  // The sample must not bring a usable key of its own.
  EXPECT_EQ(reading.config.api_key, std::nullopt);
  EXPECT_EQ(reading.config.default_model, "mistral-large-3:675b");
  EXPECT_EQ(reading.config.fast_model, "ministral:8b");
  EXPECT_EQ(reading.config.deep_model, "mistral-large-3:675b");
}

// A file the checkout or the build shipped would decide, for everyone who runs the program from
// there, where the Ollama key goes.
TEST(ProviderFile, NoCandidateReachableFromTheCheckoutOrTheBuildExists) {
  std::vector<fs::path> reachable;
  // The relative places depend on where the program is started, so they are tried from the source
  // folder as well as from the folder the test runs in.
  for (const fs::path& start : {test::source_dir(), fs::current_path()}) {
    // With neither an executable nor a named folder given, only the three relative places come
    // back, and each can be joined to the start.
    for (const fs::path& candidate : agent::config_candidates(std::nullopt, std::nullopt))
      reachable.push_back(start / candidate);
  }
  // The places around the running test executable cover the build folder. The relative ones come
  // along again, which only repeats a check.
  for (const fs::path& candidate :
       agent::config_candidates(platform::executable_path(), std::nullopt))
    reachable.push_back(candidate);
  // The path is printed on failure, because the file to remove may lie several folders above the
  // checkout or the build.
  for (const fs::path& candidate : reachable) EXPECT_FALSE(fs::exists(candidate)) << candidate;
}

}  // namespace
}  // namespace hx::test
