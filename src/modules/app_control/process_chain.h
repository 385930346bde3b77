#pragma once
// A process's chain of parents, one wmic query per process, judged for a document, mail or
// script host that started a shell (living off the land) and for unusual depth.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "modules/app_control/app_control_records.h"

namespace hx::app_control {

// At most this many nodes are collected.
inline constexpr std::size_t kMaxChainNodes = 10;

// The walk from `pid` up through its parents; it ends at a process wmic cannot report, a parent
// id of 0, an id seen before, a wmic that cannot start or time out, or kMaxChainNodes.
std::vector<ProcessChainNode> walk_process_chain(std::uint32_t pid);

// `suspicious` and `reason` of a chain.
ProcessChain judge_process_chain(std::uint32_t pid, std::vector<ProcessChainNode> chain);

// Fails with "Invalid PID" for 0; a process that cannot be found has an empty chain.
std::expected<ProcessChain, std::string> get_process_chain(std::uint32_t pid);

}  // namespace hx::app_control
