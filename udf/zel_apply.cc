// udf/zel_apply.cc
// The apply functions and their call protocol.
#include "udf/zel_apply.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kernel/foundation/zel_thread_slot.h"
#include "udf/zel_apply_scratchpad.h"
#include "udf/zel_binding.h"
#include "udf/zel_create_header.h"
#include "udf/zel_lob_access.h"
#include "stored/zel_stored_model.h"
#include "udf/zel_udf_messages.h"

namespace {

// The first reserved word once the statement's first-call work has run.
constexpr int32_t kFirstCallDone = 1;

// The row and the header of the current call, reused call after call; per
// thread, in slots so that the library can unload (ZELThreadSlot).
struct CallBuffers {
    // ValueSource only ever grows this buffer, so its size is not the length of the current row;
    // the terminator marks the end.
    std::vector<char> row;
    // Used by the locator form only; the value form compares the model in place.
    std::vector<char> header;
};
ZELThreadSlot<CallBuffers> tCallBuffers;

// The arguments of one database call that the steps below share, built on the worker's stack. Only
// the state behind pad lasts from one call to the next.
struct Call {
    char* result;
    sqludf_nullind* resultIndicator;
    int family;
    char* sqlstate;
    char* message;
    ZELApply_Scratchpad* pad;
    const sqludf_dbinfo* dbinfo;
    const char* name;
};

// Reports a failure of the first call: messaging starts for the statement
// (its language context stays in the scratchpad until the final call), then
// the message. A set-up that fails has written its own SQLSTATE.
void reportFirstCall(const Call& c, long number) {
    ZELLangContext* context = nullptr;
    if (ZELInitializeMessagingAndTrace(c.name, c.pad, nullptr, c.dbinfo, c.sqlstate, c.message,
                                       &context) != 0) {
        return;
    }
    if (number == 38920) {
        zelReportOutOfMemory(c.sqlstate, c.message);
    } else {
        zelReportLayerMessage(number, c.sqlstate, c.message);
    }
}

// Model and row passed as locators.
struct LocatorSource {
    const sqludf_locator* model;
    const sqludf_locator* row;
    mutable CallBuffers* buffers = nullptr;   // the thread's, found once per call

    CallBuffers& callBuffers() const {
        if (buffers == nullptr) buffers = &tCallBuffers.get();
        return *buffers;
    }

    bool readModel(const Call& c, std::unique_ptr<char[]>& bytes, int32_t& length) const {
        char* buffer = nullptr;
        int status = ZELGetLobFromLocator(model, c.sqlstate, c.message, c.dbinfo, c.name, &buffer,
                                          &length, nullptr);
        // The buffer is taken over before the status is looked at, so one handed out by a failed
        // read is released too.
        bytes.reset(buffer);
        return status == 0;
    }
    bool readRow(const Call& c, const char*& text) const {
        int32_t length = 0;
        std::vector<char>& buffer = callBuffers().row;
        if (ZELReadLobIntoBuffer(row, c.sqlstate, c.message, c.dbinfo, c.name, -1, buffer, &length,
                                 nullptr) != 0) {
            return false;
        }
        // The text points into the thread's buffer and holds only until the next row is read on
        // this thread.
        text = buffer.data();
        return true;
    }
    // 0 the same, 1 different, -1 a failed read (reported).
    int compareHeader(const Call& c, const unsigned char* saved, int32_t n) const {
        int32_t length = 0;
        // This needs a buffer apart from the row's: on the first call the row has already been
        // read when the comparison runs, and its text is still to be scored.
        std::vector<char>& buffer = callBuffers().header;
        if (ZELReadLobIntoBuffer(model, c.sqlstate, c.message, c.dbinfo, c.name, n, buffer, &length,
                                 nullptr) != 0) {
            return -1;
        }
        return std::memcmp(buffer.data(), saved, static_cast<size_t>(n)) == 0 ? 0 : 1;
    }
};

// Model and row passed as large-object values.
struct ValueSource {
    const sqludf_lob* model;
    const sqludf_lob* row;

    // A negative length counts as an empty value, which keeps the casts to size_t below from
    // turning it into a huge size.
    static int32_t lengthOf(const sqludf_lob* value) { return value->length < 0 ? 0 : value->length; }

