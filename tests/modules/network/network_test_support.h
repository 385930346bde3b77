#pragma once
// What the network module's tests share: the process-wide state put back around each test, and
// the fixture outputs of Windows tools.

#include <gtest/gtest.h>

#include <string>

#include "support/process_resets.h"

namespace hx::test {

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override { forget_network_state(); }
  void TearDown() override { forget_network_state(); }

  static void forget_network_state() {
    network::reset_network_monitor();
    network::reset_network_stats_sample();
    network::reset_hostname_cache();
  }
};

// A file of tests/fixtures/netstat, whole.
std::string netstat_fixture(const std::string& name);

}  // namespace hx::test
