#pragma once
// Breaks the records rule: a records header that pulls in the readers.

#include "ipc/decode.h"
#include "ipc/schema.h"
