#pragma once
// The isolation module's records: profiles, sandboxes, containers, the processes assigned to them
// and the events that happen to them, as the commands answer them. They describe; nothing here
// starts, confines or measures anything.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::isolation {

using platform::SystemTime;

HX_ENUM(IsolationLevel, (None, "None"), (Basic, "Basic"), (Standard, "Standard"),
        (Strict, "Strict"), (Maximum, "Maximum"));
// The last three are never recorded; they exist for the event list and the violation count.
HX_ENUM(IsolationEventType, (SandboxCreated, "SandboxCreated"), (SandboxStarted, "SandboxStarted"),
        (SandboxStopped, "SandboxStopped"), (ContainerCreated, "ContainerCreated"),
        (ContainerStarted, "ContainerStarted"), (ContainerStopped, "ContainerStopped"),
        (ProcessIsolated, "ProcessIsolated"), (ProcessViolation, "ProcessViolation"),
        (ResourceLimitExceeded, "ResourceLimitExceeded"), (SecurityViolation, "SecurityViolation"));
// Only Created, Running and Stopped are ever set.
HX_ENUM(SandboxStatus, (Created, "Created"), (Starting, "Starting"), (Running, "Running"),
        (Stopping, "Stopping"), (Stopped, "Stopped"), (Error, "Error"));
// HostOnly is never set.
HX_ENUM(NetworkAccess, (None, "None"), (HostOnly, "HostOnly"), (NAT, "NAT"), (Bridged, "Bridged"));
// Only Created, Running and Stopped are ever set.
HX_ENUM(ContainerStatus, (Created, "Created"), (Running, "Running"), (Paused, "Paused"),
        (Stopped, "Stopped"), (Error, "Error"));
// Only Running is ever set.
HX_ENUM(ProcessStatus, (Running, "Running"), (Suspended, "Suspended"), (Terminated, "Terminated"),
        (Error, "Error"));

struct ResourceLimits {
  std::optional<float> cpu_cores;  // fractions allowed; not finite is written null
  std::optional<std::uint64_t> memory_mb;
  std::optional<std::uint64_t> disk_mb;
  std::optional<std::uint32_t> network_mbps;
};
HX_RECORD(ResourceLimits, cpu_cores, memory_mb, disk_mb, network_mbps);

// Free texts beginning with allow or block; nothing reads or enforces them.
struct SecurityPolicy {
  std::string id;
  std::string name;
  std::vector<std::string> rules;
};
HX_RECORD(SecurityPolicy, id, name, rules);

struct ProfileSettings {
  bool network_isolation = false;
  bool filesystem_isolation = false;
  bool process_isolation = false;
  ResourceLimits resource_limits;
};
HX_RECORD(ProfileSettings, network_isolation, filesystem_isolation, process_isolation,
          resource_limits);

struct IsolationProfile {
  std::string id;
  std::string name;
  std::string description;
  IsolationLevel isolation_level{};
  ProfileSettings default_settings;
  std::vector<std::string> allowed_applications;
  std::vector<SecurityPolicy> security_policies;
};
HX_RECORD(IsolationProfile, id, name, description, isolation_level, default_settings,
          allowed_applications, security_policies);

struct IsolationEvent {
  std::string id;
  SystemTime timestamp;
  IsolationEventType event_type{};
  std::optional<std::string> sandbox_id;
  std::optional<std::string> container_id;
  std::optional<std::string> process_id;  // an IsolatedProcess record's id, not a system pid
  std::string description;
  std::string severity;  // every recorded event is "Low"
  ipc::Json details = ipc::Json::object();
};
HX_RECORD(IsolationEvent, id, timestamp, event_type, sandbox_id, container_id, process_id,
          description, severity, details);

struct Sandbox {
  std::string id;
  std::string name;
  IsolationLevel isolation_level{};
  SandboxStatus status{};
  SystemTime created_at;
  SystemTime last_used;  // creation, then the latest successful start
  std::vector<std::string> allowed_paths;
  std::vector<std::string> blocked_paths;
  NetworkAccess network_access{};
  ResourceLimits resource_limits;
  std::vector<std::string> processes;  // never filled: isolated processes are kept apart
};
HX_RECORD(Sandbox, id, name, isolation_level, status, created_at, last_used, allowed_paths,
          blocked_paths, network_access, resource_limits, processes);

struct PortMapping {
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  std::string protocol;
};
HX_RECORD(PortMapping, host_port, container_port, protocol);

struct VolumeMount {
  std::string host_path;
  std::string container_path;
  bool read_only = false;
};
HX_RECORD(VolumeMount, host_path, container_path, read_only);

struct SecurityProfile {
  bool privileged = false;
  std::optional<std::string> apparmor_profile;
  std::optional<std::string> seccomp_profile;
  std::vector<std::string> capabilities;
  bool no_new_privileges = false;
};
HX_RECORD(SecurityProfile, privileged, apparmor_profile, seccomp_profile, capabilities,
          no_new_privileges);

struct Container {
  std::string id;
  std::string name;
  std::string image;  // never looked up
  ContainerStatus status{};
  SystemTime created_at;
  std::vector<PortMapping> ports;
  std::vector<VolumeMount> volumes;
  std::map<std::string, std::string> environment;
  SecurityProfile security_profile;
  std::vector<std::string> processes;  // never filled
};
HX_RECORD(Container, id, name, image, status, created_at, ports, volumes, environment,
          security_profile, processes);

struct ResourceUsage {
  float cpu_percent = 0;
  std::uint64_t memory_mb = 0;
  std::uint64_t disk_mb = 0;
  std::uint64_t network_bytes = 0;
};
HX_RECORD(ResourceUsage, cpu_percent, memory_mb, disk_mb, network_bytes);

// A record made from a name: no system process is looked up, so process_id is always 0.
struct IsolatedProcess {
  std::string id;
  std::uint32_t process_id = 0;
  std::string name;
  std::optional<std::string> sandbox_id;
  std::optional<std::string> container_id;
  IsolationLevel isolation_level{};
  SystemTime started_at;
  ProcessStatus status{};
  ResourceUsage resource_usage;
};
HX_RECORD(IsolatedProcess, id, process_id, name, sandbox_id, container_id, isolation_level,
          started_at, status, resource_usage);

struct IsolationDashboard {
  std::uint64_t total_sandboxes = 0;
  std::uint64_t running_sandboxes = 0;
  std::uint64_t total_containers = 0;
  std::uint64_t running_containers = 0;
  std::uint64_t isolated_processes = 0;
  std::uint64_t total_profiles = 0;
  std::uint64_t recent_events = 0;  // the number of events, at most 10
  std::uint64_t security_violations = 0;
};
HX_RECORD(IsolationDashboard, total_sandboxes, running_sandboxes, total_containers,
          running_containers, isolated_processes, total_profiles, recent_events,
          security_violations);

}  // namespace hx::isolation
