// The compliance records, their deadlines, scores and lasting in the database, through the real
// dispatcher and a real SQLite file.

#include <clocale>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "compliance_fixture.h"
#include "modules/compliance/compliance_records.h"
#include "modules/compliance/compliance_rows.h"
#include "modules/compliance/compliance_store.h"
#include "support/enum_spellings.h"

namespace hx::test {
namespace {

using ipc::Json;
using namespace std::chrono_literals;

// `affected` is a Json and not an int, so that a test can also pass what the command must refuse,
// such as -1, 1.5 or null. The other values are valid, so a refusal is down to what the test
// changed.
Json breach(const std::string& title = "Leak", Json affected = 3) {
  return {{"title", title},
          {"description", "d"},
          {"affectedSubjects", affected},
          {"dataCategories", Json::array({"Personal Data"})},
          {"severity", "Medium"}};
}

// The keys are the asset's own field names in snake case, unlike the camel case of the other
// arguments. The id is there to be replaced by the store, and `created_at` carries a +02:00 offset
// so that a test can see it turned into UTC.
Json asset() {
  return {{"id", "ignored"},
          {"name", "CRM"},
          {"category", "Contact"},
          {"sensitivity", "Confidential"},
          {"location", "eu-west"},
          {"owner", "Sales"},
          {"retention_period", "5y"},
          {"legal_basis", "Contract"},
          {"data_subjects", {"customers"}},
          {"created_at", "2026-01-01T10:00:00+02:00"},
          {"last_updated", "2026-02-01T00:00:00Z"}};
}

// `start` goes through as plain text, so a test can send a date that does not read. Name and
// organization come back joined as the partner name, "Cloud (AWS)".
Json agreement(const std::string& start) {
  return {
      {"name", "Cloud"}, {"organization", "AWS"}, {"contactEmail", "a@b.c"}, {"startDate", start}};
}

TEST(ComplianceEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace compliance;
  // These spellings are both what clients send and what the stored bodies hold, so a renamed value
  // would leave older rows unreadable. Case counts as well: a severity of "medium" is refused
  // further down.
  expect_spellings<BreachStatus>({"Investigating", "Contained", "Resolved", "Closed"});
  expect_spellings<Severity>({"Low", "Medium", "High", "Critical"});
  expect_spellings<ComplianceFramework>({"Gdpr", "Hipaa", "Pcidds", "SoX", "Other"});
  expect_spellings<SubjectRequestType>(
      {"Access", "Rectification", "Erasure", "Restriction", "Portability", "Objection"});
  expect_spellings<ConsentType>(
      {"Marketing", "Analytics", "Processing", "Profiling", "ThirdPartySharing"});
  expect_spellings<DataCategory>(
      {"Personal", "Sensitive", "Health", "Financial", "Contact", "Behavioral", "Technical"});
  expect_spellings<DataSensitivity>({"Public", "Internal", "Confidential", "Restricted"});
  expect_spellings<SubjectRequestStatus>({"Received", "Processing", "Completed", "Rejected"});
  expect_spellings<PhiType>(
      {"Demographic", "MedicalHistory", "ClinicalData", "PaymentInfo", "Biometric"});
  expect_spellings<BaaStatus>({"Active", "Expired", "Terminated"});
}

TEST_F(Compliance, ANewStoreIsEmptyWithZeroScores) {
  // The whole text is compared, not single fields, so the order of the fields and the form of the
  // numbers (0.0, not 0) are held fixed too.
  EXPECT_EQ(success("get_compliance_dashboard").dump(),
            R"({"gdpr_score":0.0,"hipaa_score":0.0,"total_data_assets":0,"active_consents":0,)"
            R"("pending_subject_requests":0,"open_breaches":0,"phi_assets":0,"active_baas":0})");
  EXPECT_EQ(success("get_gdpr_compliance_data").dump(),
            R"({"data_processing_register":[],"subject_rights_requests":[],)"
            R"("data_protection_officer":null,"privacy_policy_version":"1.0.0",)"
            R"("last_audit_date":null,"compliance_score":0.0})");
  // The assessment date of a new store is the moment it was created, which here is the instant the
  // fixture's clock stands at.
  EXPECT_EQ(success("get_hipaa_compliance_data")["risk_assessment"].dump(),
            R"({"last_assessment":"2026-03-01T09:00:00Z","overall_risk_score":0.0,)"
            R"("identified_risks":[],"mitigation_plans":[]})");
  // The report writes the same instant with "+00:00" where the data command writes "Z"; the two
  // forms are not interchangeable for a client that compares text.
  auto report = success("generate_compliance_report", {{"framework", "Hipaa"}});
  EXPECT_EQ(report["risk_assessment_date"], "2026-03-01T09:00:00+00:00");
  // SoX is a valid spelling of the enumeration, so this argument passes the reader and it is the
  // command itself that refuses it.
  EXPECT_EQ(failure("generate_compliance_report", {{"framework", "SoX"}}),
            "Unsupported compliance framework");
}

// Times keep their fraction to the nanosecond with 0, 3, 6 or 9 digits, in replies and after a
// restart; the request deadline is 30 days on.
TEST_F(Compliance, TimesAndDeadlinesKeepTheirFractionAcrossARestart) {
  // 2028 is a leap year: 30 days from 28 February pass through the 29th and end on 29 March. The
  // fractions show the digits rounded up to a group of three: .12 becomes .120, and the seven
  // digits of .1234567 become nine.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2028-02-28T12:00:00Z", "2028-03-29T12:00:00Z"},
      {"2028-02-28T12:00:00.12Z", "2028-03-29T12:00:00.120Z"},
      {"2028-02-28T12:00:00.000007Z", "2028-03-29T12:00:00.000007Z"},
      {"2028-02-28T12:00:00.1234567Z", "2028-03-29T12:00:00.123456700Z"},
      {"2028-02-28T12:00:00.5Z", "2028-03-29T12:00:00.500Z"},
  };
  for (const auto& [submitted, due] : cases) {
    // Both the submission time and the deadline come from the clock, so it is set before each
    // request. The third instant lies before the second, which shows that the list follows
    // insertion and not time.
    clock_->set(at(submitted));
    success("submit_subject_rights_request", {{"subjectId", submitted}, {"requestType", "Access"}});
  }
  const Json before = success("get_subject_rights_requests");
  ASSERT_EQ(before.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(before[i]["response_deadline"], cases[i].second);
    EXPECT_EQ(before[i]["status"], "Received");
  }
  EXPECT_EQ(before[1]["submitted_at"], "2028-02-28T12:00:00.120Z");
  EXPECT_EQ(before[2]["submitted_at"], "2028-02-28T12:00:00.000007Z");
  EXPECT_EQ(before[3]["submitted_at"], "2028-02-28T12:00:00.123456700Z");
  EXPECT_EQ(before[4]["submitted_at"], "2028-02-28T12:00:00.500Z");
  // An empty answer means that loading skipped no row, so the comparison below is over everything
  // that was stored.
  EXPECT_EQ(restart(), "");
  EXPECT_EQ(success("get_subject_rights_requests"), before);
}

TEST_F(Compliance, AgreementsExpire365DaysAfterTheirStartDay) {
  // The term is 365 days and not a calendar year. From 2028-01-01 the leap day is used up on the
  // way and the end is 2028-12-31; from 2027-03-01 the end is the leap day itself. A date that
  // reads starts at midnight, while the fallback keeps the clock's 09:00.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-02-01", "2027-02-01T00:00:00Z"},
      {"2028-01-01", "2028-12-31T00:00:00Z"},
      {"2027-03-01", "2028-02-29T00:00:00Z"},
      {"", "2027-03-01T09:00:00Z"},            // unreadable: starts now
      {"2026-02-30", "2027-03-01T09:00:00Z"},  // no such day
      {"2026-02-01x", "2027-03-01T09:00:00Z"},
  };
  for (const auto& [start, expiry] : cases)
    success("add_business_associate_agreement", agreement(start));
  const Json agreements = success("get_hipaa_compliance_data")["business_associate_agreements"];
  ASSERT_EQ(agreements.size(), cases.size());
  // The index pairs each agreement with its case, which holds only because the list keeps the
  // order in which they were added.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(agreements[i]["expires_at"], cases[i].second) << cases[i].first;
    EXPECT_EQ(agreements[i]["partner_name"], "Cloud (AWS)");
    EXPECT_EQ(agreements[i]["status"], "Active");
  }
}

