#pragma once
// Which of many fixed texts occur in a text, found in one pass over it (Aho–Corasick): the cost is
// the length of the text plus the number of texts found, however many texts are looked for.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hx::core {

class MultiMatch {
 public:
  // `patterns` are compared byte by byte; an empty one is never found. A text given twice is
  // reported under its first index.
  explicit MultiMatch(const std::vector<std::string>& patterns);

  // The indices of the patterns that occur in `text`, each once, in no particular order. The list
  // is kept until the next call; one object serves one thread.
  const std::vector<std::uint32_t>& find_all(std::string_view text);

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  std::uint32_t step(std::uint32_t node, unsigned char byte) const;
  void build_trie(const std::vector<std::string>& patterns);
  void link_failures();

  // Children of node n are edge_byte/edge_node[first_edge[n] .. first_edge[n + 1]), by byte.
  std::vector<std::uint32_t> first_edge_;
  std::vector<unsigned char> edge_byte_;
  std::vector<std::uint32_t> edge_node_;
  std::vector<std::uint32_t> root_next_;  // 256 entries: the root's moves, kNone-free
  std::vector<std::uint32_t> failure_;
  std::vector<std::uint32_t> pattern_;  // the pattern that ends at the node, or kNone
  std::vector<std::uint32_t> output_;   // the nearest node on the failure chain that ends one
  std::vector<std::uint32_t> seen_;     // per pattern: the call that last reported it
  std::uint32_t call_ = 0;
  std::vector<std::uint32_t> found_;
};

}  // namespace hx::core
