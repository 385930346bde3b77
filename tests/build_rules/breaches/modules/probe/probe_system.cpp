// Breaks the module rule: a module that calls the system itself.
#include <unistd.h>