    bool readModel(const Call& c, std::unique_ptr<char[]>& bytes, int32_t& length) const {
        length = lengthOf(model);
        // The extra zeroed byte ends the text and makes even an empty model a real allocation. The
        // non-throwing form lets the failure be reported here, with messaging started first.
        bytes.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]());
        if (!bytes) {
            reportFirstCall(c, 38920);
            return false;
        }
        std::memcpy(bytes.get(), model->data, static_cast<size_t>(length));
        return true;
    }
    bool readRow(const Call& c, const char*& text) const {
        size_t length = static_cast<size_t>(lengthOf(row));
        std::vector<char>* buffer = nullptr;
        try {
            buffer = &tCallBuffers.get().row;
            // One byte more than the row is needed for the terminator: a row of 5 bytes needs a
            // buffer of 6. A buffer that is already large enough is left alone, so repeated calls
            // do not allocate.
            if (buffer->size() < length + 1) buffer->resize(length + 1);
        } catch (const std::bad_alloc&) {
            // Without a language context messaging has not started for the statement, as when the
            // first call reads its row before the engine is opened. reportFirstCall then starts
            // it; otherwise the message can be written directly.
            if (c.pad->langContext == nullptr) {
                reportFirstCall(c, 38920);
            } else {
                zelReportOutOfMemory(c.sqlstate, c.message);
            }
            return false;
        }
        // When a row of 3 bytes follows one of 10, the old bytes from offset 4 on stay in the
        // buffer, hidden behind the terminator written at offset 3.
        std::memcpy(buffer->data(), row->data, length);
        (*buffer)[length] = '\0';
        text = buffer->data();
        return true;
    }
    // A model value shorter than the saved bytes is a changed model.
    int compareHeader(const Call&, const unsigned char* saved, int32_t n) const {
        // The length test also keeps memcmp from reading past the end of a short value.
        if (lengthOf(model) < n) return 1;
        return std::memcmp(model->data, saved, static_cast<size_t>(n)) == 0 ? 0 : 1;
    }
};

// The first call's work: the model checked and its header kept, the engine
// opened; row receives the row read. False after a reported failure.
template <class Source>
bool firstCall(const Source& source, const Call& c, const char*& row) {
    // The complete model is held only while the engine is opened and is released on return; later
    // calls have just the saved leading bytes.
    std::unique_ptr<char[]> model;
    int32_t length = 0;
    if (!source.readModel(c, model, length)) return false;
    // The row is read before the engine is opened because ZELModelOpen takes it as an argument.
    if (!source.readRow(c, row)) return false;
    ZELStoredModelView view;
    auto* bytes = reinterpret_cast<const unsigned char*>(model.get());
    if (zelReadStoredModel(bytes, static_cast<size_t>(length), view) != 0) {
        reportFirstCall(c, 38914);
        return false;
    }
    size_t saved = view.savedLength();
    auto* copy = new (std::nothrow) unsigned char[saved]();
    if (copy == nullptr) {
        reportFirstCall(c, 38920);
        return false;
    }
    std::memcpy(copy, bytes, saved);
    // The copy goes into the scratchpad before the open, since ZELModelOpen reads the model's
    // header from there. From here on the statement owns it, so the final call releases it even
    // when the open fails or throws.
    c.pad->savedModel = copy;
    c.pad->savedLength = static_cast<int32_t>(saved);
    int status = 0;
    try {
        status = ZELModelOpen(view.text, row, c.pad, c.family, c.dbinfo, c.name, c.sqlstate,
                              c.message);
    } catch (const std::bad_alloc&) {
        status = zelReportOutOfMemory(c.sqlstate, c.message);
    }
    // Status 1 is a warning and counts as opened; only negative values are failures.
    return status >= 0;
}

template <class Source>
void runCall(const Source& source, const sqludf_nullind* modelIndicator,
             const sqludf_nullind* rowIndicator, sqludf_call_type callType, const Call& c) {
    ZELApply_Scratchpad* pad = c.pad;
    if (callType == NBX_FINAL_CALL) {
        int status = ZELModelClose(pad, c.sqlstate, c.message);
        delete[] pad->savedModel;
        // Clearing the pointer and the length leaves the scratchpad without a saved model, so
        // another final call would delete nothing twice.
        pad->savedModel = nullptr;
        pad->savedLength = 0;
        *c.resultIndicator = status < 0 ? NBX_NULL : NBX_NOT_NULL;
        return;
    }
    if (callType != NBX_FIRST_CALL && callType != NBX_NORMAL_CALL) {
        *c.resultIndicator = NBX_NOT_NULL;
        return;
    }
    *c.resultIndicator = NBX_NULL;
    // The result starts as null and empty, so every early return below leaves a null result
    // without further work.
    c.result[0] = '\0';
    if (*modelIndicator == NBX_NULL || *rowIndicator == NBX_NULL) return;

    const char* row = nullptr;
    // The scratchpad word decides, not the call type, because calls with a null model or row
    // return above. If the first two rows are null, the third call, a normal one, does the
    // first-call work.
    bool first = pad->reserved1 != kFirstCallDone;
    if (first) {
        // The word is set before the work is tried, so a failed set-up is not repeated for each
        // later row. Those rows go on to ZELModelFetch, which finds no engine and reports 38905.
        pad->reserved1 = kFirstCallDone;
        if (!firstCall(source, c, row)) return;
    }
    // The copy is missing when the first call failed before making it, for instance on a model
    // that did not pass the check; there is then nothing to compare with.
    if (pad->savedModel != nullptr) {
        int compared = source.compareHeader(c, pad->savedModel, pad->savedLength);
        if (compared < 0) return;
        // The open engine was built from the saved model, so a row that comes with another model
        // is refused rather than scored; the engine is not opened again.
        if (compared > 0) {
            zelReportLayerMessage(38916, c.sqlstate, c.message);
            return;
        }
    }
    // On the first call firstCall has already read the row. On later calls the read waits until
    // the model has been compared, so a changed model costs no row read.
    if (!first && !source.readRow(c, row)) return;
    int status = 0;
    try {
        status = ZELModelFetch(row, pad, c.sqlstate, c.message, c.result, NBX_APPLY_RESULT_SIZE);
    } catch (const std::bad_alloc&) {
        status = zelReportOutOfMemory(c.sqlstate, c.message);
    }
    if (status < 0) {
        // The fetch may have left an unusable string behind on failure, so the result is emptied
        // again while the indicator stays null. A warning status of 1 passes this test and keeps
        // its result.
        c.result[0] = '\0';
        return;
    }
    *c.resultIndicator = NBX_NOT_NULL;
}

