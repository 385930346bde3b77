// `sc create | description | failure | query | start | stop | delete <service> ...` in sc's own
// output (on standard output, errors included) and exit codes. Its area of the state:
//
//   "services": {"HalvorixService": {"display_name": "...", "bin_path": "\"/path\" --service",
//                "start_type": "auto", "description": "...", "failure_reset": "86400",
//                "failure_actions": "restart/60000/...", "pid": 4242, "start_ticks": 123,
//                "stop_requested": false}}
//
// `sc query type= service [state= all | inactive]` lists a fresh Windows 11's services (a built-in
// table, their states changed by {"service_states": {"wuauserv": "stopped"}}) with the installed
// ones, in case-insensitive name order.
//
// A service really starts only when its binary path names this program's own executable with
// "--service": then `sc start` runs it detached, its output appended to "services.log" beside the
// state, and `sc stop` sends it SIGTERM. Nothing restarts a service that ended on its own.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/detached_process.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/process_context.h"

namespace hx::platform::emulated_windows {
namespace {

// The key under which installed services are recorded, by name. create adds the object when it is
// not there yet, so the functions that look in it first cope with a document that lacks it.
constexpr const char* kScArea = "services";
constexpr const char* kOutputFile = "services.log";

constexpr std::string_view kScUsage =
    "DESCRIPTION:\r\n"
    "        SC is a command line program used for communicating with the\r\n"
    "        Service Control Manager and services.\r\n"
    "USAGE:\r\n"
    "        sc <server> [command] [service name] <option1> <option2>...\r\n"
    "\r\n";

// One refusal as sc reports it. The code serves twice, as the tool's exit code and as the number
// printed after FAILED, so the two cannot drift apart. The text is a view and must point at
// storage that outlives the constant, as a string literal does.
struct ScError {
  int code;
  std::string_view text;
};
// Given to each command that changes something while the state is not elevated; both forms of
// query are answered before that test.
constexpr ScError kScAccessDenied{5, "Access is denied."};
constexpr ScError kNoSuchService{1060,
                                 "The specified service does not exist as an installed service."};
constexpr ScError kAlreadyExists{1073, "The specified service already exists."};
constexpr ScError kAlreadyRunning{1056, "An instance of the service is already running."};
constexpr ScError kNotStarted{1062, "The service has not been started."};
// Given by start when the recorded binary path is not one that startable_command accepts.
constexpr ScError kNoResponse{
    1053, "The service did not respond to the start or control request in a timely fashion."};
// Given by create when binPath= is not there, and by the listing for a type other than service or
// an unknown state= word.
constexpr ScError kBadParameter{87, "The parameter is incorrect."};

// `call` names the Windows API function that sc would blame. With "OpenService" and kNoSuchService
// the output begins "[SC] OpenService FAILED 1060:" and the exit code is 1060.
ToolOutput failure(std::string_view call, const ScError& error) {
  return ToolOutput{
      error.code, fmt::format("[SC] {} FAILED {}:\r\n\r\n{}\r\n\r\n", call, error.code, error.text),
      ""};
}

ToolOutput success(std::string_view call) {
  return ToolOutput{0, fmt::format("[SC] {} SUCCESS\r\n", call), ""};
}

// "binPath= value" in one argument, or "binPath=" followed by the value: option names are
// matched without regard to case, as sc does.
std::map<std::string, std::string> options_of(const std::vector<std::string>& args,
                                              std::size_t first) {
  std::map<std::string, std::string> options;
  for (std::size_t i = first; i < args.size(); ++i) {
    // Splits at the first "= ", so a later one stays in the value. In "binPath= /a --service" the
    // equals sign is at 7: the key is the first 7 characters in lower case and the value starts at
    // 9. An argument such as "start=auto", with no space and no final equals sign, matches neither
    // form and is passed over.
    const auto equals = args[i].find("= ");
    if (equals != std::string::npos) {
      options[ascii_lower(args[i].substr(0, equals))] = args[i].substr(equals + 2);
    } else if (args[i].ends_with('=') && i + 1 < args.size()) {
      // The two-argument form: "type=" then "service" gives type -> service. A name that ends the
      // line with no value after it is dropped, so for the caller the option was not given. When
      // an option comes twice, the later value wins.
      options[ascii_lower(args[i].substr(0, args[i].size() - 1))] = args[i + 1];
      // Steps over the value, so that a value which itself looks like an option is not read as
      // one.
      ++i;
    }
  }
  return options;
}

// The recorded name that matches `name` without regard to case, as service names do.
[[nodiscard]] std::optional<std::string> find_service(const StateDocument& document,
                                                      std::string_view name) {
  if (!document.contains(kScArea)) return std::nullopt;
  for (const auto& [recorded, service] : document[kScArea].items()) {
    // Callers index the area with this spelling and not with the user's: JSON keys are
    // case-sensitive, and indexing a mutable document with "halvorixservice" would add a second
    // record beside "HalvorixService".
    if (equal_ignoring_ascii_case(recorded, name)) return recorded;
  }
  return std::nullopt;
}

// Rebuilds the process handle from the two fields that start records. A service that was created
// but never started has no pid and gives a default-constructed handle.
DetachedProcess process_of(const StateDocument& service) {
  if (!service.contains("pid") || !service["pid"].is_number_integer()) return {};
  return DetachedProcess{service["pid"].get<std::int64_t>(),
                         service.value("start_ticks", std::uint64_t{0})};
}

// 4 RUNNING while the process lives, 3 STOP_PENDING after a stop until it ends, else 1 STOPPED.
int state_of(const StateDocument& service) {
  // Liveness is asked anew each time and comes before the flag, so a recorded pid or stop request
  // cannot keep an ended service from showing as stopped. 2 START_PENDING never comes from here;
  // only the answer of start prints it.
  if (!detached_process_alive(process_of(service))) return 1;
  return service.value("stop_requested", false) ? 3 : 4;
}

// A row of the built-in table. Its members are views of string literals, which lets the whole
// table be constexpr.
struct BuiltinService {
  std::string_view name;
  std::string_view display_name;
  std::string_view type;  // sc's TYPE column
  bool running;
};

// The blanks at the end belong to the TYPE column's text and are printed as they stand.
constexpr std::string_view kShared = "30  WIN32  ";
constexpr std::string_view kOwn = "10  WIN32_OWN_PROCESS  ";

// A fresh Windows 11 machine's services (a selection), the security ones running.
constexpr BuiltinService kBuiltinServices[] = {
    {"Appinfo", "Application Information", kShared, true},
    {"AudioEndpointBuilder", "Windows Audio Endpoint Builder", kShared, true},
    {"Audiosrv", "Windows Audio", kOwn, true},
    {"BFE", "Base Filtering Engine", kShared, true},
    {"BITS", "Background Intelligent Transfer Service", kShared, true},
    {"CryptSvc", "Cryptographic Services", kShared, true},
    {"DcomLaunch", "DCOM Server Process Launcher", kShared, true},
    {"Dhcp", "DHCP Client", kShared, true},
    {"Dnscache", "DNS Client", kShared, true},
    {"EventLog", "Windows Event Log", kShared, true},
    {"LanmanServer", "Server", kShared, true},
    {"LanmanWorkstation", "Workstation", kShared, true},
    {"mpssvc", "Windows Defender Firewall", kShared, true},
    {"RemoteRegistry", "Remote Registry", kShared, false},
    {"RpcSs", "Remote Procedure Call (RPC)", kShared, true},
    {"Schedule", "Task Scheduler", kShared, true},
    {"Spooler", "Print Spooler", kOwn, true},
    {"TermService", "Remote Desktop Services", kShared, false},
    {"W32Time", "Windows Time", kShared, false},
    {"WinDefend", "Microsoft Defender Antivirus Service", kOwn, true},
    {"WinRM", "Windows Remote Management (WS-Management)", kShared, false},
    {"wscsvc", "Security Center", kShared, true},
    {"wuauserv", "Windows Update", kShared, true},
};

// The common form of built-in and installed services, so that both can be sorted and printed
// together. It owns its strings because the installed ones come out of JSON values. The state is a
// code from state_of or builtin_state: 1, 3 or 4.
struct ListedService {
  std::string name;
  std::string display_name;
  std::string type;
  int state;
};

// An entry of the listing: the names, then sc's status block.
std::string listing_entry(const ListedService& service) {
  // Indexed directly by the state code. Codes start at 1, so slot 0 is only a filler, and a code
  // above 4 would read past the end.
  static constexpr std::string_view kNames[] = {"", "STOPPED", "START_PENDING", "STOP_PENDING",
                                                "RUNNING"};
  // Only state 1 counts as stopped; a service in state 3 still gets the flags and exit code of a
  // running one.
  const bool stopped = service.state == 1;
  return fmt::format(
      "\r\nSERVICE_NAME: {}\r\nDISPLAY_NAME: {}\r\n"
      "        TYPE               : {}\r\n"
      "        STATE              : {}  {} \r\n"
      "                                {}\r\n"
      "        WIN32_EXIT_CODE    : {}\r\n"
      "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
      "        CHECKPOINT         : 0x0\r\n"
      "        WAIT_HINT          : 0x0\r\n",
      service.name, service.display_name, service.type, service.state, kNames[service.state],
      stopped ? "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)"
              : "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)",
      stopped ? "1077  (0x435)" : "0  (0x0)");
}

// The built-in state of `name`: the "service_states" area's word, else the table's.
int builtin_state(const StateDocument& document, const BuiltinService& service) {
  // The area is optional, and one that is not an object is ignored in favour of the table's own
  // state.
  const auto area = document.find("service_states");
  if (area != document.end() && area->is_object()) {
    for (const auto& [name, state] : area->items()) {
      // An entry whose value is not a string is passed over. For a string, "running" in any case
      // gives 4 and every other word gives 1, so {"wuauserv": "stopped"} lists that service as
      // stopped.
      if (equal_ignoring_ascii_case(name, service.name) && state.is_string())
        return equal_ignoring_ascii_case(state.get<std::string>(), "running") ? 4 : 1;
    }
  }
  return service.running ? 4 : 1;
}

// The block that query, start and stop print for one service. It differs from a listing entry:
// there is no display name, the type is fixed, and the PID and FLAGS lines appear only when a pid
// is passed, which start alone does. The state must be 1 to 4, as it indexes kNames.
std::string status_block(std::string_view name, int state, std::optional<std::int64_t> pid) {
  static constexpr std::string_view kNames[] = {"", "STOPPED", "START_PENDING", "STOP_PENDING",
                                                "RUNNING"};
  const std::string_view flags = state == 1 || state == 2
                                     ? "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)"
                                     : "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)";
  // The wait hint is nonzero only for the two pending states, 2 and 3, where a caller is expected
  // to ask again.
  std::string out = fmt::format(
      "\r\nSERVICE_NAME: {} \r\n"
      "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
      "        STATE              : {}  {} \r\n"
      "                                {}\r\n"
      "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
      "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
      "        CHECKPOINT         : 0x0\r\n"
      "        WAIT_HINT          : {}\r\n",
      name, state, kNames[state], flags, state == 2 || state == 3 ? "0x7d0" : "0x0");
  if (pid)
    out +=
        fmt::format("        PID                : {}\r\n        FLAGS              : \r\n", *pid);
  return out;
}

// The program and arguments of a binary path: a quoted or a bare program, then words.
std::vector<std::string> split_bin_path(std::string_view path) {
  std::vector<std::string> words;
  std::size_t i = 0;
  if (!path.empty() && path.front() == '"') {
    // Only a quote at the very front is special. For "/path" --service, with its quotes, the
    // closing quote is at 6, the program is the 5 characters from 1, and the words go on from 7.
    // Without a closing quote the result is empty, which startable_command refuses.
    const auto close = path.find('"', 1);
    if (close == std::string_view::npos) return {};
    words.emplace_back(path.substr(1, close - 1));
    i = close + 1;
  }
  while (i < path.size()) {
    while (i < path.size() && path[i] == ' ') ++i;
    // With no further blank, find gives npos and min turns it into the length, so the last word
    // runs to the end. After trailing blanks, end equals i and no empty word is added.
    const auto end = std::min(path.find(' ', i), path.size());
    if (end > i) words.emplace_back(path.substr(i, end - i));
    i = end;
  }
  return words;
}

// This program in service mode, and nothing else, is started for real.
[[nodiscard]] std::optional<std::vector<std::string>> startable_command(std::string_view bin_path) {
  auto words = split_bin_path(bin_path);
  auto self = executable_path();
  // Exactly two words are accepted, so a further argument, or an unquoted program path with a
  // blank in it, makes the service one that cannot be started.
  if (words.size() != 2 || words[1] != "--service" || !self) return std::nullopt;
  std::error_code error;
  // Compares the files and not the spelling, so a symbolic link or a relative path to this
  // executable also matches. With the error_code overload a path that does not exist gives false
  // instead of throwing.
  if (!std::filesystem::equivalent(words[0], *self, error)) return std::nullopt;
  // The command is built from this program's own path, so the recorded text decides only whether
  // to start and is never itself executed.
  return std::vector<std::string>{self->string(), "--service"};
}

class ScTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "sc"; }

