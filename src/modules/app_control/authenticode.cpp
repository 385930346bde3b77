#include "modules/app_control/authenticode.h"

#include <array>

#include "core/text/unicode_text.h"
#include "ipc/json.h"
#include "platform/ascii_text.h"
#include "platform/file_digest.h"
#include "platform/file_read.h"

namespace hx::app_control {
namespace {

// PowerShell's SignatureStatus values by number.
constexpr std::array<std::string_view, 6> kSignatureStatusNames = {
    "Valid", "UnknownError", "NotSigned", "HashMismatch", "NotTrusted", "NotSupportedFileFormat"};

SignatureInfo failed_signature(const std::string& path, std::string status) {
  return SignatureInfo{path, false, "", std::move(status), ""};
}

// A member as PowerShell writes it or with a lower-case first letter; null when absent.
const ipc::Json* ps_member(const ipc::Json& object, std::string_view name) {
  for (std::string key : {std::string(name),
                          platform::ascii_lower(name.substr(0, 1)) + std::string(name.substr(1))}) {
    const auto found = object.find(key);
    if (found != object.end() && !found->is_null()) return &*found;
  }
  return nullptr;
}

std::string status_text(const ipc::Json* status) {
  if (status == nullptr) return "Unknown";
  if (status->is_string()) return status->get<std::string>();
  if (!status->is_number()) return "Unknown";
  if (status->is_number_unsigned() && status->get<std::uint64_t>() < kSignatureStatusNames.size())
    return std::string(kSignatureStatusNames[status->get<std::uint64_t>()]);
  return "Code(" + ipc::to_compact(*status) + ")";
}

// Text members are text or null; anything else is no signature object.
bool text_or_absent(const ipc::Json* member) {
  return member == nullptr || member->is_string();
}

// The value of one attribute: quotes dropped, each "\" keeps the character after it.
std::string attribute_value(std::string_view raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      value += raw[++i];
    } else if (raw[i] != '"') {
      value += raw[i];
    }
  }
  return value;
}

// Ends of the subject's attributes: commas outside double quotes and not after "\".
std::vector<std::string_view> subject_attributes(std::string_view subject) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < subject.size(); ++i) {
    if (subject[i] == '\\') {
      ++i;
    } else if (subject[i] == '"') {
      quoted = !quoted;
    } else if (subject[i] == ',' && !quoted) {
      parts.push_back(subject.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(subject.substr(std::min(start, subject.size())));
  return parts;
}

}  // namespace

platform::ToolRequest signature_request(const std::string& path) {
  return platform::ToolRequest{
      "powershell",
      {"-NoProfile", "-NonInteractive", "-Command", std::string(kSignatureScript)},
      std::nullopt,
      platform::kToolTimeLimit,
      {"HX_SIG_PATH=" + path}};
}

std::string signer_from_subject(std::string_view subject) {
  for (std::string_view part : subject_attributes(subject)) {
    part = platform::trim_ascii(part);
    if (part.starts_with("CN="))
      return std::string(platform::trim_ascii(attribute_value(part.substr(3))));
  }
  return std::string(subject);
}

SignatureInfo signature_from_run(const std::string& path, const platform::ToolResult& run) {
  if (!run) return failed_signature(path, "Error");
  const std::string text = core::lossy_utf8(run->stdout_text);
  auto parsed = ipc::parse_strict(platform::trim_ascii(text));
  if (!parsed || !parsed->is_object()) return failed_signature(path, "ParseError");
  const ipc::Json* signer = ps_member(*parsed, "Signer");
  const ipc::Json* thumbprint = ps_member(*parsed, "Thumbprint");
  if (!text_or_absent(signer) || !text_or_absent(thumbprint))
    return failed_signature(path, "ParseError");
  SignatureInfo info;
  info.path = path;
  info.status = status_text(ps_member(*parsed, "Status"));
  info.is_signed = info.status == "Valid";
  if (signer != nullptr) info.signer = signer_from_subject(signer->get<std::string>());
  if (thumbprint != nullptr) info.thumbprint = thumbprint->get<std::string>();
  return info;
}

SignatureInfo authenticode_status(const std::string& path) {
  // No environment can carry a NUL, and no file is named by one.
  if (path.find('\0') != std::string::npos) return failed_signature(path, "Error");
  return signature_from_run(path, platform::tool_runner().run(signature_request(path)));
}

std::expected<SignatureInfo, std::string> check_app_signature(const std::string& path) {
  if (!platform::path_exists(path)) return std::unexpected("File not found: " + path);
  // Only a regular file is judged, refused as verify_application refuses it: a folder, pipe or
  // device would otherwise be answered "NotSigned".
  if (auto opened = platform::open_file_to_hash(path); !opened)
    return std::unexpected(std::move(opened.error()));
  return authenticode_status(path);
}

}  // namespace hx::app_control
