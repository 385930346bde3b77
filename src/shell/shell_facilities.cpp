/*
 * Carries out what a page asks of the shell, chosen by facility name. run_message unpacks the name
 * and request, run turns exceptions into failure texts, and run_unguarded picks the handler.
 * Saving takes two requests in order: save_dialog grants the path it answers, and write_text_file
 * then writes only to a granted path. listen and unlisten maintain the table from which
 * listeners() finds the handlers of an event.
 */
#include "shell/shell_facilities.h"

#include "shell/link_policy.h"
#include "shell/request_member.h"
#include "shell/save_path.h"

namespace hx::shell {
namespace {

// The result is a reference, so the fallback is static and outlives the call; otherwise it points
// into the request, which must outlive its use. Options that are missing or not an object read as
// empty.
const ipc::Json& options_of(const ipc::Json& request) {
  static const ipc::Json kNone = ipc::Json::object();
  auto it = request.find("options");
  return it != request.end() && it->is_object() ? *it : kNone;
}

}  // namespace

std::expected<ipc::Json, std::string> ShellFacilities::run(const std::string& facility,
                                                           const ipc::Json& request) {
  // Reading JSON as the wrong type throws, as open_dialog's look at "multiple" does when the page
  // sends text there.
  try {
    return run_unguarded(facility, request);
  } catch (const std::exception& e) {
    return std::unexpected("shell facility " + facility + " failed: " + e.what());
  }
}

std::expected<ipc::Json, std::string> ShellFacilities::run_message(const ipc::Json& args) {
  auto facility = request_member<std::string>(args, "facility");
  if (!facility) return std::unexpected("a shell request needs a facility name");
  auto request = args.find("request");
  // A missing request becomes an empty object, so the handler itself reports which fields it
  // needs.
  return run(*facility, request != args.end() ? *request : ipc::Json::object());
}

std::expected<ipc::Json, std::string> ShellFacilities::run_unguarded(const std::string& facility,
                                                                     const ipc::Json& request) {
  if (facility == "open_dialog") return open_dialog(request);
  if (facility == "save_dialog") return save_dialog(request);
  if (facility == "write_text_file") return grants_.write_text_file(request);
  if (facility == "open_link") return open_link(request);
  if (facility == "listen") return listen(request);
  if (facility == "unlisten") return unlisten(request);
  return std::unexpected("Unknown shell facility: " + facility);
}

// Listeners come out in the order they registered, since the map is sorted by rising id. The
// result is a copy, so the table may change while a caller walks through it.
std::vector<EventListener> ShellFacilities::listeners(const std::string& event) const {
  std::vector<EventListener> out;
  for (const auto& [id, listener] : listeners_)
    if (listener.first == event) out.push_back({id, listener.second});
  return out;
}

std::expected<ipc::Json, std::string> ShellFacilities::open_dialog(const ipc::Json& request) {
  const ipc::Json& options = options_of(request);
  auto chosen = native_.open_dialog(options);
  // A cancelled dialog and an empty choice both answer null. With "multiple" set, even a single
  // file answers as a list.
  if (!chosen || chosen->empty()) return ipc::Json(nullptr);
  if (options.value("multiple", false)) return ipc::Json(*chosen);
  return ipc::Json(chosen->front());
}

// The dialog opens in the download folder with the page's proposed name, asks itself before
// it replaces a file, and answers a full path.
std::expected<ipc::Json, std::string> ShellFacilities::save_dialog(const ipc::Json& request) {
  // A copy, because the proposed name is rewritten before the dialog sees it.
  ipc::Json options = options_of(request);
  if (auto name = options.find("defaultPath"); name != options.end() && name->is_string())
    *name = proposed_save_path(name->get<std::string>());
  auto chosen = native_.save_dialog(options);
  if (!chosen) return ipc::Json(nullptr);
  auto target = resolve_save_path(*chosen);
  if (!target) return std::unexpected(target.error());
  // The resolved path is granted and answered, not the dialog's own text: "/a/b/../c.txt" becomes
  // "/a/c.txt". The page has to send back this answer, since grants are compared as exact text.
  grants_.grant(target->path.string());
  return ipc::Json(target->path.string());
}

std::expected<ipc::Json, std::string> ShellFacilities::open_link(const ipc::Json& request) {
  // A missing or mistyped path reads as empty text, which the link policy refuses.
  auto link = request_member<std::string>(request, "path").value_or("");
  if (!link_may_open(link)) return std::unexpected("link not allowed: " + link);
  auto opened = native_.open_uri(link);
  if (!opened) return std::unexpected(opened.error());
  return ipc::Json(nullptr);
}

std::expected<ipc::Json, std::string> ShellFacilities::listen(const ipc::Json& request) {
  auto event = request_member<std::string>(request, "event");
  auto handler = request_member<std::uint32_t>(request, "handler");
  if (!event || !handler) return std::unexpected("listen needs an event and a handler");
  // Ids rise from 1 and are not reused, even after clear_listeners, so a late unlisten with an old
  // id cannot remove a newer listener.
  auto id = next_listener_++;
  listeners_[id] = {*event, *handler};
  return ipc::Json(id);
}

// An id that is missing or already removed also answers null, so unlistening twice does no harm.
std::expected<ipc::Json, std::string> ShellFacilities::unlisten(const ipc::Json& request) {
  if (auto id = request_member<std::uint64_t>(request, "eventId")) listeners_.erase(*id);
  return ipc::Json(nullptr);
}

}  // namespace hx::shell
