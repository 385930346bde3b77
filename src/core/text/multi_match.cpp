#include "core/text/multi_match.h"

#include <algorithm>
#include <deque>
#include <numeric>

namespace hx::core {
namespace {

constexpr std::uint32_t kRoot = 0;
// Up to this many children a node's edges are read one by one, beyond it by halving.
constexpr std::uint32_t kLinearEdges = 8;

struct Edge {
  std::uint32_t parent;
  unsigned char byte;
  std::uint32_t node;
};

}  // namespace

MultiMatch::MultiMatch(const std::vector<std::string>& patterns) : seen_(patterns.size(), 0) {
  build_trie(patterns);
  link_failures();
}

// Patterns in sorted order create each node's children in rising byte order, and the child to
// follow is always the one made last, so the trie needs no lookup while it grows.
void MultiMatch::build_trie(const std::vector<std::string>& patterns) {
  std::vector<std::uint32_t> order(patterns.size());
  std::iota(order.begin(), order.end(), 0u);
  std::ranges::stable_sort(order, {},
                           [&](std::uint32_t i) -> const std::string& { return patterns[i]; });
  std::vector<Edge> edges;
  std::vector<std::uint32_t> last_child{kNone};
  std::vector<unsigned char> last_byte{0};
  pattern_.assign(1, kNone);
  for (std::uint32_t index : order) {
    const std::string& text = patterns[index];
    if (text.empty()) continue;
    std::uint32_t node = kRoot;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (last_child[node] != kNone && last_byte[node] == byte) {
        node = last_child[node];
        continue;
      }
      const auto fresh = static_cast<std::uint32_t>(pattern_.size());
      edges.push_back({node, byte, fresh});
      last_child[node] = fresh;
      last_byte[node] = byte;
      node = fresh;
      pattern_.push_back(kNone);
      last_child.push_back(kNone);
      last_byte.push_back(0);
    }
    if (pattern_[node] == kNone) pattern_[node] = index;
  }
  // Edges placed by parent, in the order made, so each node's stay in rising byte order.
  const std::size_t nodes = pattern_.size();
  first_edge_.assign(nodes + 1, 0);
  for (const Edge& edge : edges) ++first_edge_[edge.parent + 1];
  std::partial_sum(first_edge_.begin(), first_edge_.end(), first_edge_.begin());
  edge_byte_.resize(edges.size());
  edge_node_.resize(edges.size());
  std::vector<std::uint32_t> next_slot(first_edge_.begin(), first_edge_.end() - 1);
  for (const Edge& edge : edges) {
    const std::uint32_t slot = next_slot[edge.parent]++;
    edge_byte_[slot] = edge.byte;
    edge_node_[slot] = edge.node;
  }
  root_next_.assign(256, kRoot);
  for (std::uint32_t e = first_edge_[kRoot]; e < first_edge_[kRoot + 1]; ++e) {
    root_next_[edge_byte_[e]] = edge_node_[e];
  }
}

std::uint32_t MultiMatch::child(std::uint32_t node, unsigned char byte) const {
  const std::uint32_t begin = first_edge_[node];
  const std::uint32_t end = first_edge_[node + 1];
  if (end - begin <= kLinearEdges) {
    for (std::uint32_t e = begin; e < end; ++e) {
      if (edge_byte_[e] == byte) return edge_node_[e];
    }
    return kNone;
  }
  const auto first = edge_byte_.begin() + begin;
  const auto last = edge_byte_.begin() + end;
  const auto at = std::lower_bound(first, last, byte);
  if (at == last || *at != byte) return kNone;
  return edge_node_[static_cast<std::size_t>(at - edge_byte_.begin())];
}

std::uint32_t MultiMatch::step(std::uint32_t node, unsigned char byte) const {
  while (node != kRoot) {
    const std::uint32_t next = child(node, byte);
    if (next != kNone) return next;
    node = failure_[node];
  }
  return root_next_[byte];
}

// Breadth first, so that every node's failure target is linked before the node itself.
void MultiMatch::link_failures() {
  const std::size_t nodes = pattern_.size();
  failure_.assign(nodes, kRoot);
  output_.assign(nodes, kNone);
  std::deque<std::uint32_t> queue{kRoot};
  while (!queue.empty()) {
    const std::uint32_t node = queue.front();
    queue.pop_front();
    for (std::uint32_t e = first_edge_[node]; e < first_edge_[node + 1]; ++e) {
      const std::uint32_t next = edge_node_[e];
      const std::uint32_t target = node == kRoot ? kRoot : step(failure_[node], edge_byte_[e]);
      failure_[next] = target;
      output_[next] = pattern_[target] != kNone ? target : output_[target];
      queue.push_back(next);
    }
  }
}

const std::vector<std::uint32_t>& MultiMatch::find_all(std::string_view text) {
  found_.clear();
  if (++call_ == 0) {  // after 2^32 calls the marks start again
    std::ranges::fill(seen_, 0u);
    call_ = 1;
  }
  std::uint32_t node = kRoot;
  for (char c : text) {
    node = step(node, static_cast<unsigned char>(c));
    // A reported node's whole output chain was reported with it, so the walk stops there.
    for (std::uint32_t hit = pattern_[node] != kNone ? node : output_[node]; hit != kNone;
         hit = output_[hit]) {
      const std::uint32_t index = pattern_[hit];
      if (seen_[index] == call_) break;
      seen_[index] = call_;
      found_.push_back(index);
    }
  }
  return found_;
}

}  // namespace hx::core
