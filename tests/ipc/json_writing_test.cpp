// Reply and file writers, and the strict reader.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>

#include "core/state/app_settings.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "ipc/json_string.h"

namespace {

// Each pair ties an enumerator to its JSON text, which is used for both writing and reading.
HX_ENUM(Level, (Low, "low"), (Medium, "medium"), (High, "high"), (Critical, "critical"));

struct Finding {
  std::string id;
  Level severity = Level::Low;
  std::optional<std::string> file_hash;
  float score = 0;
  std::vector<std::uint32_t> ports;
};
// The order given here is the order in which the keys are written.
HX_RECORD(Finding, id, severity, file_hash, score, ports);

// A record whose host name is left out, not written as null, while it has none.
struct Endpoint {
  std::string address;
  hx::ipc::Omissible<std::string> host;
  std::uint16_t port = 0;
};
HX_RECORD(Endpoint, address, host, port);

using hx::ipc::Json;

TEST(RecordWriting, KeepsDeclaredOrderWritesAbsentAsNullAndEnumsByName) {
  // The score must be written with the digits a float needs. Widened to double, the same value
  // would print as 33.33333587..., which the expected text rules out.
  Finding f{"z-1", Level::Critical, std::nullopt, 33.333336f, {443, 80}};
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(f)),
            R"({"id":"z-1","severity":"critical","file_hash":null,"score":33.333336,)"
            R"("ports":[443,80]})");
  f.file_hash = "ab";
  // JSON has no form for NaN, so it is written as null instead of making the whole record fail.
  f.score = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(f)),
            R"({"id":"z-1","severity":"critical","file_hash":"ab","score":null,"ports":[443,80]})");
}

TEST(RecordWriting, ReadsBackWhatItWrites) {
  Finding f{"x", Level::Medium, "h", 0.1f, {}};
  auto back = hx::ipc::decode<Finding>(hx::ipc::encode(f));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->id, "x");
  EXPECT_EQ(back->severity, Level::Medium);
  EXPECT_EQ(back->file_hash, "h");
  // Exact equality is right here: the shortened number still converts back to the very same float.
  EXPECT_EQ(back->score, 0.1f);
  // An optional field may be left out of an object.
  auto partial =
      hx::ipc::decode<Finding>(Json::parse(R"({"id":"y","severity":"low","score":1,"ports":[]})"));
  // The text also gives `score` as the integer 1, which a float field accepts.
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_FALSE(partial->file_hash.has_value());
  // A list kept as a deque is written and read as any other list.
  const std::deque<std::uint32_t> ports{443, 80};
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(ports)), "[443,80]");
  EXPECT_EQ(hx::ipc::decode<std::deque<std::uint32_t>>(hx::ipc::encode(ports)), ports);
}

// Unlike the optional `file_hash` above, which is written as null, an empty `host` drops its key
// altogether. Reading is more lenient and takes a missing key and an explicit null alike as no
// value.
TEST(RecordWriting, LeavesAnOmissibleMemberOutWhileItHasNoValue) {
  Endpoint e{"192.0.2.7", {}, 443};
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(e)), R"({"address":"192.0.2.7","port":443})");
  e.host = "host.example";
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(e)),
            R"({"address":"192.0.2.7","host":"host.example","port":443})");
  for (const char* text :
       {R"({"address":"a","port":1})", R"({"address":"a","host":null,"port":1})"}) {
    SCOPED_TRACE(text);
    auto read = hx::ipc::decode<Endpoint>(Json::parse(text));
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->host);
  }
  auto named = hx::ipc::decode<Endpoint>(Json::parse(R"({"address":"a","host":"h","port":1})"));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->host, "h");
  // Only absence and null count as no value; a host of the wrong type still fails the whole
  // record.
  EXPECT_FALSE(hx::ipc::decode<Endpoint>(Json::parse(R"({"address":"a","host":5,"port":1})")));
}

