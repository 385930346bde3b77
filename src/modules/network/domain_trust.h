#pragma once
// The known-domain registry and the trust table of the remote addresses seen.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "modules/network/connection_records.h"
#include "modules/network/little_snitch_records.h"

namespace hx::network {

struct DomainTrust {
  std::string_view trust_level;  // "trusted", "suspicious" or "unknown"
  std::string_view category;
  std::string_view description;
};

struct KnownDomain {
  std::string_view host;
  DomainTrust trust;
};

// The public hosts of the named services, in the registry's fixed order. Row 18 (index 17) is a
// subdomain of row 15 (index 14), so row 15 answers for it.
inline constexpr std::array<KnownDomain, 22> kKnownDomains = {{
    {"api.openai.com", {"trusted", "ai_endpoint", "OpenAI API"}},
    {"api.anthropic.com", {"trusted", "ai_endpoint", "Anthropic Claude API"}},
    {"generativelanguage.googleapis.com", {"trusted", "ai_endpoint", "Google Gemini API"}},
    {"api.mistral.ai", {"trusted", "ai_endpoint", "Mistral API"}},
    {"api.groq.com", {"trusted", "ai_endpoint", "Groq API"}},
    {"api.cohere.com", {"trusted", "ai_endpoint", "Cohere API"}},
    {"localhost", {"trusted", "local", "Local Ollama / LM Studio"}},
    {"127.0.0.1", {"trusted", "local", "Loopback"}},
    {"update.microsoft.com", {"trusted", "update", "Windows Update"}},
    {"download.windowsupdate.com", {"trusted", "update", "Windows Update CDN"}},
    {"swscan.apple.com", {"trusted", "update", "macOS Software Update"}},
    {"swdist.apple.com", {"trusted", "update", "macOS Software Distribution"}},
    {"cdn.jsdelivr.net", {"trusted", "cdn", "jsDelivr CDN"}},
    {"cdnjs.cloudflare.com", {"trusted", "cdn", "Cloudflare CDN"}},
    {"telemetry.microsoft.com", {"suspicious", "telemetry", "Microsoft Telemetry"}},
    {"vortex.data.microsoft.com", {"suspicious", "telemetry", "Microsoft diagnostics"}},
    {"settings-win.data.microsoft.com", {"suspicious", "telemetry", "Windows settings telemetry"}},
    {"watson.telemetry.microsoft.com", {"suspicious", "telemetry", "Watson crash telemetry"}},
    {"metrics.apple.com", {"suspicious", "telemetry", "Apple metrics"}},
    {"xp.apple.com", {"suspicious", "telemetry", "Apple experience telemetry"}},
    {"www.google-analytics.com", {"suspicious", "telemetry", "Google Analytics"}},
    {"firebaselogging-pa.googleapis.com", {"suspicious", "telemetry", "Firebase logging"}},
}};

inline constexpr DomainTrust kUnknownDomain{"unknown", "uncategorized",
                                            "Not in known-domain registry"};

// The first row whose host equals `host` byte for byte or is a dot-separated suffix of it
// ("eu.api.openai.com"); no case folding, trimming or trailing-dot handling.
DomainTrust lookup_domain_trust(std::string_view host);

// One entry per remote address of `connections` ("*" and "0.0.0.0" left out) with its count, all
// seen at `now`: suspicious first, then unknown, then the rest, each by count, most first; ties in
// the order the addresses first appear.
std::vector<DomainTrustEntry> domain_trust_entries(
    const std::vector<NetworkConnection>& connections, const std::string& now);

// The entries for the live connections, seen now; empty when the connections cannot be listed.
std::vector<DomainTrustEntry> get_little_snitch_domain_trust();

}  // namespace hx::network
