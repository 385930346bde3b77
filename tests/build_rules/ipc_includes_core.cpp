// Must not compile: the command machinery sits below the core and cannot see its headers.
#include "core/state/app_state.h"
