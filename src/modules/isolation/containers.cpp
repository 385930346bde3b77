/*
 * Creates a container record by handing create_record a profile id and a callback that builds the
 * record. Each container starts as Created with the same security profile, whatever image or
 * isolation profile was named.
 */
#include "modules/isolation/containers.h"

#include "core/text/uuid.h"
#include "modules/isolation/record_lifecycle.h"

namespace hx::isolation {

namespace {

SecurityProfile fixed_security_profile() {
  return {.privileged = false,
          .apparmor_profile = "docker-default",
          .seccomp_profile = "docker-default",
          .capabilities = {"NET_BIND_SERVICE"},
          .no_new_privileges = true};
}

}  // namespace

std::expected<std::string, std::string> create_container(const std::string& name,
                                                         const std::string& image,
                                                         const std::string& profile_id) {
  // Of the profile only its existence and name matter.
  const auto created = platform::clock().now();
  // The id is generated in the capture, when the lambda is made, so the callback only copies
  // values that are ready. It holds the name and image by reference, so it must not be kept beyond
  // this call.
  return create_record<Container>(profile_id,
                                  [&, id = core::new_uuid_string()](const IsolationProfile&) {
                                    return Container{.id = id,
                                                     .name = name,
                                                     .image = image,
                                                     .status = ContainerStatus::Created,
                                                     .created_at = created,
                                                     .security_profile = fixed_security_profile()};
                                  });
}

}  // namespace hx::isolation
