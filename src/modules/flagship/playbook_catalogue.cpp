/*
 * Builds the table of response playbooks afresh for each caller and finds one in it by id, so no
 * state is shared and a caller may change its copy freely.
 */
#include "modules/flagship/playbook_catalogue.h"

#include <algorithm>

#include "modules/flagship/playbook_actions.h"

namespace hx::flagship {

std::vector<ResponsePlaybook> playbook_catalogue() {
  std::vector<ResponsePlaybook> playbooks{
      {"pb-process-isolation",
       "Process Isolation",
       "Isolate suspicious process tree when confidence is high.",
       true,
       78,
       "high",
       {"kill-process", "quarantine-file", "notify-operator"},
       std::nullopt,
       false},
      {"pb-ip-block-quarantine",
       "IP Block + Quarantine",
       "Block outbound C2 candidates and quarantine associated payloads.",
       true,
       82,
       "critical",
       {"block-ip", "quarantine-file", "notify-operator"},
       std::nullopt,
       false},
      {"pb-startup-hardening",
       "Startup Item Hardening",
       "Disable suspicious startup entries after persistence behavior is detected.",
       false,
       70,
       "medium",
       {"disable-startup-item", "notify-operator"},
       std::nullopt,
       false},
  };
  // Derived from the action names, so that the flag follows when a playbook's actions are edited;
  // one action that acts on the emulated host is enough to set it.
  for (ResponsePlaybook& playbook : playbooks)
    playbook.emulated = std::ranges::any_of(playbook.actions, acts_on_emulated_host);
  return playbooks;
}

std::optional<ResponsePlaybook> find_playbook(std::string_view id) {
  // The loop keeps the temporary vector alive until it ends, and as nobody else holds it, the
  // match can be moved out instead of copied.
  for (ResponsePlaybook& playbook : playbook_catalogue()) {
    if (playbook.id == id) return std::move(playbook);
  }
  return std::nullopt;
}

}  // namespace hx::flagship
