#include "modules/vpn/public_ip.h"

#include "core/storage/settings_store.h"
#include "core/text/unicode_text.h"
#include "ipc/json.h"
#include "modules/vpn/http_get.h"

namespace hx::vpn {
namespace {

constexpr HttpLimits kExchange{std::chrono::seconds(5), 64 * 1024};

struct LookupService {
  const char* setting;
  const char* default_base;  // a public HTTPS service that answers the expected members
  const char* request;       // appended to the base
};

constexpr LookupService kServices[] = {
    {"ip_lookup_service_1", "https://api.ipify.org", "/?format=json"},  // "ip"
    {"ip_lookup_service_2", "https://ipinfo.io", "/json"},  // "ip", "city", "country", "org"
    {"ip_lookup_service_3", "https://api.myip.com", "/"},   // "ip", "country"
};

std::string base_address(const LookupService& service) {
  // A blank or unreadable setting is as good as none.
  auto stored = core::get_setting(service.setting);
  std::string base(stored && *stored ? core::trim_unicode_space(**stored) : "");
  if (base.empty()) base = service.default_base;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

// A member that is a string, or none; a duplicated key counts as its first value.
std::optional<std::string> text_member(const ipc::Json& reply, const char* name) {
  auto found = reply.find(name);
  if (found == reply.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The member, or the fallback when the member is absent altogether (a member that is present
// but not a string stays no value).
std::optional<std::string> member_or(const ipc::Json& reply, const char* name,
                                     const char* fallback) {
  return reply.contains(name) ? text_member(reply, name) : text_member(reply, fallback);
}

}  // namespace

std::vector<std::string> lookup_addresses() {
  std::vector<std::string> addresses;
  for (const auto& service : kServices)
    addresses.push_back(base_address(service) + service.request);
  return addresses;
}

std::optional<IpInfo> ip_info_from_reply(std::string_view reply) {
  auto parsed = ipc::parse_strict(reply);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto ip = member_or(*parsed, "ip", "query");
  if (!ip || ip->empty()) return std::nullopt;
  return IpInfo{std::move(*ip), text_member(*parsed, "city"), text_member(*parsed, "country"),
                member_or(*parsed, "org", "isp"), false};
}

std::expected<IpInfo, std::string> get_public_ip() {
  for (const auto& address : lookup_addresses()) {
    auto reply = http_get_text(address, kExchange);
    if (!reply) continue;
    if (auto info = ip_info_from_reply(*reply)) return *info;
  }
  return std::unexpected("Failed to get public IP");
}

}  // namespace hx::vpn
