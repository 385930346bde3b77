// Detection passes with an injected random source, alerts and their resolution, and the event
// list's order and limit.

#include "fakes/scripted_random.h"
#include "modules/tamper_detection/tamper_store.h"
#include "tamper_fixture.h"

namespace hx::test {
namespace {

using tamper_detection::tamper_store;
using tamper_detection::TamperState;

// Draws for the random source: r = (value >> 8) / 2^24, so 0 gives 0 (score 3.5) and all ones
// gives nearly 1 (score 1.2).
constexpr std::initializer_list<std::uint8_t> kHigh = {0, 0, 0, 0};
// The bytes behind a constant at namespace scope live as long as the program, so the lists can be
// copied into case tables and passed on without dangling.
constexpr std::initializer_list<std::uint8_t> kLow = {0xff, 0xff, 0xff, 0xff};

// Adds a scripted random source to the tamper fixture. Scores and ids draw from the same byte
// stream, so a test has to append the bytes in the order in which a pass uses them.
class Anomalies : public Tamper {
 protected:
  // Gives the file-system detector samples, so that its score is drawn, with `threshold`.
  void sample_file_system_detector(float threshold) {
    success("get_anomaly_detectors");  // creates the store
    tamper_store().with([&](TamperState& state) {
      // Detector 0 is the file-system one. Its samples are written into the store directly; as
      // long as a detector has none, a pass computes no score for it.
      state.anomaly_detectors[0].baseline_values = {1.0f, 1.1f};
      state.anomaly_detectors[0].threshold = threshold;
    });
  }
  // One draw, and for a raised alert the bytes of its two new ids (alert and event).
  void script_draw(std::initializer_list<std::uint8_t> draw, bool raises) {
    // The score takes its four bytes before it is known whether an alert follows, so they come
    // first. A raised alert then takes 32 more, 16 for each id.
    random_->append(draw);
    // Bytes for ids that are not drawn would stay in the stream and be read as the score of the
    // next pass.
    if (raises)
      for (std::uint8_t b = 1; b <= 32; ++b) random_->append({b});
  }

