#pragma once
// Values found by id and kept newest up to a cap: a store whose callers add without end (each
// install, each report) keeps the ones put most recently, the oldest giving way.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace hx::core {

template <class V>
struct NewestById {
  std::map<std::string, V, std::less<>> values;
  std::deque<std::string> order;  // the ids of `values`, oldest first

  // Puts `value` under `id`, replacing one of the same id in its place; then drops the oldest
  // beyond `capacity`.
  void put(const std::string& id, V value, std::size_t capacity) {
    if (values.insert_or_assign(id, std::move(value)).second) order.push_back(id);
    while (order.size() > capacity) {
      values.erase(order.front());
      order.pop_front();
    }
  }

  // False when there was no value of `id`.
  bool erase(std::string_view id) {
    auto found = values.find(id);
    if (found == values.end()) return false;
    values.erase(found);
    std::erase(order, id);
    return true;
  }
};

}  // namespace hx::core
