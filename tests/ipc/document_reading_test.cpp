// Reading a whole JSON text into a record: the strict reader's refusals, and the record's with
// the line and column where the fault lies.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ipc/document.h"

namespace hx::test {
namespace {

// `note` may be null or left out, but `name` and `on` must be present: the `= false` initializer
// does not serve as a default when the key is missing.
struct Entry {
  std::string name;
  bool on = false;
  std::optional<std::string> note;
};
HX_RECORD(Entry, name, on, note);

struct Book {
  std::string title;
  std::vector<Entry> entries;
};
HX_RECORD(Book, title, entries);

// Success becomes the word "read", so a text that is accepted by mistake shows up as a plain
// mismatch against the expected failure.
std::string read_failure(const std::string& text) {
  auto book = ipc::read_document<Book>(text);
  return book ? "read" : book.error();
}

// Keys the record does not know, here "extra" and "x", are skipped at both levels.
TEST(DocumentReading, ReadsARecordInAnyKeyOrderAndLayout) {
  auto book = ipc::read_document<Book>(
      "\n  {\"entries\": [{\"on\": true, \"name\": \"a\", \"extra\": 1},\n"
      "   {\"name\": \"b\", \"on\": false, \"note\": null}], \"title\": \"t\", \"x\": {}}  \n");
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(book->title, "t");
  ASSERT_EQ(book->entries.size(), 2u);
  EXPECT_EQ(book->entries[0].name, "a");
  EXPECT_TRUE(book->entries[0].on);
  EXPECT_EQ(book->entries[1].note, std::nullopt);
}

// The column is that of the last byte read when the fault is known. A missing field shows at the
// closing brace (column 15 of `{"entries": []}`), a duplicate at the end of the repeated key, and
// a wrong type at the end of the value: 12345 fills columns 11 to 15, so 15 is reported.
TEST(DocumentReading, NamesTheFieldLineAndColumnOfEachFault) {
  const struct {
    std::string text;
    std::string failure;
  } cases[] = {
      {"{\"entries\": []}", "missing field `title` at line 1 column 15"},
      {"{\n  \"title\": \"t\",\n  \"entries\": [\n    {\"name\": \"a\"}\n  ]\n}",
       "missing field `on` at line 4 column 17"},
      {"{\"title\": \"t\",\n\"title\": \"u\", \"entries\": []}",
       "duplicate field `title` at line 2 column 7"},
      {"{\"title\": \"t\", \"entries\": [{\"name\": \"a\", \"on\": true, \"on\": false}]}",
       "duplicate field `on` at line 1 column 57"},
      {"{\"title\": 5, \"entries\": []}",
       "invalid type: integer `5`, expected a string at line 1 column 11"},
      {"{\"title\": 12345,\n \"entries\": []}",
       "invalid type: integer `12345`, expected a string at line 1 column 15"},
      {"{\"title\": \"t\", \"entries\": [{\"name\": \"a\", \"on\": \"yes\"}]}",
       "invalid type: string \"yes\", expected a boolean at line 1 column 52"},
      {"{\"title\": \"t\", \"entries\": {}}",
       "invalid type: map, expected a sequence at line 1 column 28"},
      {"[\"t\"]", "invalid length 1, expected struct Book with 2 elements at line 1 column 5"},
      {"\"book\"", "invalid type: string \"book\", expected struct Book at line 1 column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_failure(c.text), c.failure) << c.text;
}

TEST(DocumentReading, RefusesWhatTheStrictReaderRefuses) {
  EXPECT_EQ(read_failure("{\"title\": \"t\", \"entries\": []} x"),
            "parse error at line 1, column 31: syntax error while parsing value - invalid "
            "literal; last read: '\"entries\": []} x'; expected end of input");
  EXPECT_EQ(read_failure(""),
            "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
            "of input; expected '[', '{', or a literal");
  // The first 35 characters end just after the position, so the test fixes where the bad byte lies
  // (column 12) but not the rest of the wording.
  EXPECT_EQ(read_failure("{\"title\": \"\xFF\"}").substr(0, 35),
            "parse error at line 1, column 12: s");
}

TEST(DocumentReading, CountsLinesAndColumnsInBytes) {
  EXPECT_EQ(ipc::at_position("m", "ab\ncd", 5), "m at line 2 column 2");
  EXPECT_EQ(ipc::at_position("m", "ab\ncd", 3), "m at line 1 column 3");
  EXPECT_EQ(ipc::at_position("m", "ab\ncd", 4), "m at line 2 column 1");
  EXPECT_EQ(ipc::at_position("m", "", 0), "m at line 1 column 0");
  EXPECT_EQ(ipc::at_position("m", "ab", 99), "m at line 1 column 2");
}

}  // namespace
}  // namespace hx::test
