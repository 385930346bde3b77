#pragma once
// A chat message that asks to look at a folder: which folder it names, and the user text that goes
// to the model with the folder's analysis (or the reason there is none) appended.

#include <optional>
#include <string>
#include <string_view>

namespace hx::agent {

// The folder a message asks about, or nothing. It must hold a verb (scan, look at, analyze or
// analyse, check, examine, inspect) and a target word (folder, directory, path, system32, c:\, d:\,
// or system, pc, computer); then the first word of 3 bytes or more that begins with C:\, D:\,
// E:\ or F:\ is the folder as written, or one that is "system32" gives C:\Windows\System32; else
// the words system32, documents, downloads or desktop name a folder, the last three below `profile`
// (joined with "/"), and only when a profile folder is known.
[[nodiscard]] std::optional<std::string> detect_folder_intent(
    std::string_view message, const std::optional<std::string>& profile);
// The same with this user's profile folder.
[[nodiscard]] std::optional<std::string> detect_folder_intent(std::string_view message);

// The text of the user's turn: the message, and for a folder request the folder's analysis as
// compact JSON with a request to read it, or a note with the analysis's failure.
std::string user_turn_text(const std::string& message);

}  // namespace hx::agent
