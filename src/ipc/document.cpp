#include "ipc/document.h"

#include <cctype>
#include <iterator>

#include <fmt/format.h>

namespace hx::ipc {
namespace {

// A pointer into the text that tells `reached` how far the reader has read: the reader keeps its
// own copy of the iterator, so the copies share where they report.
class ReadingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  ReadingIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}

  reference operator*() const { return *at_; }
  ReadingIterator& operator++() {
    *reached_ = ++at_;
    return *this;
  }
  ReadingIterator operator++(int) {
    ReadingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const ReadingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** reached_;
};

// Builds the span tree from the reader's events. Every event comes right after the reader took
// the value's last character, except that a number is known only once the character after it
// has been taken.
class SpanBuilder {
 public:
  SpanBuilder(JsonSpan& root, std::string_view text, const char* const& reached)
      : root_(root), text_(text), reached_(reached) {}

  bool null() { return leaf(read()); }
  bool boolean(bool) { return leaf(read()); }
  bool number_integer(Json::number_integer_t) { return leaf(number_end()); }
  bool number_unsigned(Json::number_unsigned_t) { return leaf(number_end()); }
  bool number_float(Json::number_float_t, const std::string&) { return leaf(number_end()); }
  bool string(std::string&) { return leaf(read()); }
  bool binary(Json::binary_t&) { return leaf(read()); }
  bool start_object(std::size_t) { return open(); }
  bool key(std::string&) {
    key_end_ = read();
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  std::size_t read() const { return static_cast<std::size_t>(reached_ - text_.data()); }
  std::size_t number_end() const {
    const std::size_t at = read();
    const bool took_next = at > 0 && !std::isdigit(static_cast<unsigned char>(text_[at - 1]));
    return took_next ? at - 1 : at;
  }
  // Only the innermost open container grows, so the pointers on the stack stay valid.
  JsonSpan& add(std::size_t end) {
    if (open_.empty()) {
      root_.end = end;
      return root_;
    }
    auto& items = open_.back()->items;
    items.push_back(JsonSpan{key_end_, end, {}});
    return items.back();
  }
  bool leaf(std::size_t end) {
    add(end);
    return true;
  }
  bool open() {
    open_.push_back(&add(read()));
    return true;
  }
  bool close() {
    open_.back()->end = read();
    open_.pop_back();
    return true;
  }

  JsonSpan& root_;
  std::string_view text_;
  const char* const& reached_;
  std::vector<JsonSpan*> open_;
  std::size_t key_end_ = 0;
};

}  // namespace

JsonSpan json_spans(std::string_view text) {
  JsonSpan root;
  const char* reached = text.data();
  SpanBuilder builder(root, text, reached);
  try {
    Json::sax_parse(ReadingIterator(text.data(), &reached),
                    ReadingIterator(text.data() + text.size(), &reached), &builder,
                    Json::input_format_t::json, true);
  } catch (const std::exception&) {
    // Only texts the strict reader accepted come here; a span left out reads as position 0.
  }
  return root;
}

std::string at_position(std::string_view message, std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  const std::size_t last = end == 0 ? 0 : end - 1;
  for (std::size_t i = 0; i < last; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = end == 0 ? 0 : end - line_start;
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace hx::ipc
