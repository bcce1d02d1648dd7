// kernel/foundation/zel_system_variables.h
// The system's own variables (trace file and trace level of the database
// layers) as the process sees them: a value set in the kernel's table wins
// over the environment variable of the same name.
//
// The table lets a database caller change the trace settings of a running
// agent process without touching the process environment, which other
// threads of the host read at the same time. It holds only what a layer
// decided to accept; names and values are not checked here.
// Thread-safe: every function takes the table's lock.
#ifndef ZEL_SYSTEM_VARIABLES_H
#define ZEL_SYSTEM_VARIABLES_H

#include <string>

#include "kernel/foundation/zel_export.h"

// Sets the table's value of `name` (an empty value is a value: it hides the
// environment's). Throws std::bad_alloc when the entry cannot be stored.
ZEL_EXPORT void zelSetSystemVariable(const char* name, const char* value);

// The value of `name`: the table's, else the environment's. False (value
// cleared) when neither has it.
ZEL_EXPORT bool zelSystemVariable(const char* name, std::string& value);

// Empties the table, so that the environment counts again.
ZEL_EXPORT void zelClearSystemVariables();

#endif
