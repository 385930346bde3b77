// Must not compile: a feature module cannot see another module's headers.
#include "modules/probe/probe.h"
#include "modules/scanner/scan_state.h"