TEST_F(Compliance, StartDatesBeyondTheTimeRangeFailAndStoreNothing) {
  // A signed 64-bit count of nanoseconds since 1970 ends in April 2262. The first two dates lie
  // past that themselves; 2262-01-01 still fits, but its expiry 365 days later does not. Such a
  // date is refused, unlike an unreadable one, which falls back to now.
  for (const std::string start : {"2262-06-01", "9999-12-31", "2262-01-01"}) {
    EXPECT_EQ(failure("add_business_associate_agreement", agreement(start)),
              "Start date out of range: " + start);
  }
  EXPECT_EQ(success("get_hipaa_compliance_data")["business_associate_agreements"], Json::array());
  // The same read after a restart shows that the refused agreements did not reach the file either,
  // as the first read could be answered from memory.
  EXPECT_EQ(restart(), "");
  EXPECT_EQ(success("get_hipaa_compliance_data")["business_associate_agreements"], Json::array());
}

TEST_F(Compliance, ScoresMoveOnlyWithABreachReport) {
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 0.0);
  // The first report works out the scores from a store that holds no assets, consents or
  // agreements yet, hence 0 and 45.
  success("report_breach_incident", breach());
  auto dashboard = success("get_compliance_dashboard");
  EXPECT_EQ(dashboard["gdpr_score"], 0.0);
  EXPECT_EQ(dashboard["hipaa_score"], 45.0);

  // These four additions are what later lifts the scores, but they leave the stored ones alone:
  // the dashboard still answers 45 after them. Only the second report works the scores out again,
  // giving 45 and 100.
  success("add_data_asset", {{"asset", asset()}});
  success("record_consent", {{"subjectId", "s"},
                             {"consentType", "Marketing"},
                             {"purpose", "p"},
                             {"scope", Json::array()}});
  success("register_phi_asset",
          {{"name", "DB"}, {"location", "l"}, {"owner", "o"}, {"sensitivity", "Restricted"}});
  success("add_business_associate_agreement", agreement("2026-02-01"));
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 45.0);
  success("report_breach_incident", breach());
  dashboard = success("get_compliance_dashboard");
  EXPECT_EQ(dashboard["gdpr_score"], 45.0);
  EXPECT_EQ(dashboard["hipaa_score"], 100.0);
}

