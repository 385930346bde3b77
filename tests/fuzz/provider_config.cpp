// The provider file's text: any bytes give a verdict, a file that is used always yields models of
// the Mistral family, and the catalogue's choice for each role is either nothing or a name built
// from a Mistral-family entry.

#include "fuzz_input.h"
#include "ipc/json.h"
#include "modules/agent/model_names.h"
#include "modules/agent/provider_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view text = fuzz::as_text(data, size);
  const agent::CloudService cloud{"https://cloud.example", "cloud.example"};
  const agent::FileReading reading = agent::read_config_text(text, cloud);
  if (reading.verdict == agent::FileVerdict::Use) {
    fuzz::require(agent::is_mistral_family(reading.config.default_model),
                  "default model in family");
    fuzz::require(agent::is_mistral_family(reading.config.fast_model), "fast model in family");
    fuzz::require(agent::is_mistral_family(reading.config.deep_model), "deep model in family");
  }
  const agent::FileReading again = agent::read_config_text(text, cloud);
  fuzz::require(again.verdict == reading.verdict, "reading is repeatable");
  if (auto document = ipc::parse_strict(text)) {
    for (const char* role : {"general_purpose", "efficient", "threat_analysis"}) {
      auto model = agent::catalogue_model(*document, role);
      if (model) fuzz::require(agent::is_mistral_family(*model), "a chosen family is Mistral's");
    }
  }
  return 0;
}
