// Argument failures as a page receives them, through the real dispatcher.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/state/app_settings.h"
#include "ipc/registry.h"
#include "support/dispatch_harness.h"

namespace {

using hx::ipc::Json;
using hx::ipc::Mode;
using hx::ipc::Outcome;
using hx::ipc::TextMap;

// An enumeration as the pages send it, read the way every enumeration is.
HX_ENUM(Role, (Admin, "Admin"), (Manager, "Manager"), (Analyst, "Analyst"), (Auditor, "Auditor"),
        (ReadOnly, "ReadOnly"));
using Result = std::expected<Json, std::string>;

// Each test command echoes what its body received, so a success shows the decoded value.
hx::ipc::Registry& test_registry() {
  // The function-local static is built once, on first use, by a lambda called on the spot, and
  // every case of the table shares it. Its bodies keep no state between calls, so the cases can
  // run in any order or alone; a command added here should keep to that.
  static hx::ipc::Registry registry = [] {
    hx::ipc::Registry r;
    // An optional argument folds null and an absent key into the same empty value, so both cases
    // answer "none". A value that is present is still read strictly: 5.0 and 1e2 are floating
    // point and refused, although both are whole numbers. The largest u64, 18446744073709551615,
    // must come back digit for digit, which it would not if it passed through a double.
    r.add("get_recent_activity", Mode::Sync, {"limit"}, [](std::optional<std::uint64_t> limit) {
      return Result(limit ? Json(*limit) : Json("none"));
    });
    // The signed counterpart: -1, refused as a u64 above, is an ordinary value here. The table
    // steps over each end of the range by one, so 2147483647 passes and 2147483648 fails, and
    // likewise -2147483648 and -2147483649.
    r.add("db_get_recent_scans", Mode::Sync, {"limit"}, [](std::optional<std::int32_t> limit) {
      return Result(limit ? Json(*limit) : Json("none"));
    });
    // Without the optional, null and absence are two different failures: null is a value of the
    // wrong type, while an absent key is reported as a missing required key.
    r.add("get_process_chain", Mode::Sync, {"pid"},
          [](std::uint32_t pid) { return Result(Json(pid)); });
    // The one asynchronous command of this registry, so its two cases show that the same reading
    // and the same failure text apply on that path. The text "true" is not turned into a boolean.
    r.add("toggle_firewall", Mode::Async, {"enabled"},
          [](bool enabled) { return Result(Json(enabled)); });
    // The role goes back out through encode, so the reply shows which enumerator was read, not the
    // form it came in. Both "ReadOnly" and {"ReadOnly": null} therefore answer "ReadOnly". The
    // object form needs exactly one key, a known name, and null as its value; the table breaks
    // each of these rules in turn.
    r.add("create_user", Mode::Sync, {"username", "role"}, [](std::string name, Role role) {
      return Result(Json::array({name, hx::ipc::encode(role)}));
    });
    // This body returns the record itself instead of Json, so the case also covers how a returned
    // record is written. An array fills fields by position: the seven flags true, false, true,
    // true, true, false, true come back as an object with scanner true, firewall false and so on
    // to vpn false and agent true. The member named extra is dropped without a failure.
    r.add("update_settings", Mode::Sync, {"settings"}, [](hx::core::AppSettings s) {
      return std::expected<hx::core::AppSettings, std::string>(s);
    });
    // An empty list is a valid value and answers []. One element of the wrong type refuses the
    // whole list, so the body never sees a part of it.
    r.add("quarantine_threats", Mode::Sync, {"threatIds"},
          [](std::vector<std::string> ids) { return Result(Json(ids)); });
    // The first parameter is unnamed and unused, but it is still decoded, so each case has to send
    // a userId. A Json parameter takes whatever value is sent, null included, yet the key itself
    // must be there.
    r.add("log_audit_event", Mode::Sync, {"userId", "details"},
          [](std::string, Json details) { return Result(details); });
    r.add("record_consent", Mode::Sync, {"expiresAt"},
          [](std::optional<hx::platform::SystemTime> at) {
            // The time is written back in UTC, so the case shows that the offset was applied and
            // not just dropped: 03:04:05+01:00 answers 02:04:05Z.
            return Result(at ? hx::ipc::encode(*at) : Json("none"));
          });
    // Keys are free but values must be text, so {"a": 1} fails on the value. An empty array is a
    // sequence and is not taken for an empty map.
    r.add("log_security_event", Mode::Sync, {"metadata"},
          [](TextMap m) { return Result(hx::ipc::encode(m)); });
    // A required argument whose name is empty fails even when the page sends a member with the
    // empty key, so the table expects a failure here and never the reply "ran".
    r.add("nameless", Mode::Sync, {""}, [](std::string) { return Result(Json("ran")); });
    // The optional form of the nameless argument reads as empty instead of failing, so the body
    // runs and answers false.
    r.add("nameless_optional", Mode::Sync, {""},
          [](std::optional<std::string> v) { return Result(Json(v.has_value())); });
    // Both arguments are wrong in the case that uses this command, and only `first` is reported:
    // arguments are read in the declared order and reading stops at the first failure.
    r.add("two_args", Mode::Sync, {"first", "second"},
          [](std::uint32_t, bool) { return Result(Json("ran")); });
    return r;
  }();
  return registry;
}

struct Case {
  const char* label;
  const char* command;
  const char* args;      // JSON text of the arguments object
  const char* expected;  // the failure text, or the JSON text of the success value
  // Decides how `expected` is used: parsed as JSON and compared with the value when true, compared
  // as plain text with the failure when false.
  bool succeeds;
};

// The fixture holds nothing of its own; it only carries the row that GetParam returns.
class ArgumentReading : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentReading, GivesTheExactReply) {
  const Case& c = GetParam();
  hx::test::DispatchHarness harness(test_registry());
  // The arguments are kept as JSON text because some cases depend on how they are spelled: 5.0
  // against 5, 1e2, or the key pid given twice.
  auto args = hx::ipc::parse_strict(c.args);
  // A row whose text the parser refuses stops here with the parser's message, before args is
  // dereferenced.
  ASSERT_TRUE(args) << args.error();
  hx::ipc::Reply reply = harness.call(c.command, *args);
  if (c.succeeds) {
    // Has to stop the case, since the value is only worth comparing after a success; the failure
    // text is printed to show what went wrong instead.
    ASSERT_EQ(reply.outcome, Outcome::Success) << hx::test::failure_text(reply);
    // The expected text is parsed and dumped again, so spaces and line breaks in the table do not
    // matter. Comparing dumps and not values also keeps number kinds apart: an answer of 5.0 would
    // not match 5.
    EXPECT_EQ(reply.value.dump(), Json::parse(c.expected).dump());
  } else {
    // The whole text is compared, so a change to the wording, the quoting or the order of the
    // variant names breaks the case.
    EXPECT_EQ(hx::test::failure_text(reply), c.expected);
  }
}