// The store's creation time lasts, so the 365-day rule reads across restarts.
TEST_F(Compliance, TheAssessmentCountsWhileStrictlyNewerThan365Days) {
  // At exactly 365 days the assessment no longer counts; one nanosecond less and it does. The
  // difference, 45 - 20, is the 25 points it is worth.
  const std::vector<std::pair<std::chrono::nanoseconds, double>> cases = {
      {std::chrono::nanoseconds(365 * 24h), 20.0},
      {std::chrono::nanoseconds(365 * 24h) - 1ns, 45.0},
  };
  for (const auto& [age, hipaa] : cases) {
    // The store is dropped before the folder changes, so that the next command loads from the new
    // database and not from what the fixture's store holds in memory.
    compliance::reset_compliance_store();
    TempAppData fresh;
    fresh.restart();
    // The quarter second matters: if the creation time were stored in whole seconds, the second
    // case would look 365 days and almost 0.25 s old and score 20 in place of 45.
    clock_->set(at("2025-03-01T09:00:00.25Z"));
    success("get_compliance_dashboard");  // the store is created a year before
    clock_->set(at("2025-03-01T09:00:00.25Z") + age);
    // Dropping the store makes the next command read the creation time from the file. Without this
    // the test would only see the value still in memory.
    compliance::reset_compliance_store();
    fresh.restart();
    success("report_breach_incident", breach());
    EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], hipaa) << age.count();
    EXPECT_EQ(success("get_hipaa_compliance_data")["risk_assessment"]["last_assessment"],
              "2025-03-01T09:00:00.250Z");
    // This runs while `fresh` still exists, so the store is let go before the folder it was loaded
    // from is taken down at the end of the pass.
    compliance::reset_compliance_store();
  }
}

TEST_F(Compliance, BreachesEscalateAndSettleAsStated) {
  // A report answers the id of the new breach, which the later commands need. The lambda is called
  // on the spot, only to change the severity of the standard arguments.
  const std::string low = success("report_breach_incident", [] {
    auto b = breach("low");
    b["severity"] = "Low";
    return b;
  }());
  const std::string medium = success("report_breach_incident", breach("medium"));
  clock_->set(at("2026-03-02T17:45:59Z"));
  // The medium breach is escalated twice and climbs to Critical, while the low one stays Low after
  // its single escalation.
  for (const auto& id : {low, medium, medium}) success("escalate_breach", {{"breachId", id}});
  success("update_breach_status",
          {{"breachId", medium}, {"status", "Resolved"}, {"mitigatingActions", {"rotated keys"}}});
  // The hour between Resolved and Closed shows that closing does not move the reported date: it
  // stays at 17:45:59 and does not become 18:45:59.
  clock_->advance(1h);
  success("update_breach_status",
          {{"breachId", medium}, {"status", "Closed"}, {"mitigatingActions", Json::array()}});
  success("update_breach_status",
          {{"breachId", low}, {"status", "Contained"}, {"mitigatingActions", Json::array()}});
  // An id that no breach has is answered with a text naming it.
  EXPECT_EQ(failure("escalate_breach", {{"breachId", "nope"}}), "Breach incident nope not found");

  // The same checks run on the store in memory and again on the one loaded from the file.
  // ASSERT_EQ returns from the lambda only, not from the test, and needs the lambda to return
  // nothing.
  auto check = [&] {
    const Json list = success("get_breach_incidents");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["severity"], "Low");
    EXPECT_EQ(list[0]["status"], "Contained");
    EXPECT_EQ(list[0]["reported_date"], nullptr);
    EXPECT_EQ(list[1]["severity"], "Critical");
    EXPECT_EQ(list[1]["status"], "Closed");
    EXPECT_EQ(list[1]["reported_date"], "2026-03-02T17:45:59Z");
    // Actions are appended in the order of the calls, and equal ones are kept: two escalations
    // within the same minute leave two equal lines. The empty list sent with Closed adds nothing
    // and removes nothing.
    EXPECT_EQ(list[1]["mitigating_actions"],
              Json({"Escalated to senior management at 2026-03-02 17:45",
                    "Escalated to senior management at 2026-03-02 17:45", "rotated keys"}));
    // Contained still counts as open and Closed does not, so one of the two breaches is left.
    EXPECT_EQ(success("get_compliance_dashboard")["open_breaches"], 1);
  };
  check();
  EXPECT_EQ(restart(), "");
  check();
}

