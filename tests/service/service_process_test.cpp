// The service process under a fake manager: the two reports, the control table, the entries and
// every failure of the three manager calls.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/storage/database.h"
#include "fakes/fake_service_manager.h"
#include "service/service_process.h"
#include "service/service_test_seams.h"
#include "shell/run_modes.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::service {
namespace {

using platform::ServiceStatusReport;
using test::FakeServiceManager;

// The two reports differ in the state, 4 against 1, and in the third value, the accepted controls.
// In Win32 terms 5 is stop (1) plus shutdown (4), and a stopped service accepts none.
constexpr ServiceStatusReport kRunning{4, 0x10, 5, 0, 0, 0, 0};
constexpr ServiceStatusReport kStopped{1, 0x10, 0, 0, 0, 0, 0};

class ServiceProcess : public ::testing::Test {
 protected:
  // The seams point at the fixture's manager, loop world and error stream, so they must not be
  // used after the test. Without an argument the real database is opened in the test's own app
  // folder and its progress text is dropped.
  ServiceSeams seams(std::function<std::expected<void, std::string>()> open = {}) {
    ServiceSeams seams;
    seams.manager = &manager_;
    seams.open_database = open ? std::move(open) : [] {
      std::ostringstream progress;
      return core::open_database(progress);
    };
    seams.monitoring = world_.seams();
    seams.errors = &errors_;
    return seams;
  }

  // Reads the database file directly with SQL instead of through the code under test. The rowid
  // order is the order in which the entries were inserted.
  std::vector<std::vector<std::string>> entries() {
    test::SqliteFile db(app_.database_file());
    return db.rows(
        "SELECT event_type, title, description, severity, module FROM activity_log ORDER BY rowid");
  }

