/*
 * Keeps the built-in servers as a compile-time table and turns its rows into VpnServer records on
 * request. Listing converts the whole table, a lookup just the matching row; both use the same
 * conversion, so a server has the same fields either way.
 */
#include "modules/vpn/vpn_catalogue.h"

namespace hx::vpn {
namespace {

// Pointers to literals and plain integers let the table be constexpr; the strings of a VpnServer
// are made only when a row is converted.
struct CatalogueEntry {
  const char* id;
  const char* name;
  const char* country;
  const char* country_code;
  const char* city;
  const char* endpoint;
  const char* public_key;
  std::uint8_t load;
  std::uint32_t ping;
};

// The product's servers: one host each on the WireGuard port, one key each.
constexpr CatalogueEntry kCatalogue[] = {
    {"us-free-1", "US Free #1", "United States", "US", "New York", "us-ny-1.wg.halvorix.net:51820",
     "h3ViHuhEeBMf1vqjo9gx3PRr49WuOYOwmahKQgZgnio=", 45, 50},
    {"nl-free-1", "Netherlands Free #1", "Netherlands", "NL", "Amsterdam",
     "nl-ams-1.wg.halvorix.net:51820", "v+qg7XPCeou0/Uf97kwHQNjdgsqkHo6sue2NV0SI1GE=", 60, 120},
    {"jp-free-1", "Japan Free #1", "Japan", "JP", "Tokyo", "jp-tyo-1.wg.halvorix.net:51820",
     "/cE9JeZzqq+hW2vjDv5ONB+BmrjuOAoclBSiaFE04XA=", 30, 180},
    {"de-free-1", "Germany Free #1", "Germany", "DE", "Frankfurt", "de-fra-1.wg.halvorix.net:51820",
     "oeOf7sFwuMb9G5FaRS+LO6qRbOfLo4HlD05EIoaZWDc=", 55, 100},
    {"uk-free-1", "UK Free #1", "United Kingdom", "GB", "London", "uk-lon-1.wg.halvorix.net:51820",
     "OKi0ro4aqbOxr39CmohrjzM7AG/RYI+6XFZyTRYNQHY=", 70, 90},
    {"sg-free-1", "Singapore Free #1", "Singapore", "SG", "Singapore",
     "sg-sin-1.wg.halvorix.net:51820", "9/5aRvgPbZn6XFZk/eEkAztBs5abgFborijpiUFbS34=", 40, 200},
    {"ca-free-1", "Canada Free #1", "Canada", "CA", "Toronto", "ca-tor-1.wg.halvorix.net:51820",
     "FkOTYEz+GD2Hj2LvdDmlcAAmvDgd8EY36GFNZP96ISk=", 35, 70},
    {"au-free-1", "Australia Free #1", "Australia", "AU", "Sydney",
     "au-syd-1.wg.halvorix.net:51820", "8NGPkF6TIX1vP3BlraoO4jfdCTjXM9J2sYR+L8oL9XM=", 50, 250},
};

// Fills VpnServer by position, so the order must follow that record's members: most neighbours are
// strings, and two swapped ones would still compile. The last two values, protocol and free, are
// the same for every row.
VpnServer server_of(const CatalogueEntry& entry) {
  return VpnServer{
      entry.id,         entry.name, entry.country, entry.country_code, entry.city, entry.endpoint,
      entry.public_key, entry.load, entry.ping,    "WireGuard",        true};
}

}  // namespace

std::vector<VpnServer> builtin_vpn_servers() {
  std::vector<VpnServer> servers;
  for (const auto& entry : kCatalogue) servers.push_back(server_of(entry));
  return servers;
}

std::optional<VpnServer> find_builtin_server(std::string_view id) {
  for (const auto& entry : kCatalogue) {
    // Compares characters, not addresses, because one side is a string_view. An empty id equals no
    // row and ends in nullopt. The first match wins, so ids must stay unique.
    if (id == entry.id) return server_of(entry);
  }
  return std::nullopt;
}

}  // namespace hx::vpn