TEST_F(Compliance, EverythingReadsTheSameAfterARestartAndLaterChangesLastToo) {
  success("add_data_asset", {{"asset", asset()}});
  const std::string consent = success("record_consent", {{"subjectId", "s"},
                                                         {"consentType", "Analytics"},
                                                         {"purpose", "p"},
                                                         {"scope", {"web"}},
                                                         {"expiresAt", "2027-01-01T00:00:00Z"}});
  success("submit_subject_rights_request", {{"subjectId", "x@y"}, {"requestType", "Erasure"}});
  success("report_breach_incident", breach());
  // This command takes its sensitivity in lower case, and other tests pass even "x", so it is not
  // held to the spellings of DataSensitivity.
  success("register_phi_asset",
          {{"name", "DB"}, {"location", "l"}, {"owner", "o"}, {"sensitivity", "restricted"}});
  success("add_business_associate_agreement", agreement("2026-02-01"));
  // The order matters: the checks below pick the inventory as `before[0]` and the HIPAA data as
  // `before[5]`.
  const std::vector<std::string> reads = {
      "get_data_inventory",      "get_consent_records",      "get_subject_rights_requests",
      "get_breach_incidents",    "get_gdpr_compliance_data", "get_hipaa_compliance_data",
      "get_compliance_dashboard"};
  std::vector<Json> before;
  for (const auto& read : reads) before.push_back(success(read));
  // The asset came in as 10:00 at +02:00 and is answered in UTC, as 08:00.
  EXPECT_EQ(before[0][0]["created_at"], "2026-01-01T08:00:00Z");
  EXPECT_NE(before[0][0]["id"], "ignored");
  EXPECT_EQ(before[5]["phi_inventory"][0]["phi_type"], "Demographic");

  // With the clock moved on, a time taken anew while loading, in place of the one in the file,
  // would show up as a difference. The consent runs until 2027, so it is still active at this
  // later hour.
  clock_->advance(1h);
  EXPECT_EQ(restart(), "");
  for (std::size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(success(reads[i]), before[i]) << reads[i];

  // This changes a record that was loaded from the file and not created by this store, and the
  // second restart shows that the change was written back to its row.
  success("withdraw_consent", {{"consentId", consent}});
  EXPECT_EQ(restart(), "");
  const Json consents = success("get_consent_records");
  EXPECT_EQ(consents[0]["withdrawn_at"], "2026-03-01T10:00:00Z");
  EXPECT_EQ(success("get_compliance_dashboard")["active_consents"], 0);
  EXPECT_EQ(failure("withdraw_consent", {{"consentId", "abc"}}), "Consent record abc not found");
}

// Refused arguments never reach the store.
TEST_F(Compliance, RefusedArgumentsStoreNothing) {
  // 4294967296 is one past the largest u32. The reasons separate a number of the right kind but
  // out of range ("invalid value") from something that is no integer at all ("invalid type").
  const std::vector<std::pair<Json, std::string>> refusals = {
      {breach("t", -1), "invalid value: integer `-1`, expected u32"},
      {breach("t", 1.5), "invalid type: floating point `1.5`, expected u32"},
      {breach("t", 4294967296), "invalid value: integer `4294967296`, expected u32"},
      {breach("t", nullptr), "invalid type: null, expected u32"},
  };
  for (const auto& [args, reason] : refusals) {
    EXPECT_EQ(failure("report_breach_incident", args),
              "invalid args `affectedSubjects` for command `report_breach_incident`: " + reason);
  }
  auto lower = breach();
  lower["severity"] = "medium";
  EXPECT_TRUE(failure("report_breach_incident", lower).starts_with("invalid args `severity`"));
  // The repeated field is built as text, because assigning `name` again on an asset would just
  // replace the first. The closing brace of the dump is cut off, the second name added, and the
  // two braces at the end close the asset and the arguments.
  auto twice =
      ipc::parse_strict(R"({"asset":)" + asset().dump().substr(0, asset().dump().size() - 1) +
                        R"(,"name":"again"}})");
  // Parsing has to succeed here, so that it is the reader of the `asset` argument that finds the
  // repeated name and reports it.
  ASSERT_TRUE(twice);
  EXPECT_EQ(failure("add_data_asset", *twice),
            "invalid args `asset` for command `add_data_asset`: duplicate field `name`");
  auto missing = asset();
  missing.erase("owner");
  EXPECT_EQ(failure("add_data_asset", {{"asset", missing}}),
            "invalid args `asset` for command `add_data_asset`: missing field `owner`");
  EXPECT_EQ(success("get_breach_incidents"), Json::array());
  EXPECT_EQ(success("get_data_inventory"), Json::array());
  // A single breach report that got through would have set this to 45, so the score also shows
  // that none did.
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 0.0);
}

