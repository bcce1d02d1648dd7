// udf/zel_apply.h
// The apply functions: one table row scored per call with a stored model,
// over a statement's first, normal and final calls (sqludf_call_type), with
// the statement's state in its scratchpad (udf/zel_apply_scratchpad.h).
//
// Entry points (extern "C", called by the database), thirteen arguments: the
// model, the row string (locators, or large-object values in the F forms),
// the result (NBX_APPLY_RESULT_SIZE bytes), the null indicators of model,
// row and result, the SQLSTATE, the function name, the specific name, the
// message text, the scratchpad, the call type and the database information.
//
//   udf_applyClassifMdl / ...F   family 3   "DM_applyClasModel"
//   udf_applyClusterMdl / ...F   family 0   "DM_applyClusModel"
//   udf_applyRegressMdl / ...F   family 6   "DM_applyRegModel"
//
// The family reaches the binding (udf/zel_binding.h), which opens whatever
// engine of this library the stored model's kind names.
//
// Protocol, by call type first:
//   final call  closes the engine, ends messaging, releases the language
//               context and the saved header, whatever the null indicators;
//               result indicator -1 when the close fails, else 0;
//   first or normal call with a null model or row: a null result, nothing
//               else;
//   the first call of the statement with model and row (the first reserved
//               word of the scratchpad records that it ran): reads and checks
//               the stored model (38914), keeps a copy of its header and
//               model block, opens the engine; a failure gives a null result,
//               and later rows then give 38905;
//   every call with model and row: compares the model's header and model
//               block with the copy (38916 when they differ, a shorter model
//               value included), reads the row, scores it and writes the
//               result string (38919 when it does not fit; never cut).
// Any other call type sets the result indicator to 0 and does nothing else.
// After the first call no call allocates memory for the row or the header
// comparison: both are read into per-thread buffers that are reused.
//
// Threads: all calls of a statement must come on the thread of its first
// call; statements on different threads share nothing.
#ifndef ZEL_APPLY_H
#define ZEL_APPLY_H

#include "kernel/foundation/zel_export.h"
#include "platform/nbx/nbx_udf.h"

// The workers; the entry points pass their family and name.
void zelModelGenericApply(const sqludf_locator* model, const sqludf_locator* row, char* result,
                          const sqludf_nullind* modelIndicator, const sqludf_nullind* rowIndicator,
                          sqludf_nullind* resultIndicator, int family, char* sqlstate,
                          const char* functionName, const char* specificName, char* message,
                          sqludf_scratchpad* scratchpad, const sqludf_call_type* callType,
                          const sqludf_dbinfo* dbinfo, const char* name);
void zelModelGenericApplyF(const sqludf_lob* model, const sqludf_lob* row, char* result,
                           const sqludf_nullind* modelIndicator, const sqludf_nullind* rowIndicator,
                           sqludf_nullind* resultIndicator, int family, char* sqlstate,
                           const char* functionName, const char* specificName, char* message,
                           sqludf_scratchpad* scratchpad, const sqludf_call_type* callType,
                           const sqludf_dbinfo* dbinfo, const char* name);

#define ZEL_APPLY_ENTRY(fn, Arg)                                                              \
    ZEL_EXPORT void fn(const Arg* model, const Arg* row, char* result,                        \
                       const sqludf_nullind* modelIndicator, const sqludf_nullind* rowIndicator, \
                       sqludf_nullind* resultIndicator, char* sqlstate, const char* functionName, \
                       const char* specificName, char* message, sqludf_scratchpad* scratchpad, \
                       const sqludf_call_type* callType, const sqludf_dbinfo* dbinfo)

extern "C" {
ZEL_APPLY_ENTRY(udf_applyClassifMdl, sqludf_locator);
ZEL_APPLY_ENTRY(udf_applyClassifMdlF, sqludf_lob);
ZEL_APPLY_ENTRY(udf_applyClusterMdl, sqludf_locator);
ZEL_APPLY_ENTRY(udf_applyClusterMdlF, sqludf_lob);
ZEL_APPLY_ENTRY(udf_applyRegressMdl, sqludf_locator);
ZEL_APPLY_ENTRY(udf_applyRegressMdlF, sqludf_lob);
}

#endif