// Each failure names the argument and the command first and the cause after the colon. For
// records, the rows fix which cause wins. With only scan_on_startup and theme given, the first
// absent field in declared order, auto_start, is named. With {"theme": 5} the wrong type is
// reported before the other fields are missed. Arrays must have the exact length: two elements are
// too few and eight too many for the seven of AppSettings, and a nested array of six fails against
// ModulesEnabled.
const Case kCases[] = {
    {"usize_float", "get_recent_activity", R"({"limit": 5.0})",
     "invalid args `limit` for command `get_recent_activity`: invalid type: floating point `5.0`, "
     "expected u64",
     false},
    {"usize_negative", "get_recent_activity", R"({"limit": -1})",
     "invalid args `limit` for command `get_recent_activity`: invalid value: integer `-1`, "
     "expected u64",
     false},
    {"usize_exponent", "get_recent_activity", R"({"limit": 1e2})",
     "invalid args `limit` for command `get_recent_activity`: invalid type: floating point "
     "`100.0`, expected u64",
     false},
    {"usize_null", "get_recent_activity", R"({"limit": null})", R"("none")", true},
    {"usize_absent", "get_recent_activity", R"({})", R"("none")", true},
    {"usize_max", "get_recent_activity", R"({"limit": 18446744073709551615})",
     "18446744073709551615", true},
    {"i32_negative_one", "db_get_recent_scans", R"({"limit": -1})", "-1", true},
    {"i32_max", "db_get_recent_scans", R"({"limit": 2147483647})", "2147483647", true},
    {"i32_min", "db_get_recent_scans", R"({"limit": -2147483648})", "-2147483648", true},
    {"i32_over", "db_get_recent_scans", R"({"limit": 2147483648})",
     "invalid args `limit` for command `db_get_recent_scans`: invalid value: integer "
     "`2147483648`, expected i32",
     false},
    {"i32_under", "db_get_recent_scans", R"({"limit": -2147483649})",
     "invalid args `limit` for command `db_get_recent_scans`: invalid value: integer "
     "`-2147483649`, expected i32",
     false},
    {"u32_max", "get_process_chain", R"({"pid": 4294967295})", "4294967295", true},
    {"u32_over", "get_process_chain", R"({"pid": 4294967296})",
     "invalid args `pid` for command `get_process_chain`: invalid value: integer `4294967296`, "
     "expected u32",
     false},
    {"u32_negative", "get_process_chain", R"({"pid": -5})",
     "invalid args `pid` for command `get_process_chain`: invalid value: integer `-5`, expected "
     "u32",
     false},
    {"u32_null", "get_process_chain", R"({"pid": null})",
     "invalid args `pid` for command `get_process_chain`: invalid type: null, expected u32", false},
    {"u32_absent", "get_process_chain", R"({})",
     "invalid args `pid` for command `get_process_chain`: command get_process_chain missing "
     "required key pid",
     false},
    {"bool_from_string", "toggle_firewall", R"({"enabled": "true"})",
     "invalid args `enabled` for command `toggle_firewall`: invalid type: string \"true\", "
     "expected a boolean",
     false},
    {"bool_true", "toggle_firewall", R"({"enabled": true})", "true", true},
    {"variant_wrong_case", "create_user", R"({"username": "u", "role": "admin"})",
     "invalid args `role` for command `create_user`: unknown variant `admin`, expected one of "
     "`Admin`, `Manager`, `Analyst`, `Auditor`, `ReadOnly`",
     false},
    {"variant_exact", "create_user", R"({"username": "u", "role": "Admin"})", R"(["u","Admin"])",
     true},
    {"variant_object_null", "create_user", R"({"username": "u", "role": {"ReadOnly": null}})",
     R"(["u","ReadOnly"])", true},
    {"variant_object_value", "create_user", R"({"username": "u", "role": {"Admin": 1}})",
     "invalid args `role` for command `create_user`: invalid type: integer `1`, expected unit",
     false},
    {"variant_object_two_keys", "create_user",
     R"({"username": "u", "role": {"Admin": null, "Manager": null}})",
     "invalid args `role` for command `create_user`: invalid value: map, expected map with a "
     "single key",
     false},
    {"variant_object_empty", "create_user", R"({"username": "u", "role": {}})",
     "invalid args `role` for command `create_user`: invalid value: map, expected map with a "
     "single key",
     false},
    {"variant_object_unknown", "create_user", R"({"username": "u", "role": {"Root": null}})",
     "invalid args `role` for command `create_user`: unknown variant `Root`, expected one of "
     "`Admin`, `Manager`, `Analyst`, `Auditor`, `ReadOnly`",
     false},
    {"variant_number", "create_user", R"({"username": "u", "role": 3})",
     "invalid args `role` for command `create_user`: invalid type: integer `3`, expected string "
     "or map",
     false},
    {"record_extra_member", "update_settings",
     R"({"settings": {"theme": "light", "auto_start": true, "real_time_protection": false,
        "auto_update": true, "notifications_enabled": false, "scan_on_startup": true,
        "modules_enabled": [true, false, true, true, true, false, true], "extra": 1}})",
     R"({"theme":"light","auto_start":true,"real_time_protection":false,"auto_update":true,
        "notifications_enabled":false,"scan_on_startup":true,"modules_enabled":{"scanner":true,
        "firewall":false,"encryption":true,"vulnerability":true,"network":true,"vpn":false,
        "agent":true}})",
     true},
    {"record_missing_field", "update_settings",
     R"({"settings": {"theme": "light", "auto_start": true, "real_time_protection": false,
        "auto_update": true, "notifications_enabled": false, "scan_on_startup": true}})",
     "invalid args `settings` for command `update_settings`: missing field `modules_enabled`",
     false},
    {"record_first_missing_in_declared_order", "update_settings",
     R"({"settings": {"scan_on_startup": true, "theme": "x"}})",
     "invalid args `settings` for command `update_settings`: missing field `auto_start`", false},
    {"record_duplicate_field", "update_settings",
     R"({"settings": {"theme": "light", "theme": "dark"}})",
     "invalid args `settings` for command `update_settings`: duplicate field `theme`", false},
    {"record_field_type_before_missing", "update_settings", R"({"settings": {"theme": 5}})",
     "invalid args `settings` for command `update_settings`: invalid type: integer `5`, expected "
     "a string",
     false},
    {"nested_short_array", "update_settings",
     R"({"settings": ["dark", false, true, true, true, false,
        [true, true, true, true, true, true]]})",
     "invalid args `settings` for command `update_settings`: invalid length 6, expected struct "
     "ModulesEnabled with 7 elements",
     false},
    {"record_short_array", "update_settings", R"({"settings": ["dark", false]})",
     "invalid args `settings` for command `update_settings`: invalid length 2, expected struct "
     "AppSettings with 7 elements",
     false},
    {"record_long_array", "update_settings",
     R"({"settings": ["dark", false, true, true, true, false,
        [true, true, true, true, true, true, true], "surplus"]})",
     "invalid args `settings` for command `update_settings`: invalid length 8, expected fewer "
     "elements in array",
     false},
    {"record_wrong_kind", "update_settings", R"({"settings": "dark"})",
     "invalid args `settings` for command `update_settings`: invalid type: string \"dark\", "
     "expected struct AppSettings",
     false},
    {"text_list_empty", "quarantine_threats", R"({"threatIds": []})", "[]", true},
    {"text_list_mixed", "quarantine_threats", R"({"threatIds": ["a", 1]})",
     "invalid args `threatIds` for command `quarantine_threats`: invalid type: integer `1`, "
     "expected a string",
     false},
    {"text_list_not_array", "quarantine_threats", R"({"threatIds": "a"})",
     "invalid args `threatIds` for command `quarantine_threats`: invalid type: string \"a\", "
     "expected a sequence",
     false},
    {"json_value_null", "log_audit_event", R"({"userId": "u", "details": null})", "null", true},
    {"json_value_absent", "log_audit_event", R"({"userId": "u"})",
     "invalid args `details` for command `log_audit_event`: command log_audit_event missing "
     "required key details",
     false},
    {"datetime_with_offset", "record_consent", R"({"expiresAt": "2027-01-02T03:04:05+01:00"})",
     R"("2027-01-02T02:04:05Z")", true},
    {"datetime_date_only", "record_consent", R"({"expiresAt": "2027-01-02"})",
     "invalid args `expiresAt` for command `record_consent`: premature end of input", false},
    {"datetime_number", "record_consent", R"({"expiresAt": 5})",
     "invalid args `expiresAt` for command `record_consent`: invalid type: integer `5`, expected "
     "an RFC 3339 formatted date and time string",
     false},
    {"text_map", "log_security_event", R"({"metadata": {"a": "1", "b": "2"}})",
     R"({"a":"1","b":"2"})", true},
    {"text_map_non_text_value", "log_security_event", R"({"metadata": {"a": 1}})",
     "invalid args `metadata` for command `log_security_event`: invalid type: integer `1`, "
     "expected a string",
     false},
    {"text_map_not_object", "log_security_event", R"({"metadata": []})",
     "invalid args `metadata` for command `log_security_event`: invalid type: sequence, expected "
     "a map",
     false},
    {"empty_key_required", "nameless", R"({"": "x"})",
     "invalid args `` for command `nameless`: command nameless has an argument with no name with "
     "a non-optional value",
     false},
    {"empty_key_optional", "nameless_optional", R"({})", "false", true},
    {"first_bad_argument_only", "two_args", R"({"first": "x", "second": "y"})",
     "invalid args `first` for command `two_args`: invalid type: string \"x\", expected u32",
     false},
    {"argument_key_is_case_sensitive", "get_process_chain", R"({"Pid": 5})",
     "invalid args `pid` for command `get_process_chain`: command get_process_chain missing "
     "required key pid",
     false},
    {"argument_given_twice", "get_process_chain", R"({"pid": 5, "pid": 6})",
     "invalid args `pid` for command `get_process_chain`: duplicate field `pid`", false},
    {"unnamed_members_ignored", "get_process_chain", R"({"pid": 5, "other": [1, 2]})", "5", true},
};