// A write the database refuses answers its reason; memory and file stay as they were.
TEST_F(Compliance, AFailedWriteChangesNothing) {
  // This record is stored before the triggers exist, so there is a row to update and a state that
  // must stay as it is.
  const std::string id = success("report_breach_incident", breach());
  SqliteFile file(app_data_.database_file());
  file.exec(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON compliance_records "
      "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  file.exec(
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON compliance_records "
      "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  const Json before = success("get_breach_incidents");
  EXPECT_EQ(failure("report_breach_incident", breach()),
            "Failed to save compliance records: disk is full");
  EXPECT_EQ(failure("update_breach_status",
                    {{"breachId", id}, {"status", "Resolved"}, {"mitigatingActions", {"x"}}}),
            "Failed to save compliance records: disk is full");
  EXPECT_EQ(failure("register_phi_asset",
                    {{"name", "DB"}, {"location", "l"}, {"owner", "o"}, {"sensitivity", "x"}}),
            "Failed to save compliance records: disk is full");
  // The list equals the one read before, so the refused report was not added and the refused
  // update left neither its status nor its action in memory.
  EXPECT_EQ(success("get_breach_incidents"), before);
  EXPECT_EQ(success("get_compliance_dashboard")["phi_assets"], 0);
  EXPECT_EQ(file.value("SELECT count(*) FROM compliance_records"), "1");
  // These are the scores of the first report. Joined as text they read "0 45", which also shows
  // that they are not stored as reals, as SQLite would then give "0.0 45.0".
  EXPECT_EQ(file.value("SELECT gdpr_score || ' ' || hipaa_score FROM compliance_state"), "0 45");
}

// A record whose row is gone behind the store's back is not written again by a change: the
// update finds no row, the change is refused, and memory and file stay as they were.
TEST_F(Compliance, AChangeToARecordWhoseRowIsGoneIsRefused) {
  const std::string id = success("report_breach_incident", breach());
  SqliteFile file(app_data_.database_file());
  // The row is removed through a second connection, so the store still holds the breach in memory.
  // That is why the escalation finds it and fails only on saving, and not with "not found".
  file.exec("DELETE FROM compliance_records");
  const Json before = success("get_breach_incidents");
  EXPECT_EQ(failure("escalate_breach", {{"breachId", id}}),
            "Failed to save compliance records: no stored record breach " + id);
  EXPECT_EQ(success("get_breach_incidents"), before);
  EXPECT_EQ(file.value("SELECT count(*) FROM compliance_records"), "0");
}

// A row that does not read is skipped with one line naming it, and stays in the file.
TEST_F(Compliance, UnreadableRowsAreSkippedAndKept) {
  success("register_phi_asset",
          {{"name", "DB"}, {"location", "l"}, {"owner", "o"}, {"sensitivity", "x"}});
  SqliteFile file(app_data_.database_file());
  // There are three ways for a row not to read: a body that is valid JSON but lacks a field, a
  // kind the store does not know, and a body that is no JSON.
  file.exec(
      "INSERT INTO compliance_records (kind, id, body) VALUES "
      "('breach', 'b1', '{\"id\":\"b1\"}'), ('mystery', 'm1', '{}'), "
      "('consent', 'c1', 'not json')");
  const std::string err = restart();
  EXPECT_NE(err.find("Skipped unreadable compliance record breach b1: missing field `title`\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Skipped unreadable compliance record mystery m1"), std::string::npos);
  EXPECT_NE(err.find("Skipped unreadable compliance record consent c1"), std::string::npos);
  // Three line ends for three bad rows: each is reported once, and the good row is not mentioned.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
  EXPECT_EQ(success("get_hipaa_compliance_data")["phi_inventory"].size(), 1u);
  EXPECT_EQ(success("get_breach_incidents"), Json::array());
  // The good row and the three skipped ones are all still there, as loading does not delete what
  // it cannot read.
  EXPECT_EQ(file.value("SELECT count(*) FROM compliance_records"), "4");
}

// Stores of many rows are read in runs on several threads; each list keeps insertion order and
// a bad row in the middle is skipped alone.
TEST_F(Compliance, ManyRowsLoadInInsertionOrder) {
  const std::string consent = success("record_consent", {{"subjectId", "s"},
                                                         {"consentType", "Marketing"},
                                                         {"purpose", "p"},
                                                         {"scope", Json::array()}});
  const std::string leak = success("report_breach_incident", breach());
  SqliteFile file(app_data_.database_file());
  // Copies the two stored rows 800 times each, giving 1,602 with the originals. The id inside the
  // body is replaced along with the row's own, so that the two agree. Ordering by `i, kind`
  // alternates breaches and consents, so each list has to be put together from mixed rows; consent
  // 600 gets a body that does not read.
  file.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
      "INSERT INTO compliance_records (kind, id, body) "
      "SELECT kind, id || '-' || i, CASE WHEN kind = 'consent' AND i = 600 THEN 'not json' "
      "ELSE replace(body, id, id || '-' || i) END "
      "FROM n, (SELECT kind, id, body FROM compliance_records ORDER BY seq) ORDER BY i, kind");
  const std::string err = restart();
  // `rfind` with position 0 can match only at the start, so the line for the bad row must come
  // first; the count below makes it the only one.
  EXPECT_EQ(err.rfind("Skipped unreadable compliance record consent " + consent + "-600: ", 0), 0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  auto ids = [](const Json& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["id"]);
    return out;
  };
  // Lists the original id followed by its copies 1 to 800. The copies start at 1, so a `skipped`
  // of 0 leaves nothing out: 801 breaches against 800 consents.
  auto expected = [](const std::string& first, int skipped) {
    std::vector<std::string> out{first};
    for (int i = 1; i <= 800; ++i)
      if (i != skipped) out.push_back(first + "-" + std::to_string(i));
    return out;
  };
  EXPECT_EQ(ids(success("get_consent_records")), expected(consent, 600));
  EXPECT_EQ(ids(success("get_breach_incidents")), expected(leak, 0));
}

