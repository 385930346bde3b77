#pragma once
// The page assets compiled into the program: brotli bytes keyed by URL path, the CSP hashes of
// every script, and each HTML page's own inline-script hashes. Built by tools/asset_pack.

#include <cstdint>
#include <span>
#include <string_view>

namespace hx::shell {

// FNV-1a, 64 bits: the packer places keys with it and lookups probe with it.
constexpr std::uint64_t asset_key_hash(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

struct AssetEntry {
  std::string_view key;                           // "/index.html", "/_app/version.json"
  std::span<const unsigned char> brotli;          // the compressed content
  std::span<const std::string_view> page_hashes;  // HTML only: its inline scripts' hashes
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::int32_t> slots;  // open addressing, power-of-two size; -1 is empty
  std::span<const std::string_view> script_hashes;  // "'sha256-...'" of every script asset

  // One hash and, as a rule, one comparison; nothing when the key is not in the table.
  constexpr const AssetEntry* find(std::string_view key) const {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = asset_key_hash(key) & mask;; i = (i + 1) & mask) {
      std::int32_t index = slots[i];
      if (index < 0) return nullptr;
      if (entries[static_cast<std::size_t>(index)].key == key) return &entries[index];
    }
  }
};

// The program's own pages.
const AssetTable& embedded_assets();

}  // namespace hx::shell
