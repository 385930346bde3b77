// Must not compile: a record member that its schema does not name.
#include <string>

#include "ipc/schema.h"

namespace probe {

struct Alert {
  std::string id;
  std::string title;
  std::string assigned_to;  // added to the struct, forgotten in the schema
};
HX_RECORD(Alert, id, title);

}  // namespace probe