// Scores are written one way, and read strictly: a comma as the decimal mark (as earlier versions
// wrote in such a locale) reads, anything else is no score.
TEST(ComplianceScores, AreWrittenWithAPointAndReadStrictly) {
  EXPECT_EQ(compliance::score_text(45), "45");
  EXPECT_EQ(compliance::score_text(72.5f), "72.5");
  // The whole text has to be the number, so a trailing "x" or a leading blank is refused. Both
  // ends, 0 and 100, are valid scores; 101, -1, nan and inf are not.
  const std::vector<std::pair<std::string, std::optional<float>>> cases = {
      {"45", 45.0f},         {"45.000000", 45.0f},  {"45,000000", 45.0f},  {"72.5", 72.5f},
      {"0", 0.0f},           {"100", 100.0f},       {"abc", std::nullopt}, {"", std::nullopt},
      {"45x", std::nullopt}, {" 45", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"101", std::nullopt}, {"-1", std::nullopt}};
  // An empty result differs from a score of 0, so a text that does not read cannot pass for a zero
  // score.
  for (const auto& [text, score] : cases) EXPECT_EQ(compliance::read_score(text), score) << text;
}

// A state row whose score is no number is skipped like any unreadable row: every command works,
// and the next breach report writes the scores anew.
TEST_F(Compliance, AStateRowWithAScoreThatIsNoNumberIsTreatedAsAbsent) {
  success("report_breach_incident", breach());
  SqliteFile file(app_data_.database_file());
  // Only one of the two scores is spoiled, yet the row counts as a whole: the HIPAA score of 45 is
  // gone as well and reads 0.0 after the restart. The breach itself has its own row and still
  // loads.
  file.exec("UPDATE compliance_state SET gdpr_score = 'not a number'");
  EXPECT_EQ(restart(), "Skipped unreadable compliance state\n");
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 0.0);
  EXPECT_EQ(success("get_breach_incidents").size(), 1u);
  success("report_breach_incident", breach());
  // The report replaced the spoiled row, so the next restart has nothing to skip.
  EXPECT_EQ(file.value("SELECT gdpr_score || ' ' || hipaa_score FROM compliance_state"), "0 45");
  EXPECT_EQ(restart(), "");
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 45.0);
}