// Whole numbers keep their ".0", so 1.0 stays a floating point number for whoever reads the text.
// The last case is the largest finite float; infinity, beyond it, becomes null as NaN does.
TEST(FloatWriting, UsesTheShortestRoundTripForm) {
  struct {
    float value;
    const char* text;
  } cases[] = {{33.333336f, "33.333336"}, {0.1f, "0.1"},    {1.0f, "1.0"},
               {-2.5f, "-2.5"},           {1e-7f, "1e-07"}, {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& c : cases) EXPECT_EQ(hx::ipc::json_float(c.value).dump(), c.text) << c.text;
  EXPECT_TRUE(hx::ipc::json_float(std::numeric_limits<float>::infinity()).is_null());
}

TEST(TextWriting, CompactAndPrettyForms) {
  hx::core::AppSettings settings;
  // Default settings are compared as one whole text, so a changed default, a renamed key or a new
  // order of members fails here.
  EXPECT_EQ(hx::ipc::to_compact(hx::ipc::encode(settings)),
            R"({"theme":"dark","auto_start":false,"real_time_protection":true,"auto_update":true,)"
            R"("notifications_enabled":true,"scan_on_startup":false,"modules_enabled":{"scanner":)"
            R"(true,"firewall":true,"encryption":true,"vulnerability":true,"network":true,"vpn":)"
            R"(true,"agent":true}})");
  // The keys are not in alphabetical order, so the expected text also shows that an object keeps
  // the order of insertion. The empty array stays on one line as `[]`.
  Json file = Json::object();
  file["version"] = "1.0";
  file["count"] = 2;
  file["rules"] = Json::array({Json{{"name", "a"}}, Json::array()});
  EXPECT_EQ(hx::ipc::to_pretty(file),
            "{\n"
            "  \"version\": \"1.0\",\n"
            "  \"count\": 2,\n"
            "  \"rules\": [\n"
            "    {\n"
            "      \"name\": \"a\"\n"
            "    },\n"
            "    []\n"
            "  ]\n"
            "}");
}

TEST(TextWriting, ReplacesInvalidUtf8InsteadOfFailing) {
  // The byte FF cannot occur in UTF-8. The writer puts U+FFFD in its place, the three bytes EF BF
  // BD, whereas the strict reader refuses such a byte.
  Json value = std::string("bad \xff byte");
  EXPECT_EQ(hx::ipc::to_compact(value), "\"bad \xef\xbf\xbd byte\"");
}

// Strings written straight into a buffer are those the value tree writes, whatever their bytes.
TEST(TextWriting, AStringAppendedIsTheValueTreesString) {
  // The text starts with a NUL byte, so the string built from it below needs an explicit length;
  // `sizeof` less one leaves out the terminator.
  const char kControls[] = "\0\x01\b\t\n\v\f\r\x1b\x1f \x7f";
  const std::string cases[] = {
      "",
      "plain / text",
      "\"quoted\" back\\slash",
      std::string(kControls, sizeof kControls - 1),
      "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x9B\xA1 \xF4\x8F\xBF\xBF \xEF\xBF\xBF",
      // Ill-formed: a lone continuation, C0/C1 and F5 leads, overlong forms, a surrogate, beyond
      // U+10FFFF, and sequences cut short in the middle and at the end.
      "a\x80b",
      "\xC0\xAF",
      "\xC1\xBF",
      "\xF5\x80\x80\x80",
      "\xE0\x9F\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xE2\x80x\"",
      "ok \xF0\x9F\x9B",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    // The buffer starts with text of its own to show that the function appends and leaves what is
    // already there alone.
    std::string out = "prefix";
    hx::ipc::append_json_string(out, text);
    EXPECT_EQ(out, "prefix" + hx::ipc::to_compact(hx::ipc::Json(text)));
  }
}

TEST(StrictReading, RefusesTrailingTextAndBrokenInput) {
  struct {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a": 1})", true}, {R"({"a": 1} x)", false}, {R"({"a": 1}{})", false}, {"[1, 2,]", false},
      {"", false},           {"\"\xff\"", false},      {"  [ ]  ", true}};
  for (const auto& c : cases) {
    auto parsed = hx::ipc::parse_strict(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!parsed) {
      // The parser library opens its exception texts with "[json.exception"; that tag must not
      // reach the caller.
      EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos) << parsed.error();
    }
  }
}