  // The order of the tests decides which answer wins: too few arguments, an unreadable state, the
  // queries, an unknown command, missing elevation, and then an unknown service. The document read
  // here is a snapshot for these tests; the commands that write look the service up again inside
  // their own update.
  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    if (args.size() < 2) return ToolOutput{1, std::string(kScUsage), ""};
    const std::string command = ascii_lower(args[0]);
    auto document = state.read();
    if (!document) return cannot_read(document.error());
    // An equals sign in the first argument marks an option, not a service name, so `query type=
    // service` is a listing while `query HalvorixService` asks for one service. Options are
    // therefore read from index 1 here, but from 2 in create and failure, where index 1 is the
    // name.
    if (command == "query" && args[1].find('=') != std::string::npos)
      return listing(*document, options_of(args, 1));
    if (command == "query") return query(*document, args[1]);
    auto elevated = state.elevated();
    if (!elevated) return cannot_read(elevated.error());
    const bool known = command == "create" || command == "description" || command == "failure" ||
                       command == "start" || command == "stop" || command == "delete";
    if (!known) return ToolOutput{1, std::string(kScUsage), ""};
    // create fails one call earlier than the others, because it would open the service manager and
    // not an existing service.
    if (!*elevated)
      return failure(command == "create" ? "OpenSCManager" : "OpenService", kScAccessDenied);
    if (command == "create") return create(state, args);
    if (!find_service(*document, args[1])) return failure("OpenService", kNoSuchService);
    if (command == "description") return describe(state, args);
    if (command == "failure") return set_failure_actions(state, args);
    if (command == "start") return start(state, args[1]);
    if (command == "stop") return stop(state, args[1]);
    return remove(state, args[1]);
  }

 private:
  // Turns a state that could not be read, locked or written into a failure of the tool itself, as
  // opposed to an sc error with its own output and exit code.
  [[nodiscard]] static ToolResult cannot_read(const std::string& why) {
    return std::unexpected(ToolError{ToolFailure::CannotStart, why});
  }

  // Applies `change` to the named service's record, under the state's lock.
  [[nodiscard]] static std::expected<StateDocument, std::string> change_service(
      EmulatedState& state, std::string_view name,
      const std::function<void(StateDocument&)>& change) {
    // Must stay with update, which runs its change once. EmulatedState::update_if can run it
    // twice, and the changes passed here start and signal processes. For a name that is not
    // recorded `change` is not called, and the returned document does not say so; start and stop
    // notice it by their empty answer.
    return state.update([&](StateDocument& document) {
      auto recorded = find_service(document, name);
      if (recorded) change(document[kScArea][*recorded]);
    });
  }

  // state= all lists every service, inactive the stopped ones, and by default the running ones.
  [[nodiscard]] static ToolResult listing(const StateDocument& document,
                                          std::map<std::string, std::string> options) {
    const std::string wanted = options.contains("state") ? ascii_lower(options["state"]) : "active";
    if ((options.contains("type") && ascii_lower(options["type"]) != "service") ||
        (wanted != "all" && wanted != "active" && wanted != "inactive"))
      return failure("EnumQueryServicesStatus", kBadParameter);
    std::vector<ListedService> services;
    for (const auto& service : kBuiltinServices) {
      // An installed service hides a built-in one of the same name, whatever the case, so that the
      // name is listed once.
      if (find_service(document, service.name)) continue;
      services.push_back({std::string(service.name), std::string(service.display_name),
                          std::string(service.type), builtin_state(document, service)});
    }
    if (document.contains(kScArea) && document[kScArea].is_object()) {
      for (const auto& [name, service] : document[kScArea].items())
        services.push_back(
            {name, service.value("display_name", name), std::string(kOwn), state_of(service)});
    }
    std::ranges::sort(services, [](const ListedService& a, const ListedService& b) {
      return ascii_lower(a.name) < ascii_lower(b.name);
    });
    std::string out;
    for (const auto& service : services) {
      const bool stopped = service.state == 1;
      // For "inactive" the comparison is true == stopped and keeps the stopped services; for
      // "active" it is false == stopped and keeps the rest, state 3 among them.
      if (wanted == "all" || (wanted == "inactive") == stopped) out += listing_entry(service);
    }
    return ToolOutput{0, out, ""};
  }

  // Prints the name as it was recorded, not as the user typed it.
  [[nodiscard]] static ToolResult query(const StateDocument& document, std::string_view name) {
    auto recorded = find_service(document, name);
    if (!recorded) return failure("EnumQueryServicesStatus:OpenService", kNoSuchService);
    return ToolOutput{
        0, status_block(*recorded, state_of(document[kScArea][*recorded]), std::nullopt), ""};
  }

  [[nodiscard]] static ToolResult create(EmulatedState& state,
                                         const std::vector<std::string>& args) {
    auto options = options_of(args, 2);
    if (!options.contains("binpath")) return failure("CreateService", kBadParameter);
    // Carries the outcome out of the change, which returns nothing. The name is tested inside the
    // update, under the lock, so of two concurrent creates of one name the second sees the first
    // one's record and answers 1073.
    bool existed = false;
    auto written = state.update([&](StateDocument& document) {
      if (find_service(document, args[1])) {
        existed = true;
        return;
      }
      StateDocument service;
      service["display_name"] = options.contains("displayname") ? options["displayname"] : args[1];
      service["bin_path"] = options["binpath"];
      service["start_type"] = options.contains("start") ? options["start"] : "demand";
      document[kScArea][args[1]] = service;
    });
    if (!written) return cannot_read(written.error());
    if (existed) return failure("CreateService", kAlreadyExists);
    return success("CreateService");
  }

  [[nodiscard]] static ToolResult describe(EmulatedState& state,
                                           const std::vector<std::string>& args) {
    // Without a text the description becomes empty, and an earlier one is replaced.
    const std::string text = args.size() > 2 ? args[2] : "";
    auto written = change_service(state, args[1],
                                  [&](StateDocument& service) { service["description"] = text; });
    if (!written) return cannot_read(written.error());
    return success("ChangeServiceConfig2");
  }

  [[nodiscard]] static ToolResult set_failure_actions(EmulatedState& state,
                                                      const std::vector<std::string>& args) {
    auto options = options_of(args, 2);
    auto written = change_service(state, args[1], [&](StateDocument& service) {
      // Only the options given are touched, so setting the actions alone keeps an earlier reset
      // period.
      if (options.contains("reset")) service["failure_reset"] = options["reset"];
      if (options.contains("actions")) service["failure_actions"] = options["actions"];
    });
    if (!written) return cannot_read(written.error());
    return success("ChangeServiceConfig2");
  }

  // The state test, the launch and the recording of the pid all happen inside one update. A second
  // `sc start` waits for the lock and then finds the first one's process recorded.
  [[nodiscard]] static ToolResult start(EmulatedState& state, std::string_view name) {
    std::optional<ToolResult> answer;
    auto written = change_service(state, name, [&](StateDocument& service) {
      // A service that is still stopping, state 3, is refused as well, since its process is alive.
      if (state_of(service) != 1) {
        answer = failure("StartService", kAlreadyRunning);
        return;
      }
      auto command = startable_command(service.value("bin_path", std::string()));
      if (!command) {
        answer = failure("StartService", kNoResponse);
        return;
      }
      auto started = start_detached(*command, state.file().parent_path() / kOutputFile);
      if (!started) {
        answer = ToolOutput{
            2, fmt::format("[SC] StartService FAILED 2:\r\n\r\n{}\r\n\r\n", started.error()), ""};
        return;
      }
      service["pid"] = started->pid;
      service["start_ticks"] = started->start_ticks;
      // Without this a service started again after a stop would keep the old flag, and state_of
      // would show it as stopping.
      service["stop_requested"] = false;
      // Answers START_PENDING with the new pid, as sc does right after a start; the next query
      // works out the state from the process itself.
      answer = ToolOutput{0, status_block(name, 2, started->pid), ""};
    });
    if (!written) return cannot_read(written.error());
    // The answer is empty only when the change never ran, because the service was deleted between
    // the snapshot in run and this update.
    return answer ? *answer : failure("OpenService", kNoSuchService);
  }

  [[nodiscard]] static ToolResult stop(EmulatedState& state, std::string_view name) {
    std::optional<ToolResult> answer;
    auto written = change_service(state, name, [&](StateDocument& service) {
      // The signal is sent only to a process that is alive; if sending fails, the answer is the
      // same as for a service that was not started.
      if (state_of(service) == 1 || !stop_detached_process(process_of(service))) {
        answer = failure("ControlService", kNotStarted);
        return;
      }
      // Makes state_of report 3 until the process ends. stop does not wait for that end.
      service["stop_requested"] = true;
      answer = ToolOutput{0, status_block(name, 3, std::nullopt), ""};
    });
    if (!written) return cannot_read(written.error());
    return answer ? *answer : failure("OpenService", kNoSuchService);
  }

  [[nodiscard]] static ToolResult remove(EmulatedState& state, std::string_view name) {
    auto written = state.update([&](StateDocument& document) {
      // A record that is already gone leaves the document as it was, and the command still reports
      // success.
      if (auto recorded = find_service(document, name)) document[kScArea].erase(*recorded);
    });
    if (!written) return cannot_read(written.error());
    return success("DeleteService");
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_sc_tool() {
  return std::make_unique<ScTool>();
}

}  // namespace hx::platform::emulated_windows