// The numeric locale of the process, put back at the end of the test.
class NumericLocale {
 public:
  // A null name only asks for the current locale. The answer is copied into a string, because a
  // later setlocale call may overwrite the text it points to.
  NumericLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {}
  ~NumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  // The first of `names` the system has whose decimal mark is a comma; none when it has none.
  std::optional<std::string> comma_locale(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // setlocale answers null for a locale the system lacks and then changes nothing. On a match
      // the function returns with that locale still in force, which is what the caller wants.
      if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",")
        return name;
    }
    // A locale that exists but has no decimal comma was still switched to by the loop, so the
    // saved one is put back before giving up.
    std::setlocale(LC_NUMERIC, saved_.c_str());
    return std::nullopt;
  }

 private:
  std::string saved_;
};

// Where the system has a locale with a decimal comma, the scores are written in it; either way
// the row holds the one text that reads back.
TEST_F(Compliance, ScoresAreStoredTheSameWayInAnyLocale) {
  // Declared first and so destroyed last: the comma locale stays in force through every later line
  // of the test, including the restart.
  NumericLocale locale;
  const auto comma =
      locale.comma_locale({"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"});
  // The test passes with or without such a locale, so the one in use is recorded in the test
  // results to show which of the two was tried.
  RecordProperty("numeric_locale", comma.value_or("C (no locale with a decimal comma here)"));
  success("report_breach_incident", breach());
  SqliteFile file(app_data_.database_file());
  EXPECT_EQ(file.value("SELECT gdpr_score || ' ' || hipaa_score FROM compliance_state"), "0 45");
  EXPECT_EQ(restart(), "");
  EXPECT_EQ(success("get_compliance_dashboard")["hipaa_score"], 45.0);
}

// A record without its name could not be told apart from another: refused with a plain text,
// nothing stored.
TEST_F(Compliance, RecordsWithoutTheirNameAreRefused) {
  auto nameless_asset = asset();
  nameless_asset["name"] = " ";
  auto nameless_agreement = agreement("2026-02-01");
  nameless_agreement["name"] = "";
  // Names made of blanks, tabs or line ends count as empty. The two commands that store an asset
  // answer the same text, and so do the two that take a subject id.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"report_breach_incident", breach(""), "Breach title is required"},
      {"report_breach_incident", breach(" \t\n"), "Breach title is required"},
      {"register_phi_asset",
       {{"name", ""}, {"location", "l"}, {"owner", "o"}, {"sensitivity", "Restricted"}},
       "Asset name is required"},
      {"add_business_associate_agreement", nameless_agreement, "Agreement name is required"},
      {"add_data_asset", {{"asset", nameless_asset}}, "Asset name is required"},
      {"record_consent",
       {{"subjectId", ""},
        {"consentType", "Marketing"},
        {"purpose", "p"},
        {"scope", Json::array()}},
       "Subject id is required"},
      {"submit_subject_rights_request",
       {{"subjectId", "  "}, {"requestType", "Access"}},
       "Subject id is required"},
  };
  for (const auto& [command, args, text] : cases)
    EXPECT_EQ(failure(command, args), text) << command;
  // This is the same text as for a new store. The zero scores matter here, as a breach report that
  // was refused must not have set them.
  EXPECT_EQ(success("get_compliance_dashboard").dump(),
            R"({"gdpr_score":0.0,"hipaa_score":0.0,"total_data_assets":0,"active_consents":0,)"
            R"("pending_subject_requests":0,"open_breaches":0,"phi_assets":0,"active_baas":0})");
  EXPECT_EQ(SqliteFile(app_data_.database_file()).value("SELECT count(*) FROM compliance_records"),
            "0");
}

// A full register refuses the next record of that kind and keeps every one it holds; the register
// is filled in memory alone, as writing that many rows would only slow the test.
TEST_F(Compliance, AFullRegisterRefusesANewRecordAndKeepsItsOwn) {
  using compliance::change_compliance;
  using compliance::compliance_store;
  using compliance::PendingChange;
  // A change is a function that looks at the contents and answers what to write and how to alter
  // memory. Here the part to write is empty, so the list grows to the limit with default records
  // while the file stays untouched.
  ASSERT_TRUE(change_compliance([](const compliance::ComplianceContents&) {
    return PendingChange{{}, [](compliance::ComplianceContents& c) {
                           c.consent_records.resize(compliance::kMaxComplianceRecords);
                         }};
  }));
  const Json consent = {
      {"subjectId", "s"}, {"consentType", "Marketing"}, {"purpose", "p"}, {"scope", Json::array()}};
  EXPECT_EQ(failure("record_consent", consent),
            "The register holds at most 100000 records of this kind");
  // The size is read straight from the store, which avoids turning 100,000 records into a reply
  // just to count them.
  EXPECT_EQ(compliance_store().read(
                [](const compliance::ComplianceContents& c) { return c.consent_records.size(); }),
            compliance::kMaxComplianceRecords);
  EXPECT_EQ(SqliteFile(app_data_.database_file()).value("SELECT count(*) FROM compliance_records"),
            "0");
  // The limit applies to each kind separately, so a full list of consents does not stop a breach
  // from being reported.
  success("report_breach_incident", breach());
  EXPECT_EQ(success("get_breach_incidents").size(), 1u) << "another kind has room of its own";
}

