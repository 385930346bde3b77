#pragma once
// The endpoint id that names this computer to the management server: the first 16 hex digits of
// SHA-256 over the host name and the Windows machine GUID, worked out once and kept in the
// setting "endpoint_id".

#include <string>
#include <string_view>

namespace hx::management {

// The DNS host name as the platform reports it (invalid UTF-8 replaced), or "unknown".
std::string host_name_or_unknown();

// The GUID in the output of `reg query HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid`: the
// third word of the first line that holds "MachineGuid" and at least three words, or "no-guid".
std::string machine_guid_from_reg_output(std::string_view output);

// The id for a host name and a machine GUID: SHA-256 over the two texts joined, as 64 lower-case
// hex digits, of which the first 16.
std::string endpoint_id_of(std::string_view host_name, std::string_view machine_guid);

// Works the id out from the machine: reads the host name and runs `reg` (blocks while it runs).
// Reads and writes no setting.
std::string machine_fingerprint();

// The stored id, whatever text it is; else a freshly worked-out one, which it stores. Never fails:
// a failed read or write of the setting is passed over.
std::string ensure_endpoint_id();

}  // namespace hx::management
