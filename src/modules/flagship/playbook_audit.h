#pragma once
// The audit trail of executed playbook actions: one process-wide list, in memory for the life of
// the process, appended to; past 10,000 entries the oldest goes. One reader/writer lock, held
// only to copy or append.

#include <string>
#include <vector>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

// Appends an entry with a new id and the current time, dropping the oldest past 10,000. Of a
// target too long to run, it keeps the first 4,096 bytes, so that the trail's size stays bound.
void new_playbook_audit_entry(const std::string& playbook_id, const std::string& target,
                              const std::string& action, bool success, const std::string& detail);

// Copies of every entry, oldest first.
std::vector<PlaybookAuditEntry> playbook_audit_trail();

}  // namespace hx::flagship