  ScopedFake<ScriptedRandom> random_;
};

// The built-in detectors start without samples, so a pass leaves them Active and adds neither
// alerts nor events.
TEST_F(Anomalies, BuiltInDetectorsWithoutSamplesNeverAlertAndDrawNothing) {
  EXPECT_EQ(success("perform_anomaly_detection"), ipc::Json::array());
  for (const auto& d : success("get_anomaly_detectors")) EXPECT_EQ(d["status"], "Active");
  EXPECT_EQ(success("get_tamper_alerts"), ipc::Json::array());
  EXPECT_EQ(success("get_tamper_events"), ipc::Json::array());
}

TEST_F(Anomalies, AScoreAboveTheThresholdAlertsUntilALowDrawClearsIt) {
  struct Case {
    float threshold;
    std::initializer_list<std::uint8_t> draw;
    bool alerts;
  };
  // The comparison is strict: 3.5 is above 2.5 and alerts, but a score equal to its threshold, 3.5
  // at 3.5, does not.
  const Case cases[] = {
      {2.5f, kHigh, true}, {2.5f, kLow, false}, {3.5f, kHigh, false}, {1.2f, kLow, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold);
    // Drops the alerts of the previous case along with the detector's samples, which is why the
    // sampling is repeated after it.
    tamper_detection::reset_tamper_store();
    sample_file_system_detector(c.threshold);
    script_draw(c.draw, c.alerts);
    auto ids = success("perform_anomaly_detection");
    EXPECT_EQ(ids, c.alerts ? ipc::Json({"filesystem-anomaly"}) : ipc::Json::array());
    EXPECT_EQ(success("get_tamper_alerts").size(), c.alerts ? 1u : 0u);
    // Nothing left over proves that a quiet pass used exactly 4 bytes and an alerting one exactly
    // 36.
    EXPECT_EQ(random_->remaining(), 0u);
  }
  clock_->advance(std::chrono::seconds(3));
  random_->append(kLow);
  EXPECT_EQ(success("perform_anomaly_detection"), ipc::Json::array());
  EXPECT_EQ(success("get_anomaly_detectors")[0]["status"], "Active");
}

TEST_F(Anomalies, AnAlertCarriesTheScoreWithTwoDecimalsAndResolvingItTwiceKeepsTheLaterTime) {
  sample_file_system_detector(2.5f);
  script_draw(kHigh, true);
  success("perform_anomaly_detection");
  auto alert = success("get_tamper_alerts")[0];
  EXPECT_EQ(alert["description"], "Anomaly detected by File System Activity Monitor: score 3.50");
  EXPECT_EQ(alert["detected_changes"], ipc::Json({"Anomaly score: 3.50"}));
  EXPECT_EQ(alert["affected_resource"], "/");
  EXPECT_EQ(alert["severity"], "Medium");
  EXPECT_EQ(success("get_anomaly_detectors")[0]["last_detection"], "2026-12-17T10:00:00Z");

  const std::string id = alert["id"];
  // Each resolution records an event whose id takes 16 bytes, so the two need 32. The unknown
  // alert below takes none of them.
  for (std::uint8_t b = 0; b < 32; ++b) random_->append({b});  // two resolution events
  EXPECT_EQ(failure("resolve_tamper_alert", {{"alertId", "nope"}}), "Tamper alert nope not found");
  clock_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(success("resolve_tamper_alert", {{"alertId", id}}).is_null());
  clock_->advance(std::chrono::seconds(1));
  // Resolving again is not an error. It moves resolved_at from 10:00:01 to 10:00:02 and records a
  // second event.
  success("resolve_tamper_alert", {{"alertId", id}});
  alert = success("get_tamper_alerts")[0];
  EXPECT_EQ(alert["resolved"], true);
  EXPECT_EQ(alert["resolved_at"], "2026-12-17T10:00:02Z");

  // Newest first: the second resolution, the first one, then the creation of the alert.
  auto events = success("get_tamper_events");
  ASSERT_EQ(events.size(), 3u) << "created, resolved twice; the unknown id recorded nothing";
  EXPECT_EQ(events[0]["event_type"], "TamperAlertResolved");
  // The event writes its time with a +00:00 offset, while the alert's resolved_at gives the same
  // instant with a Z.
  EXPECT_EQ(events[0]["details"].dump(),
            R"({"alert_id":")" + id + R"(","resolution_time":"2026-12-17T10:00:02+00:00"})");
  EXPECT_EQ(events[2]["event_type"], "TamperAlertCreated");
  EXPECT_EQ(events[2]["details"]["alert_type"], "AnomalyDetected");
  EXPECT_EQ(success("get_tamper_events", {{"limit", 1}}), ipc::Json({events[0]}));
  // A limit of zero is taken literally and does not fall back to the default.
  EXPECT_EQ(success("get_tamper_events", {{"limit", 0}}), ipc::Json::array());
  auto dashboard = success("get_tamper_detection_dashboard");
  // Resolving an alert does not touch its detector, which goes on counting as alerting while no
  // alert is unresolved.
  EXPECT_EQ(dashboard["anomaly_detectors_alerting"], 1);
  EXPECT_EQ(dashboard["tamper_alerts_unresolved"], 0);
}

TEST_F(Tamper, EventsStopAtTheDefaultLimitNewestFirst) {
  // Capture n happens n seconds after 10:00:00, so the 101st falls at 10:01:41. A null limit means
  // 100, which leaves out only the capture at 10:00:01.
  for (int i = 0; i < 101; ++i) {
    clock_->advance(std::chrono::seconds(1));
    success("capture_system_baseline");
  }
  auto events = success("get_tamper_events", {{"limit", nullptr}});
  ASSERT_EQ(events.size(), 100u);
  EXPECT_EQ(events[0]["timestamp"], "2026-12-17T10:01:41Z");
  EXPECT_EQ(events[99]["timestamp"], "2026-12-17T10:00:02Z");
}

// Each pass raises one alert and records its event; past the cap the oldest of both give way, and
// no limit answers more than is kept.
TEST_F(Anomalies, AlertsAndEventsKeepTheNewestTenThousand) {
  // Three more than the cap. Pass n runs n milliseconds after the start, so passes 1 to 3 are
  // dropped and the last one falls at 10.003 seconds.
  constexpr int kPasses = 10'003;
  sample_file_system_detector(2.5f);
  for (int i = 0; i < kPasses; ++i) {
    clock_->advance(std::chrono::milliseconds(1));
    // A detector that is already alerting raises a new alert on every pass, so each pass needs its
    // full set of bytes.
    script_draw(kHigh, true);
    success("perform_anomaly_detection");
  }
  const std::string first_kept = "2026-12-17T10:00:00.004Z";  // pass 4
  const std::string last = "2026-12-17T10:00:10.003Z";
  // Alerts are listed oldest first and events newest first, so the front of one list matches the
  // back of the other.
  auto alerts = success("get_tamper_alerts");
  ASSERT_EQ(alerts.size(), 10'000u);
  EXPECT_EQ(alerts.front()["timestamp"], first_kept);
  EXPECT_EQ(alerts.back()["timestamp"], last);
  auto events = success("get_tamper_events", {{"limit", 1'000'000}});
  ASSERT_EQ(events.size(), 10'000u);
  EXPECT_EQ(events.front()["timestamp"], last);
  EXPECT_EQ(events.back()["timestamp"], first_kept);
  EXPECT_EQ(events.back()["details"]["alert_id"], alerts.front()["id"]);
  auto dashboard = success("get_tamper_detection_dashboard");
  // The totals count what is kept, 10,000, not the 10,003 that were raised.
  EXPECT_EQ(dashboard["tamper_alerts_total"], 10'000);
  EXPECT_EQ(dashboard["tamper_alerts_unresolved"], 10'000);
}

}  // namespace
}  // namespace hx::test