TEST(StrictReading, TakesNestingUpToTheLimitAndRefusesDeeper) {
  // Wraps the number 1 in `depth` levels: depth 2 gives `[[1]]`, or `{"a":{"a":1}}` with the
  // object pieces.
  auto nested = [](std::size_t depth, const char* open, const char* close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::size_t limit = hx::ipc::kMaxJsonDepth;
  auto deepest = hx::ipc::parse_strict(nested(limit, "[", "]"));
  ASSERT_TRUE(deepest) << deepest.error();
  // What was taken can be copied, written and searched without running out of stack.
  const hx::ipc::Json copy = *deepest;
  EXPECT_EQ(hx::ipc::to_compact(copy), nested(limit, "[", "]"));
  EXPECT_EQ(hx::ipc::first_duplicate_key_deep(copy), nullptr);

  // One level too many is refused for arrays and objects alike. The last text is never closed, yet
  // it gets the nesting error and not one about the end of input, so depth has to be checked while
  // reading.
  for (const auto& text : {nested(limit + 1, "[", "]"), nested(limit + 1, "{\"a\":", "}"),
                           nested(100000, "[", "]"), std::string(8388607, '[')}) {
    auto refused = hx::ipc::parse_strict(text);
    ASSERT_FALSE(refused) << text.size();
    // The number is spelled out here while the rest of the test uses `kMaxJsonDepth`, so a change
    // of the limit must be made here too.
    EXPECT_EQ(refused.error(), "nesting deeper than 512 levels");
  }
}

TEST(StrictReading, KeepsRepeatedKeysVisible) {
  auto parsed = hx::ipc::parse_strict(R"({"a": 1, "b": {"c": 1, "c": 2}, "a": 3})");
  ASSERT_TRUE(parsed);
  ASSERT_NE(hx::ipc::first_duplicate_key(*parsed), nullptr);
  EXPECT_EQ(*hx::ipc::first_duplicate_key(*parsed), "a");
  EXPECT_EQ((*parsed)["a"], 1) << "lookups find the first";
  auto inner = hx::ipc::parse_strict(R"({"x": [{"c": 1, "c": 2}]})");
  ASSERT_TRUE(inner);
  // The plain search looks only at the keys of the outermost object, where "x" occurs once; the
  // deep one goes through the array and finds the repeated "c".
  EXPECT_EQ(hx::ipc::first_duplicate_key(*inner), nullptr);
  ASSERT_NE(hx::ipc::first_duplicate_key_deep(*inner), nullptr);
  // `Json` as a target accepts any kind of value, but decoding still refuses repeated keys at any
  // depth.
  auto as_value = hx::ipc::decode<Json>(*inner);
  ASSERT_FALSE(as_value);
  EXPECT_EQ(as_value.error(), "duplicate field `c`");
}

// Scalars are described with their value, arrays and objects only by kind. 7.0 remains a floating
// point number, and a string is shown quoted with its escapes.
TEST(ReceivedValues, AreDescribedForFailureTexts) {
  struct {
    const char* json;
    const char* description;
  } cases[] = {{"null", "null"},
               {"true", "boolean `true`"},
               {"7", "integer `7`"},
               {"-7", "integer `-7`"},
               {"7.5", "floating point `7.5`"},
               {"7.0", "floating point `7.0`"},
               {"\"a\\\"b\"", "string \"a\\\"b\""},
               {"[1]", "sequence"},
               {"{}", "map"}};
  for (const auto& c : cases)
    EXPECT_EQ(hx::ipc::describe_received(Json::parse(c.json)), c.description) << c.json;
}

}  // namespace