  test::TempAppData app_;
  FakeServiceManager manager_;
  test::LoopWorld world_;
  std::ostringstream errors_;
};

TEST_F(ServiceProcess, ReportsRunningThenStoppedAndWritesItsTwoEntries) {
  // The stop arrives during the first rest, after one full cycle, which is why exactly one listing
  // is expected below.
  world_.after_rest = [&](int) { manager_.control(1); };
  ASSERT_TRUE(service_main(seams()));
  EXPECT_EQ(manager_.reports(), (std::vector{kRunning, kStopped}));
  EXPECT_EQ(manager_.registered_name(), u"HalvorixService");
  EXPECT_EQ(world_.listings(), 1);
  EXPECT_EQ(entries(), (std::vector<std::vector<std::string>>{
                           {"service_started", "Halvorix service started",
                            "Halvorix service started", "info", "service"},
                           {"service_stopped", "Halvorix service stopped",
                            "Halvorix service stopped", "info", "service"}}));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(ServiceProcess, StopAndShutdownSetTheFlagOthersAreNotImplemented) {
  for (std::uint32_t stop : {1u, 5u}) {
    // Reports and answers pile up in the fake, so each stop code gets a fresh manager and loop
    // world. The database stays the fixture's and is shared by both rounds.
    FakeServiceManager manager;
    test::LoopWorld world;
    ServiceSeams service = seams();
    service.manager = &manager;
    service.monitoring = world.seams();
    std::thread running([&] { EXPECT_TRUE(service_main(service)); });
    // A control sent before the service has registered its handler would reach nobody, so the
    // controls wait for it.
    ASSERT_TRUE(manager.wait_for_handler(std::chrono::seconds(30)));
    // The first five are refused with 120, Win32's "call not implemented". Interrogate (4) comes
    // last and is answered with 0, as is the stop sent later, which makes the seven answers
    // checked below.
    for (std::uint32_t control : {2u, 3u, 6u, 15u, 99u, 4u}) manager.control(control);
    // The loop still runs: none of those stopped it, and Interrogate reported nothing.
    const int rested = world.rests();
    while (world.rests() < rested + 2) std::this_thread::yield();
    EXPECT_EQ(manager.reports(), (std::vector{kRunning}));
    manager.control(stop);
    running.join();
    EXPECT_EQ(manager.answers(), (std::vector<std::uint32_t>{120, 120, 120, 120, 120, 0, 0}))
        << stop;
    EXPECT_EQ(manager.reports(), (std::vector{kRunning, kStopped})) << stop;
  }
}

TEST_F(ServiceProcess, AStopBeforeTheLoopRunsNoCycle) {
  // Sends the stop while the running report is being made, before the loop is entered. The test
  // for state 4 keeps the stopped report from sending another one. Both log entries are still
  // written, although no cycle runs.
  manager_.on_report([&](const ServiceStatusReport& report) {
    if (report.current_state == 4) manager_.control(1);
  });
  ASSERT_TRUE(service_main(seams()));
  EXPECT_EQ(world_.listings(), 0);
  EXPECT_EQ(world_.rests(), 0);
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(manager_.reports(), (std::vector{kRunning, kStopped}));
}

TEST_F(ServiceProcess, WithoutADatabaseItWarnsAndStillRunsAndStops) {
  world_.after_rest = [&](int) { manager_.control(5); };
  ASSERT_TRUE(service_main(seams([] {
    return std::expected<void, std::string>(std::unexpected("unable to open database file"));
  })));
  EXPECT_EQ(errors_.str(),
            "Warning: Failed to initialize database: unable to open database file\n");
  EXPECT_EQ(manager_.reports(), (std::vector{kRunning, kStopped}));
  EXPECT_EQ(world_.listings(), 1);
  // Neither the warning path nor the later attempts to log may create the file on the side.
  EXPECT_FALSE(std::filesystem::exists(app_.database_file()));
}

TEST_F(ServiceProcess, AFailedStoppedReportIsIgnored) {
  manager_.on_report([&](const ServiceStatusReport& report) {
    if (report.current_state == 4) {
      manager_.control(1);
      // Set from within the running report, which has already got through, so the failure strikes
      // the next status call, the stopped report. The service still counts as having run well and
      // both entries are there.
      manager_.fail(FakeServiceManager::Call::SetStatus);
    }
  });
  EXPECT_TRUE(service_main(seams()));
  EXPECT_EQ(entries().size(), 2u);
}

struct EntryFailure {
  FakeServiceManager::Call call;
  std::string line;
};

// Both failures come before the database is opened, so besides the line on standard error there
// must be no report and no database file.
TEST_F(ServiceProcess, AFailedRegistrationOrRunningReportEndsAtOnce) {
  const EntryFailure cases[] = {
      {FakeServiceManager::Call::RegisterHandler,
       "Service error: Failed to register service control handler: IO error in winapi call\n"},
      {FakeServiceManager::Call::SetStatus,
       "Service error: Failed to set service status: IO error in winapi call\n"},
  };
  for (const auto& [call, line] : cases) {
    auto manager = std::make_shared<FakeServiceManager>();
    manager->fail(call);
    // service_entry has the dispatcher's signature and cannot be handed seams, so the fake is
    // installed as the current manager for this scope.
    test::ScopedServiceManager installed(manager);
    ::testing::internal::CaptureStderr();
    // The dispatcher succeeds even though the service fails inside it. The failure shows just on
    // standard error.
    ASSERT_TRUE(manager->start_dispatcher(u"HalvorixService", &service_entry));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    EXPECT_TRUE(manager->reports().empty());
    EXPECT_FALSE(std::filesystem::exists(app_.database_file()));
  }
}

TEST_F(ServiceProcess, ADispatcherThatCannotStartIsExitCodeOne) {
  auto manager = std::make_shared<FakeServiceManager>();
  manager->fail(FakeServiceManager::Call::StartDispatcher);
  test::ScopedServiceManager installed(manager);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(shell::run_service_mode(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Service error: Failed to start service dispatcher: IO error in winapi call\n");
}

// The callback given to the dispatcher captures nothing, so it counts its runs here. The count is
// reset before each case.
std::atomic<int> service_runs{0};

// The platform's own host with a service that ends at once: where no lock can be taken (the app
// folder cannot be made) it still runs and says so; only a lock that another host holds refuses it.
TEST(ServiceHostLock, RunsWithoutALockWhereNoneCanBeTakenAndRefusesOnlyAHeldOne) {
  test::TempFolder folder;
  // A plain file used as a parent folder makes the creation of the lock's folder fail with "Not a
  // directory", whatever rights the test runs with.
  const auto not_a_folder = folder.path() / "file";
  std::ofstream(not_a_folder).put('x');
  const auto held = folder.path() / "held.lock";
  // An flock lock belongs to the open file description, not to the process. The host's own open of
  // the same file therefore conflicts with this one, and a single process can play both hosts.
  const int holder = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  struct Case {
    std::filesystem::path lock;
    bool runs;
    std::string warning;  // the start of what goes to standard error
  };
  // In turn: a folder that does not exist yet, where the lock is taken quietly; a folder that
  // cannot be made, which costs a warning but not the run; and a lock held above, which is refused
  // through the returned error and not on standard error.
  const Case cases[] = {
      {folder.path() / "app" / "halvorix-service.lock", true, ""},
      {not_a_folder / "Halvorix" / "halvorix-service.lock", true,
       "Warning: No service host lock was taken (cannot open " + not_a_folder.string() +
           "/Halvorix/halvorix-service.lock: Not a directory); a second host on this app "
           "folder is not refused\n"},
      {held, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock.string());
    service_runs = 0;
    platform::set_service_host_lock_file(c.lock.string());
    ::testing::internal::CaptureStderr();
    auto ran = platform::service_manager().start_dispatcher(
        u"HalvorixService", [](std::vector<std::string>) { ++service_runs; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(ran.has_value(), c.runs);
    EXPECT_EQ(service_runs, c.runs ? 1 : 0);
    if (!c.runs) {
      EXPECT_EQ(ran.error(), "another service host is already running for this app folder");
    }
  }
  // The lock path is process-wide, so it must not go on pointing into this test's temporary
  // folder.
  platform::set_service_host_lock_file("");
  ::close(holder);
}

}  // namespace
}  // namespace hx::service
