// Breaks the module rule: a module that calls the system itself.
#include <unistd.h>
// Breaks the JSON rule: a second compiled copy of the value type.
#include <nlohmann/json.hpp>
