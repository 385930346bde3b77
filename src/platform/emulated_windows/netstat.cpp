// `netstat -ano` and `netstat -an`: this machine's own TCP and UDP sockets, read from the kernel's
// tables, in the table Windows prints. It owns no area of the emulated state: sockets are real.

#include "platform/emulated_windows/netstat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/linux/socket_tables.h"
#include "platform/linux/system_info_sources.h"

namespace hx::platform::emulated_windows {
namespace {

namespace ls = linux_sources;
using Family = IpAddress::Family;

constexpr std::string_view kCrlf = "\r\n";
// Each column is padded to its width and followed by one blank; a longer value is written whole.
constexpr std::size_t kProtoWidth = 6, kAddressWidth = 22, kStateWidth = 15;

constexpr std::string_view kNetstatUsage =
    "\r\n"
    "Displays protocol statistics and current TCP/IP network connections.\r\n"
    "\r\n"
    "NETSTAT [-a] [-n] [-o]\r\n"
    "\r\n"
    "  -a            Displays all connections and listening ports.\r\n"
    "  -n            Displays addresses and port numbers in numerical form.\r\n"
    "  -o            Displays the owning process ID associated with each connection.\r\n"
    "\r\n";

struct Row {
  bool udp = false;
  IpAddress local;
  std::uint16_t local_port = 0;
  IpAddress remote;
  std::uint16_t remote_port = 0;
  std::string_view state;
  std::uint32_t pid = 0;
};

// The letters of "-ano", "-a -n -o", "/nao", ... in any case; the table needs all connections in
// numerical form, so -a and -n must both be there. None for anything else.
[[nodiscard]] std::optional<bool> with_pids(const std::vector<std::string>& args) {
  bool all = false, numeric = false, pids = false;
  for (const auto& arg : args) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return std::nullopt;
    for (char c : std::string_view(arg).substr(1)) {
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'a':
          all = true;
          break;
        case 'n':
          numeric = true;
          break;
        case 'o':
          pids = true;
          break;
        default:
          return std::nullopt;
      }
    }
  }
  if (!all || !numeric) return std::nullopt;
  return pids;
}

// The words Windows uses for the TCP states; none for a state it has no word for.
[[nodiscard]] std::optional<std::string_view> windows_state(std::uint8_t kernel) {
  using S = ls::KernelTcpState;
  switch (static_cast<S>(kernel)) {
    case S::Established:
      return "ESTABLISHED";
    case S::SynSent:
      return "SYN_SENT";
    case S::SynReceived:
    case S::NewSynReceived:
      return "SYN_RECEIVED";
    case S::FinWait1:
      return "FIN_WAIT_1";
    case S::FinWait2:
      return "FIN_WAIT_2";
    case S::TimeWait:
      return "TIME_WAIT";
    case S::Close:
      return "CLOSED";
    case S::CloseWait:
      return "CLOSE_WAIT";
    case S::LastAck:
      return "LAST_ACK";
    case S::Listen:
      return "LISTENING";
    case S::Closing:
      return "CLOSING";
    case S::BoundInactive:
      return "BOUND";
  }
  return std::nullopt;
}

std::vector<ls::SocketEntry> read_table(const std::filesystem::path& file, Family family) {
  auto text = ls::read_text_file(file);
  return text ? ls::parse_socket_table(*text, family) : std::vector<ls::SocketEntry>{};
}

std::uint32_t owner_of(const ls::SocketEntry& socket,
                       const std::unordered_map<std::uint64_t, std::uint32_t>& owners) {
  if (socket.inode == 0) return 0;
  auto owner = owners.find(socket.inode);
  return owner == owners.end() ? 0 : owner->second;
}

// The owners are looked up only for a table that shows them: finding them reads every process's
// descriptors, most of the cost on a busy machine.
std::vector<Row> read_rows(const std::filesystem::path& proc_root, bool pids) {
  struct Table {
    const char* file;
    bool udp;
    Family family;
  };
  constexpr std::array<Table, 4> kTables{{{"tcp", false, Family::V4},
                                          {"tcp6", false, Family::V6},
                                          {"udp", true, Family::V4},
                                          {"udp6", true, Family::V6}}};
  const auto owners =
      pids ? ls::read_socket_owners(proc_root) : std::unordered_map<std::uint64_t, std::uint32_t>{};
  std::vector<Row> rows;
  for (const auto& table : kTables) {
    for (const auto& socket : read_table(proc_root / "net" / table.file, table.family)) {
      Row row{table.udp,          socket.local, socket.local_port,       socket.remote,
              socket.remote_port, "",           owner_of(socket, owners)};
      if (!table.udp) {
        auto state = windows_state(socket.state);
        if (!state) continue;
        row.state = *state;
      }
      rows.push_back(row);
    }
  }
  // TCP before UDP, IPv4 before IPv6, then by local and remote address and port.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.udp, a.local, a.local_port, a.remote, a.remote_port) <
           std::tie(b.udp, b.local, b.local_port, b.remote, b.remote_port);
  });
  return rows;
}

std::string endpoint(const IpAddress& address, std::uint16_t port) {
  const std::string text = ip_address_text(address);
  const std::string host = address.family == Family::V6 ? "[" + text + "]" : text;
  return host + ":" + std::to_string(port);
}

void column(std::string& line, std::string_view value, std::size_t width) {
  line += value;
  if (value.size() < width) line.append(width - value.size(), ' ');
  line += ' ';
}

std::string table_line(std::string_view proto, std::string_view local, std::string_view foreign,
                       std::string_view state, std::optional<std::string_view> pid) {
  std::string line = "  ";
  column(line, proto, kProtoWidth);
  column(line, local, kAddressWidth);
  column(line, foreign, kAddressWidth);
  if (pid) {
    column(line, state, kStateWidth);
    line += *pid;
  } else {
    line += state;
  }
  line += kCrlf;
  return line;
}

std::string render(const std::vector<Row>& rows, bool pids) {
  std::string out = "\r\nActive Connections\r\n\r\n";
  out += table_line("Proto", "Local Address", "Foreign Address", "State",
                    pids ? std::optional<std::string_view>("PID") : std::nullopt);
  for (const auto& row : rows) {
    const std::string pid = std::to_string(row.pid);
    out += table_line(row.udp ? "UDP" : "TCP", endpoint(row.local, row.local_port),
                      row.udp ? "*:*" : endpoint(row.remote, row.remote_port), row.state,
                      pids ? std::optional<std::string_view>(pid) : std::nullopt);
  }
  return out;
}

class NetstatTool final : public EmulatedTool {
 public:
  explicit NetstatTool(std::filesystem::path proc_root) : proc_root_(std::move(proc_root)) {}

  std::string_view name() const override { return "netstat"; }

  ToolResult run(const ToolRequest& request, EmulatedState&) override {
    auto pids = with_pids(request.args);
    if (!pids) return ToolOutput{1, std::string(kNetstatUsage), ""};
    return ToolOutput{0, render(read_rows(proc_root_, *pids), *pids), ""};
  }

 private:
  std::filesystem::path proc_root_;
};

}  // namespace

std::unique_ptr<EmulatedTool> make_netstat_tool_reading(std::filesystem::path proc_root) {
  return std::make_unique<NetstatTool>(std::move(proc_root));
}

std::unique_ptr<EmulatedTool> make_netstat_tool() {
  return make_netstat_tool_reading("/proc");
}

}  // namespace hx::platform::emulated_windows
