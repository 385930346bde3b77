/*
 * Builds the fixed list of isolation profiles as plain data: each entry joins an isolation level
 * with default settings, allowed applications and a named policy made of rule texts. Nothing is
 * computed or looked up here, and the rules are only strings at this point. Of the three, only
 * file analysis turns network isolation on, and only development leaves the filesystem open.
 */
#include "modules/isolation/builtin_profiles.h"

namespace hx::isolation {

// Each call returns a fresh list that the caller owns. The create commands name a profile by its
// id, so changing an id breaks callers that still send the old one.
std::vector<IsolationProfile> builtin_isolation_profiles() {
  // The named fields must keep the order of their declaration. The resource limits are filled by
  // position, with bandwidth last: 10 for browsing, none for file analysis, 100 for development.
  return {
      {.id = "web-browsing",
       .name = "Web Browsing",
       .description = "Isolated environment for web browsing",
       .isolation_level = IsolationLevel::Standard,
       .default_settings = {.network_isolation = false,
                            .filesystem_isolation = true,
                            .process_isolation = true,
                            .resource_limits = {1.0F, 1024, 512, 10}},
       .allowed_applications = {"firefox", "chrome", "edge"},
       .security_policies = {{"no-system-access",
                              "No System Access",
                              {"block /system32", "block /windows", "allow /users"}}}},
      {.id = "file-analysis",
       .name = "File Analysis",
       .description = "Isolated environment for analyzing potentially malicious files",
       .isolation_level = IsolationLevel::Strict,
       .default_settings = {.network_isolation = true,
                            .filesystem_isolation = true,
                            .process_isolation = true,
                            // No bandwidth limit at all, which is not a limit of 0.
                            .resource_limits = {0.5F, 512, 256, std::nullopt}},
       .allowed_applications = {"file_analyzer", "hex_editor"},
       .security_policies = {{"analysis-only",
                              "Analysis Only",
                              {"block network", "block system_writes", "allow read_only"}}}},
      {.id = "development",
       .name = "Development Environment",
       .description = "Isolated development environment with controlled access",
       .isolation_level = IsolationLevel::Basic,
       .default_settings = {.network_isolation = false,
                            .filesystem_isolation = false,
                            .process_isolation = true,
                            .resource_limits = {2.0F, 4096, 10240, 100}},
       .allowed_applications = {"vscode", "git", "node"},
       .security_policies = {{"dev-access",
                              "Development Access",
                              {"allow development_tools", "block system_critical"}}}},
  };
}

}  // namespace hx::isolation
