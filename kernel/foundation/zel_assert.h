// kernel/foundation/zel_assert.h
// Run-time checks: the replaceable assertion handler and the routine that
// handles a failed assertion, a flush of the standard streams, and the
// diagnostic writers of the environment check.
//
// The diagnostics never start a command processor and never write secrets:
// the value of an environment variable whose name contains PASSWORD,
// PASSWD, SECRET, TOKEN or KEY (in any case) is written as "****".
#ifndef ZEL_ASSERT_H
#define ZEL_ASSERT_H

#include <atomic>
#include <iosfwd>
#include "kernel/foundation/zel_export.h"

using ZELAssertHandlerFunction = void (*)(const char* expression, const char* fileName,
                                          int line);

// The installed assertion handler; null until one is installed.
extern ZEL_EXPORT std::atomic<ZELAssertHandlerFunction> ZelAssertHandler;

// Installs the handler (null removes it); returns the one installed before.
ZEL_EXPORT ZELAssertHandlerFunction zelSetAssertHandler(ZELAssertHandlerFunction handler);

// Handles a failed assertion:
// 1. appends "Assert failed: <expression>, file <file>, line <line>" to a new
//    file "zelAssertion......" of the temporary directory, which stays;
// 2. calls the installed handler, or, when there is none, writes
//    "ZEL Assertion failed: <expression>, file <file>, line <line>" to
//    standard error;
// 3. flushes the standard streams.
// With a handler installed it then returns, so that the failure ends the
// statement, not the host process; without one the process ends (abort).
ZEL_EXPORT void zelCatchAssertException(const char* expression, const char* fileName, int line);

// Flushes C stdout and stderr and std::cout, std::cerr.
ZEL_EXPORT void zelFlushAllStreams();

// Environment check: error number, selected environment variables, a trial
// write of 10000 bytes to a new temporary file, and the process environment.
ZEL_EXPORT void zelEnvChecks(std::ostream& out);

// When errno is set: writes "<label> errno=<n> <system text>" and clears it.
ZEL_EXPORT void zelTraceErrnoCheck(const char* label, std::ostream& out);

// Writes "<name> = '<value>'", or "<name> = NULL" when the variable is not set.
ZEL_EXPORT void zelTraceShowEnvVar(const char* name, std::ostream& out);

// Writes every variable of the process environment as "<name>=<value>", one a
// line, followed by "EOF".
ZEL_EXPORT void zelTraceEnvironment(std::ostream& out);

// Trial write of n bytes 'X' to the path, which is created with mode 0600 or
// truncated; a symbolic link at the path is not followed. 0 when the bytes
// were written (the file is then removed), -1 otherwise.
ZEL_EXPORT int zelTraceTryWrite(const char* path, int n, std::ostream& out);

// Diagnostic form of a shell command. No command processor is started: the
// command "set" writes the process environment (zelTraceEnvironment); any
// other command writes "shellCmd: '<command>' not run".
ZEL_EXPORT void zelTraceSystemCall(const char* command, std::ostream& out);

#endif