// The label becomes the last part of the test's name, as in
// Table/ArgumentReading.GivesTheExactReply/u32_max. GoogleTest needs these names to be unique and
// made of letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentReading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The table sees only replies. This test counts runs as well, because a body that ran and had its
// result discarded would give the same failure text.
TEST(ArgumentReadingBody, DoesNotRunWhenAnArgumentFails) {
  // Declared before the registry because the registered body holds a reference to it.
  int runs = 0;
  hx::ipc::Registry registry;
  registry.add("count", Mode::Sync, {"a", "b"}, [&](std::string, std::string) {
    ++runs;
    // A default-constructed expected<void> holds success, not an error.
    return std::expected<void, std::string>();
  });
  hx::test::DispatchHarness harness(registry);
  // Here `a` decodes and only `b` is wrong, so a good first argument alone must not start the
  // body.
  EXPECT_EQ(harness.call("count", Json{{"a", "x"}, {"b", 1}}).outcome, Outcome::Failure);
  // Now the first argument is absent while the second is fine.
  EXPECT_EQ(harness.call("count", Json{{"b", "x"}}).outcome, Outcome::Failure);
  // Checked before the good call, so that the count of 1 below can only come from that call.
  EXPECT_EQ(runs, 0);
  // The surplus member c is ignored, so this call has all it needs.
  auto ok = harness.call("count", Json{{"a", "x"}, {"b", "y"}, {"c", 1}});
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ok.outcome, Outcome::Success);
  EXPECT_TRUE(ok.value.is_null()) << "a body that returns nothing answers null";
}

}  // namespace
