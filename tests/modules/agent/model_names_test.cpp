// The model-name rules: the Mistral family, the model a request ends up with, and the Mistral
// API's ids.

#include "modules/agent/model_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hx::test {
namespace {

using agent::OllamaConfig;

// A mark counts anywhere in the name and in any case, so "my-mistral-finetune" and "MINISTRAL:3b"
// both belong. "mistra" is one letter short, and the last name has an accented letter, which is
// not folded to a plain i.
TEST(ModelNames, TheMistralFamilyIsAnyNameHoldingOneOfItsMarks) {
  const std::vector<std::pair<std::string, bool>> cases{{"mistral-large-3:675b", true},
                                                        {"Mixtral:8x22b", true},
                                                        {"MINISTRAL:3b", true},
                                                        {"codestral:22b", true},
                                                        {"devstral:24b", true},
                                                        {"pixtral-12b", true},
                                                        {"my-mistral-finetune", true},
                                                        {"llama3:8b", false},
                                                        {"qwen2.5:7b", false},
                                                        {"", false},
                                                        {"mistra", false},
                                                        {"m\xC3\xADstral", false}};
  for (const auto& [name, family] : cases)
    EXPECT_EQ(agent::is_mistral_family(name), family) << name;
}

TEST(ModelNames, ARequestKeepsItsModelOnlyInsideTheFamily) {
  struct Case {
    std::optional<std::string> requested;
    std::string configured;
    std::string chosen;
  };
  // The requested model wins if it is in the family, then the configured one, then the fixed
  // mistral-large-3:675b. For example, gpt-4o with phi3 configured fails both checks and ends at
  // the fixed name.
  const std::vector<Case> cases{
      {"codestral:22b", "ministral:8b", "codestral:22b"},
      {"llama3:8b", "ministral:8b", "ministral:8b"},
      {std::nullopt, "ministral:8b", "ministral:8b"},
      {std::nullopt, "llama3:8b", "mistral-large-3:675b"},
      {"gpt-4o", "phi3", "mistral-large-3:675b"},
      {"", "Mixtral:8x7b", "Mixtral:8x7b"},
  };
  for (const Case& c : cases) {
    // Names the pair on failure, as the loop's expectations all share one line.
    SCOPED_TRACE(c.requested.value_or("<none>") + " / " + c.configured);
    EXPECT_EQ(agent::pick_agent_model(c.requested, c.configured), c.chosen);
  }
}

TEST(ModelNames, NormalisingFallsBackToTheNewDefaultModel) {
  struct Case {
    std::vector<std::string> given;  // default, fast, deep
    std::vector<std::string> kept;
  };
  // The default model is settled first, and the other two fall back to its new value. In the
  // second row llama3 becomes mistral-large-3:675b and qwen then takes that name; in the first row
  // the fallback is ministral:8b, not the fixed name.
  const std::vector<Case> cases{
      {{"ministral:8b", "llama3", "phi3"}, {"ministral:8b", "ministral:8b", "ministral:8b"}},
      {{"llama3", "codestral:22b", "qwen"},
       {"mistral-large-3:675b", "codestral:22b", "mistral-large-3:675b"}},
      {{"mistral-small", "ministral:3b", "pixtral-large"},
       {"mistral-small", "ministral:3b", "pixtral-large"}},
  };
  for (const Case& c : cases) {
    // Filled by position: address, key, default, fast and deep model, time-out.
    OllamaConfig config{"https://ollama.com", std::nullopt, c.given[0],
                        c.given[1],           c.given[2],   300};
    // Works in place, so the three names are read back from the same object.
    agent::normalize_agent_models(config);
    EXPECT_EQ(
        (std::vector<std::string>{config.default_model, config.fast_model, config.deep_model}),
        c.kept);
  }
}

TEST(ModelNames, MistralApiIdsFollowTheFirstMatchingRow) {
  // Order decides where a name fits two rows: "Mistral-Large-Pixtral" holds both marks and gets
  // the large model. A name without a row, such as ministral:3b or llama3, also ends at
  // mistral-large-latest. Mixtral has one id whatever the size, so 8x22b is sent as
  // open-mixtral-8x7b.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"mistral-large-3:675b", "mistral-large-latest"},
      {"ministral:8b", "ministral-8b-latest"},
      {"ministral:3b", "mistral-large-latest"},
      {"devstral:24b", "devstral-small-latest"},
      {"pixtral:12b", "pixtral-12b-2409"},
      {"codestral:22b", "codestral-latest"},
      {"Mixtral:8x22b", "open-mixtral-8x7b"},
      {"mistral-small", "mistral-large-latest"},
      {"Mistral-Large-Pixtral", "mistral-large-latest"},
      {"llama3", "mistral-large-latest"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(agent::mistral_model_id(name), id) << name;
}

}  // namespace
}  // namespace hx::test