// Every text a command keeps is bounded by its reader, counted in bytes: names and short texts at
// 4,096, a purpose or description at 65,536, a list at 256 texts. Nothing past a bound is kept.
TEST_F(Compliance, KeptTextsAreBoundedByTheArgumentReaders) {
  // Each bound is tried with a text exactly at it and one a byte longer, 4,096 and 4,097 for
  // instance. The local `at` hides the function of that name, which cannot be called by its plain
  // name in this test.
  const std::string at(4096, 'x'), over = at + "y", long_at(65'536, 'd'), long_over = long_at + "d";
  const Json at_items(std::vector<std::string>(256, "c")),
      over_items(std::vector<std::string>(257, "c"));
  auto breach_with = [](const char* key, Json value) {
    auto args = breach();
    args[key] = std::move(value);
    return args;
  };
  auto consent_with = [](const char* key, Json value) {
    Json args = {{"subjectId", "s"},
                 {"consentType", "Marketing"},
                 {"purpose", "p"},
                 {"scope", Json::array()}};
    args[key] = std::move(value);
    return args;
  };
  auto asset_with = [](const char* key, Json value) {
    auto a = asset();
    a[key] = std::move(value);
    return Json{{"asset", a}};
  };
  const std::string bytes = "longer than 4096 bytes", long_bytes = "longer than 65536 bytes",
                    items = "more than 256 items";
  // A null argument name marks a case that must be accepted; otherwise it is the argument the
  // refusal has to name. For an asset that is always "asset", not the field inside it. One long
  // text in a short list is refused for its bytes, not for the number of items.
  const std::vector<BoundCase> cases = {
      {"record_consent", consent_with("subjectId", at), nullptr, ""},
      {"record_consent", consent_with("subjectId", std::string(4 << 20, 's')), "subjectId", bytes},
      {"record_consent", consent_with("purpose", long_at), nullptr, ""},
      {"record_consent", consent_with("purpose", long_over), "purpose", long_bytes},
      {"record_consent", consent_with("scope", at_items), nullptr, ""},
      {"record_consent", consent_with("scope", over_items), "scope", items},
      {"record_consent", consent_with("scope", {over}), "scope", bytes},
      {"report_breach_incident", breach_with("title", over), "title", bytes},
      {"report_breach_incident", breach_with("description", long_at), nullptr, ""},
      {"report_breach_incident", breach_with("description", long_over), "description", long_bytes},
      {"report_breach_incident", breach_with("dataCategories", over_items), "dataCategories",
       items},
      {"add_data_asset", asset_with("legal_basis", over), "asset", bytes},
      {"add_data_asset", asset_with("data_subjects", over_items), "asset", items},
      {"submit_subject_rights_request",
       {{"subjectId", over}, {"requestType", "Access"}},
       "subjectId",
       bytes},
      {"register_phi_asset",
       {{"name", "n"}, {"location", over}, {"owner", "o"}, {"sensitivity", "Restricted"}},
       "location",
       bytes},
      {"add_business_associate_agreement",
       {{"name", "n"}, {"organization", "o"}, {"contactEmail", over}, {"startDate", ""}},
       "contactEmail",
       bytes},
  };
  expect_bound_cases(harness_, cases, [&] { return success("get_compliance_dashboard"); });
  // This check stands outside the table because it needs the id of a breach that exists. The
  // status sent along is valid, so finding the breach still Investigating shows that the refusal
  // covers the whole call.
  const std::string id = success("report_breach_incident", breach());
  EXPECT_EQ(failure("update_breach_status",
                    {{"breachId", id}, {"status", "Contained"}, {"mitigatingActions", over_items}}),
            "invalid args `mitigatingActions` for command `update_breach_status`: " + items);
  EXPECT_EQ(success("get_breach_incidents").back()["status"], "Investigating");
  // The 4 MiB subject id would make a body far above this length, while the longest accepted text,
  // 65,536 bytes, stays well below it.
  EXPECT_EQ(SqliteFile(app_data_.database_file())
                .value("SELECT count(*) FROM compliance_records WHERE length(body) > 300000"),
            "0");
}

}  // namespace
}  // namespace hx::test