// Nothing leaves an entry point (zelNbxBoundary): memory exhaustion is
// 38920, anything else 38900 with message 2530; the result is null.
template <class Source>
void guarded(const Source& source, const sqludf_nullind* modelIndicator,
             const sqludf_nullind* rowIndicator, const sqludf_call_type* callType,
             const Call& c) {
    zelNbxBoundary(c.name, c.resultIndicator, c.sqlstate, c.message,
                   [&] { runCall(source, modelIndicator, rowIndicator, *callType, c); });
}

}  // namespace

void zelModelGenericApply(const sqludf_locator* model, const sqludf_locator* row, char* result,
                          const sqludf_nullind* modelIndicator, const sqludf_nullind* rowIndicator,
                          sqludf_nullind* resultIndicator, int family, char* sqlstate,
                          const char* /*functionName*/, const char* /*specificName*/,
                          char* message, sqludf_scratchpad* scratchpad,
                          const sqludf_call_type* callType, const sqludf_dbinfo* dbinfo,
                          const char* name) {
    Call c{result, resultIndicator, family, sqlstate, message, zelApplyScratchpad(scratchpad),
           dbinfo, name};
    // The source object lives for this one call, so the buffer pointer it caches is looked up
    // again on the next.
    guarded(LocatorSource{model, row}, modelIndicator, rowIndicator, callType, c);
}

// Follows the same protocol as the locator form through the same runCall; the two differ only in
// how the bytes of model and row are obtained and compared.
void zelModelGenericApplyF(const sqludf_lob* model, const sqludf_lob* row, char* result,
                           const sqludf_nullind* modelIndicator, const sqludf_nullind* rowIndicator,
                           sqludf_nullind* resultIndicator, int family, char* sqlstate,
                           const char* /*functionName*/, const char* /*specificName*/,
                           char* message, sqludf_scratchpad* scratchpad,
                           const sqludf_call_type* callType, const sqludf_dbinfo* dbinfo,
                           const char* name) {
    Call c{result, resultIndicator, family, sqlstate, message, zelApplyScratchpad(scratchpad),
           dbinfo, name};
    guarded(ValueSource{model, row}, modelIndicator, rowIndicator, callType, c);
}

// The body uses the parameter names that ZEL_APPLY_ENTRY declares, so renaming one there breaks
// this macro. The fixed name passed last is the one handed to messaging; the workers ignore the
// function and specific names that come from the database. Both forms of a family pass the same
// name.
#define ZEL_APPLY_DEFINE(fn, Arg, worker, family, name)                                        \
    ZEL_APPLY_ENTRY(fn, Arg) {                                                                 \
        worker(model, row, result, modelIndicator, rowIndicator, resultIndicator, family,       \
               sqlstate, functionName, specificName, message, scratchpad, callType, dbinfo,     \
               name);                                                                           \
    }

extern "C" {
ZEL_APPLY_DEFINE(udf_applyClassifMdl, sqludf_locator, zelModelGenericApply,
                 ZEL_FAMILY_CLASSIFICATION, "DM_applyClasModel")
ZEL_APPLY_DEFINE(udf_applyClassifMdlF, sqludf_lob, zelModelGenericApplyF,
                 ZEL_FAMILY_CLASSIFICATION, "DM_applyClasModel")
ZEL_APPLY_DEFINE(udf_applyClusterMdl, sqludf_locator, zelModelGenericApply, ZEL_FAMILY_CLUSTERING,
                 "DM_applyClusModel")
ZEL_APPLY_DEFINE(udf_applyClusterMdlF, sqludf_lob, zelModelGenericApplyF, ZEL_FAMILY_CLUSTERING,
                 "DM_applyClusModel")
ZEL_APPLY_DEFINE(udf_applyRegressMdl, sqludf_locator, zelModelGenericApply,
                 ZEL_FAMILY_PREDICTION, "DM_applyRegModel")
ZEL_APPLY_DEFINE(udf_applyRegressMdlF, sqludf_lob, zelModelGenericApplyF, ZEL_FAMILY_PREDICTION,
                 "DM_applyRegModel")
}
