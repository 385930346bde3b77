/*
 * Checks which pattern indexes MultiMatch reports for a text, first on fixed cases and then
 * against a plain search. The random test builds small pattern sets and compares each answer with
 * nested_loop, and the last test gives one prefix 255 different next bytes. Results are sorted
 * before each comparison, so the order in which find_all reports them is left open.
 */
#include "core/text/multi_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace hx::core {
namespace {

std::vector<std::uint32_t> sorted_matches(MultiMatch& match, std::string_view text) {
  std::vector<std::uint32_t> found = match.find_all(text);
  std::ranges::sort(found);
  return found;
}

// Slow model of the same rules: an empty pattern never counts, and of equal patterns only the
// first index does. Patterns "a", "", "a" on the text "ba" give just 0.
std::vector<std::uint32_t> nested_loop(const std::vector<std::string>& patterns,
                                       std::string_view text) {
  std::vector<std::uint32_t> found;
  for (std::uint32_t i = 0; i < patterns.size(); ++i) {
    const bool earlier_twin =
        std::find(patterns.begin(), patterns.begin() + i, patterns[i]) != patterns.begin() + i;
    if (!patterns[i].empty() && !earlier_twin && text.find(patterns[i]) != std::string_view::npos)
      found.push_back(i);
  }
  return found;
}

TEST(MultiMatch, ReportsEachContainedPatternOnceWhateverItsPlace) {
  MultiMatch match({"he", "she", "his", "hers", "", "he", "s", "x\xE2\x80\x94y"});
  struct Case {
    std::string text;
    std::vector<std::uint32_t> found;
  } cases[] = {
      {"", {}},
      {"ushers", {0, 1, 3, 6}},  // overlapping, one inside another
      {"hehehe", {0}},           // repeated: once; the later twin at 5 never
      {"hi", {}},                // a prefix of a pattern is not a match
      {"ahishers", {0, 1, 2, 3, 6}},
      {"x\xE2\x80\x94y\xFF", {7}},  // any bytes
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_matches(match, c.text), c.found) << c.text;
}

TEST(MultiMatch, AgreesWithANestedLoopOnGeneratedTexts) {
  // The fixed seed draws the same words on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Only three letters and short lengths, zero included, make matches, twins and empty patterns
  // frequent.
  const auto word = [&](std::size_t max_length) {
    std::string text(random() % (max_length + 1), 'a');
    for (char& c : text) c = static_cast<char>('a' + random() % 3);
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 1 + round % 20; ++i) patterns.push_back(word(5));
    MultiMatch match(patterns);
    for (int line = 0; line < 20; ++line) {
      const std::string text = word(30);
      ASSERT_EQ(sorted_matches(match, text), nested_loop(patterns, text)) << text;
    }
  }
}

TEST(MultiMatch, NodesWithManyChildrenFindEveryByte) {
  std::vector<std::string> patterns;
  // The byte c sits at index c - 1. Zero is left out, so the indexes run from 0 to 254.
  for (int c = 1; c < 256; ++c) patterns.push_back(std::string("k") + static_cast<char>(c));
  MultiMatch match(patterns);
  for (int c = 1; c < 256; ++c) {
    const std::string text = std::string("zk") + static_cast<char>(c) + "k";
    EXPECT_EQ(sorted_matches(match, text), std::vector<std::uint32_t>{std::uint32_t(c - 1)});
  }
}

}  // namespace
}  // namespace hx::core
