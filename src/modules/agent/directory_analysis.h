#pragma once
// What one folder holds, without changing anything: counts, sizes, file types, the 20 largest
// files, files of risky names and a few health notes, closed by a plain-text summary. One listing
// per folder and one look at each entry; no link is followed and no file opened.

#include <expected>
#include <string>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// The whole analysis of the folder `path` (links followed for the folder itself only). A Windows
// path ("C:\Windows\System32") is looked for on the emulated Windows host's drives, as every
// Windows path the program reads is, and its files are shown by their Windows paths. Fails with
// "Directory does not exist: " (for another drive than C: with the reason), "Path is not a
// directory: ", "Failed to read directory …: …" or "Failed to read entry: …".
[[nodiscard]] std::expected<DiskAnalysis, std::string> analyze_directory(const std::string& path);

// The analysis with the exception boundary a command has: what it throws fails it with "Task
// failed: " and the cause. For a walk inside another job; blocks its thread while it walks.
[[nodiscard]] std::expected<DiskAnalysis, std::string> analyze_directory_guarded(
    const std::string& path);

// The record as JSON text without whitespace, as the chat appends it to a message.
std::string compact_analysis_text(const DiskAnalysis& analysis);

}  // namespace hx::agent
