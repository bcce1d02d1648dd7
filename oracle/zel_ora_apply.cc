// oracle/zel_ora_apply.cc
// The apply road and the result getters of the Oracle scoring libraries.
#include "oracle/zel_ora_apply.h"

#include <cstring>
#include <memory>
#include <new>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_lob.h"
#include "oracle/zel_ora_nls.h"
#include "stored/zel_result_string.h"
#include "stored/zel_stored_model.h"

namespace {

// Scores one row against a stored model per call, and reads single elements out of result texts.
// The first call of a statement reads the model, keeps its header and locator in the session's
// ContextObject and opens the engine; later calls only check that the model is still the same one.
// Both then share the fetch and the copy into call memory. The getters use no session object: they
// search the text they are given and return a string or an OCINumber in call memory.
constexpr unsigned kNumberBytes = 22;

bool failed(OCIStatus status) { return status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO; }

// The row of one call: a text row of common length is copied onto the stack,
// anything else into the heap.
class RowBuffer {
public:
    const char* text() const { return row; }
    // The terminating NUL must fit too: 2047 bytes still go into the stack buffer, 2048 go to the
    // heap. A length of 0 or less gives an empty row.
    void copy(const char* from, int length) {
        const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
        char* to = small;
        if (n >= sizeof small) {
            large.reset(new char[n + 1]);
            to = large.get();
        }
        if (n > 0) std::memcpy(to, from, n);
        to[n] = '\0';
        row = to;
    }
    // Takes ownership of the block, which must come from new[] and end in a NUL, because text()
    // hands out no length.
    void take(char* bytes) {
        large.reset(bytes);
        row = bytes;
    }

private:
    char small[2048];
    std::unique_ptr<char[]> large;
    // Points at a literal, at small or into large, so text() is valid before a row is read and
    // only as long as the buffer lives. Moving the object would leave it pointing at the old one's
    // stack bytes.
    const char* row = "";
};

void readRow(OCIExtProcContext* context, const ocictx& handles, OCILobLocator* rowClob,
             const char* rowText, int rowTextLength, const char* sqlFunctionName,
             RowBuffer& row) {
    // A row given as text wins, even an empty one; the CLOB is read only when the text pointer is
    // null.
    if (rowText != nullptr) {
        row.copy(rowText, rowTextLength);
        return;
    }
    char* read = nullptr;
    uint64_t length = 0;
    if (isError(context, handles, zelGetLob(handles, rowClob, read, length, ZEL_LOB_CHARACTER),
                sqlFunctionName)) {
        // isError has raised the OCI error by now, so this exception type only unwinds, and
        // zelApplyAnyModel raises nothing more for it.
        throw ZELOCIException();
    }
    row.take(read);
}

// Keeps a copy of the model's locator; a failure is raised and the call
// goes on without it (later calls then compare bytes).
void keepLocator(OCIExtProcContext* context, const ocictx& handles, ContextObject& object,
                 OCILobLocator* model, const char* sqlFunctionName) {
    void* descriptor = nullptr;
    if (isError(context, handles,
                OCIDescriptorAlloc(handles.env, &descriptor, OCI_DTYPE_LOB, 0, nullptr),
                sqlFunctionName)) {
        return;
    }
    auto* kept = static_cast<OCILobLocator*>(descriptor);
    if (isError(context, handles, OCILobLocatorAssign(handles.svc, handles.err, model, &kept),
                sqlFunctionName)) {
        // The descriptor is not yet stored in the object, so nothing else would free it.
        OCIDescriptorFree(descriptor, OCI_DTYPE_LOB);
        return;
    }
    // Stored only after the assign succeeded. While it is null, sameModel goes straight to
    // comparing bytes.
    object.modelLocator = kept;
}

// A statement's first call: errors and trace, the model read and checked,
// its header kept, the engine opened.
void openStatement(OCIExtProcContext* context, const ocictx& handles, ContextObject& object,
                   OCILobLocator* model, OCILobLocator* rowClob, const char* rowText,
                   int rowTextLength, const char* sqlFunctionName, RowBuffer& row) {
    // Only a starting value: getOracleCodepage receives the variable, and a failure there leaves
    // before it is used.
    int codePage = 437;
    ZELLocale* locale = nullptr;
    if (isError(context, handles, getOracleCodepage(handles, codePage), sqlFunctionName) ||
        isError(context, handles, setOracleLocaleAsDefault(handles, locale), sqlFunctionName)) {
        throw ZELOCIException();
    }
    // Messaging must stand before the model is read, since the failures below are reported through
    // the object. Only a negative status stops the call.
    if (initializeErrorAndTrace(sqlFunctionName, object, codePage, locale) < 0) {
        throw ZELSQLException();
    }
    char* read = nullptr;
    uint64_t length = 0;
    if (isError(context, handles, zelGetLob(handles, model, read, length, ZEL_LOB_BINARY),
                sqlFunctionName)) {
        throw ZELOCIException();
    }
    // Owns the block from here on, so the throws below free it, and it stays alive until
    // zelModelOpen has returned.
    std::unique_ptr<char[]> bytes(read);
    const auto* stored = reinterpret_cast<const unsigned char*>(bytes.get());
    ZELStoredModelView view;
    if (zelReadStoredModel(stored, static_cast<size_t>(length), view) != 0) {
        zelOraReportError(object, ZEL_ORA_NOT_STORED_MODEL);
        throw ZELSQLException();
    }
    // Must come before zelModelOpen, which in the prediction binding takes the model kind from
    // bytes 8 and 9 of this copy: 0 and 18 give (0 << 8) | 18 = 18. A non-null headerCopy also
    // tells later calls that a model was read.
    object.copyHeader(stored, view);
    keepLocator(context, handles, object, model, sqlFunctionName);
    // The row is read before the open because the engine's open takes the first row as an
    // argument.
    readRow(context, handles, rowClob, rowText, rowTextLength, sqlFunctionName, row);
    if (zelModelOpen(object, view.text, row.text()) < 0) throw ZELSQLException();
}

// Whether a later call passes the statement's model: the same locator, or
// an object whose first kept bytes equal the kept header and model block.
bool sameModel(OCIExtProcContext* context, const ocictx& handles, const ContextObject& object,
               OCILobLocator* model, const char* sqlFunctionName) {
    // An equal locator settles the question without reading the LOB. An unequal one proves
    // nothing, as another locator can lead to the same content, so the bytes decide then.
    if (object.modelLocator != nullptr) {
        bool equal = false;
        OCIStatus status = OCILobIsEqual(handles.env, object.modelLocator, model, &equal);
        // A failed compare is raised and counts as a difference.
        if (!isError(context, handles, status, sqlFunctionName) && equal) return true;
    }
    char* read = nullptr;
    // Goes in as the number of bytes wanted and comes back as the number read. With a kept header
    // of 200 bytes, a model of 150 comes back as 150 and differs before memcmp runs.
    uint64_t length = static_cast<uint64_t>(object.headerLength);
    if (isError(context, handles, zelGetLob(handles, model, read, length, ZEL_LOB_BINARY),
                sqlFunctionName)) {
        throw ZELOCIException();
    }
    std::unique_ptr<char[]> bytes(read);
    return length == static_cast<uint64_t>(object.headerLength) &&
           std::memcmp(bytes.get(), object.headerCopy, length) == 0;
}

// A later call of the statement: messaging (again, on a thread that has none),
// the model compared, the row read.
void continueStatement(OCIExtProcContext* context, const ocictx& handles, ContextObject& object,
                       OCILobLocator* model, OCILobLocator* rowClob, const char* rowText,
                       int rowTextLength, const char* sqlFunctionName, RowBuffer& row) {
    // Uses the code page kept in the object and no locale, so the session's language settings are
    // not queried again.
    if (object.initialized == 1 &&
        initializeErrorAndTrace(sqlFunctionName, object, object.codePage, nullptr) < 0) {
        throw ZELSQLException();
    }
    // Tested before sameModel, which would compare against this copy. If the model was read but
    // its engine failed to open, the copy exists and the missing handle is noticed in
    // zelModelFetch instead.
    if (object.headerCopy == nullptr) {
        // The first call read no model: no engine is open.
        zelGenerateSqlZelException(object, "20007", ZEL_ORA_NO_ENGINE, ZEL_STATUS_SEVERE, nullptr);
        throw ZELSQLException();
    }
    if (!sameModel(context, handles, object, model, sqlFunctionName)) {
        zelOraReportError(object, ZEL_ORA_OTHER_MODEL);
        throw ZELSQLException();
    }
    readRow(context, handles, rowClob, rowText, rowTextLength, sqlFunctionName, row);
}

// Raises 20022 for a call that has no object to keep it pending.
void raiseNoMemory(OCIExtProcContext* context) {
    raiseSQLException(context, ZEL_ORA_NO_MEMORY, ZEL_ORA_NO_MEMORY_TEXT);
}

}  // namespace

// Returns the result text in call memory, or null with indicator -1 for a NULL model or row, an
// error or an empty result. Work is split over two try blocks: in the first there may be no object
// yet, so errors are raised directly; in the second the object exists and can hold an error until
// it is raised.
char* zelApplyAnyModel(OCIExtProcContext* context, OCILobLocator* model, OCIInd modelInd,
                       OCILobLocator* rowClob, const char* rowText, int rowTextLength,
                       OCIInd rowInd, OCIInd* returnInd, int* returnLength,
                       const char* sqlFunctionName) {
    // Set before anything else, so that each early return already reads as NULL with length 0;
    // only the last lines change them.
    if (returnInd != nullptr) *returnInd = -1;
    if (returnLength != nullptr) *returnLength = 0;
    if (modelInd == -1 || rowInd == -1) return nullptr;

    ContextObject* object = nullptr;
    ocictx handles;
    int first = -1;
    try {
        if (isError(context, handles, getOCIHandles(context, handles), sqlFunctionName)) {
            return nullptr;
        }
        // Negative means failure, 1 a statement's first call and 0 a later one; the value picks
        // between openStatement and continueStatement below.
        first = checkFirstCall(context, handles, object);
        if (first < 0) return nullptr;
        if (first == 0 && object == nullptr) {
            // The session's object was freed within the statement: start anew.
            if (createContextObject(context, handles, object) != 0) return nullptr;
            // Sends the new object through openStatement, since it has no header and no engine
            // handle yet.
            first = 1;
        }
    } catch (...) {   // no object to keep it pending
        zelOraReportCaughtException(context, sqlFunctionName);
        return nullptr;
    }

    char* copy = nullptr;
    size_t length = 0;
    try {
        RowBuffer row;
        if (first == 1) {
            openStatement(context, handles, *object, model, rowClob, rowText, rowTextLength,
                          sqlFunctionName, row);
        } else {
            continueStatement(context, handles, *object, model, rowClob, rowText, rowTextLength,
                              sqlFunctionName, row);
        }
        // Each row's status stands on its own: an earlier row's error does
        // not fail this one.
        if (ZELMsg::hasInstance()) ZELMsg::ignorePreviousError();
        // Holds the text only until the end of this block, in its local buffer or as an adopted
        // string, which is why the text is copied below.
        ZELOraFetchResult result;
        // A warning has a positive status and still delivers its row; only negative ones throw.
        if (zelModelFetch(*object, row.text(), result) < 0) throw ZELSQLException();
        length = result.text == nullptr ? 0 : std::strlen(result.text);
        if (length > 0) {
            // Call memory belongs to Oracle, which releases it after the external call, so nothing
            // here frees it. The extra byte is for the NUL, which the copy below includes.
            copy = static_cast<char*>(ociepacm(context, length + 1));
            if (copy == nullptr) throw std::bad_alloc();
            std::memcpy(copy, result.text, length + 1);
        }
    } catch (const std::bad_alloc&) {   // ZELMemoryException included
        // The error is first made pending on the object because the raise on the next line takes
        // it from there.
        zelOraPendingNoMemory(*object);
        raiseSQLException(context, *object);
    } catch (const ZELSQLException&) {
        // Whoever throws this type has left the error on the object without raising it, in
        // contrast to the OCI failures, which isError raises on the spot.
        raiseSQLException(context, *object);
    } catch (const ZELException&) {
        // Raised already.
    } catch (...) {
        zelOraReportCaughtException(context, sqlFunctionName);
    }
    // Counts failed calls too, but not those that returned above before an object was there.
    ++object->callCount;
    if (copy == nullptr) return nullptr;
    if (returnLength != nullptr) *returnLength = static_cast<int>(length);
    if (returnInd != nullptr) *returnInd = 0;
    return copy;
}

// ---- element readers ------------------------------------------------------------------------

namespace {

// Turns a null text or a negative length into 0, as a cast of -1 to size_t would give a huge
// length.
size_t lengthOf(const char* text, int length) {
    return text == nullptr || length <= 0 ? 0 : static_cast<size_t>(length);
}

}  // namespace

// Copies the element's content and ends it with a NUL; a missing element gives "", just like an
// empty one. A buffer passed in must have room for the content and the NUL. With a null buffer the
// block comes from new[] and belongs to the caller.
char* zelModelGetResultElemStr(const char* elementName, const char* text, int length,
                               char* buffer) {
    size_t n = 0;
    const char* content = zelXmlFindContent(text, lengthOf(text, length), elementName, n);
    if (content == nullptr) n = 0;
    if (buffer == nullptr) buffer = new char[n + 1];
    if (n > 0) std::memcpy(buffer, content, n);
    buffer[n] = '\0';
    return buffer;
}

// The value is 0.0 both for a missing element and for a stored zero, so callers must look at
// notFound to tell them apart.
double zelModelGetResultElemDouble(const char* elementName, const char* text, int length,
                                   int& notFound) {
    double value = 0.0;
    const bool found = zelResultElemReal(text, lengthOf(text, length), elementName, value);
    notFound = found ? 0 : 1;
    return found ? value : 0.0;
}

int32_t zelModelGetResultElemInt(const char* elementName, const char* text, int length,
                                 int& notFound) {
    bool found = false;
    const int32_t value = zelResultElemInt(text, lengthOf(text, length), elementName, found);
    notFound = found ? 0 : 1;
    return value;
}

// ---- getters ------------------------------------------------------------------------------

char* zelGetStringResult(const char* elementName, OCIExtProcContext* context, const char* text,
                         int length, OCIInd textInd, OCIInd* returnInd, int* returnLength) {
    if (returnInd != nullptr) *returnInd = -1;
    if (returnLength != nullptr) *returnLength = 0;
    if (textInd == -1) return nullptr;
    size_t n = 0;
    const char* content = zelXmlFindContent(text, lengthOf(text, length), elementName, n);
    // A missing and an empty element both become SQL NULL, which matches Oracle's own view of an
    // empty string.
    if (content == nullptr || n == 0) return nullptr;
    auto* copy = static_cast<char*>(ociepacm(context, n + 1));
    if (copy == nullptr) {
        raiseNoMemory(context);
        return nullptr;
    }
    std::memcpy(copy, content, n);
    copy[n] = '\0';
    if (returnLength != nullptr) *returnLength = static_cast<int>(n);
    if (returnInd != nullptr) *returnInd = 0;
    return copy;
}

namespace {

// The number of a getter in the call's memory, or null (20022 raised).
OCINumber* newNumber(OCIExtProcContext* context, OCIError*& err) {
    OCIEnv* env = nullptr;
    OCISvcCtx* svc = nullptr;
    err = nullptr;
    OCIStatus status = ociepgoe(context, &env, &svc, &err);
    if (failed(status)) {
        // Only the error handle goes in, since no connection could be had; it is there to let
        // zelOciFailure fetch the text.
        ocictx handles;
        handles.err = err;
        std::string text;
        raiseSQLException(context, zelOciFailure(handles, status, text), text.c_str());
        return nullptr;
    }
    // The block has the size of an OCINumber, and its bytes are not set here. Until a conversion
    // stores a value, the number may only go back with a NULL indicator.
    auto* number = static_cast<OCINumber*>(ociepacm(context, kNumberBytes));
    if (number == nullptr) raiseNoMemory(context);
    return number;
}

// Sets the number; a failure is raised and leaves it NULL.
bool setNumber(OCIExtProcContext* context, OCIError* err, OCIStatus status) {
    if (!failed(status)) return true;
    ocictx handles;
    handles.err = err;
    std::string text;
    const long code = zelOciFailure(handles, status, text);
    // An OCI error that came with text is raised with that text unchanged; another code, or an
    // empty text, goes through raiseSQLException with the code as its number.
    if (code == ZEL_ORA_OCI_ERROR && !text.empty()) {
        ociepmsg(context, OCI_EXTPROC_ERROR, text.c_str(), text.size());
    } else {
        raiseSQLException(context, code, text.c_str());
    }
    return false;
}

}  // namespace

namespace {

// The number getters' common frame: a new number, NULL unless the result
// string holds the element and `convert` (reading it, then the OCI
// conversion's status) stores it.
template <typename Convert>
OCINumber* numberResult(OCIExtProcContext* context, OCIInd textInd, OCIInd* returnInd,
                        Convert convert) {
    if (returnInd != nullptr) *returnInd = -1;
    OCIError* err = nullptr;
    OCINumber* number = newNumber(context, err);
    // With a NULL text the number is still returned, not a null pointer, and the indicator of -1
    // marks it as NULL.
    if (number == nullptr || textInd == -1) return number;
    int notFound = 1;
    const OCIStatus status = convert(err, number, notFound);
    // Must be tested before the status: for a missing element convert returns OCI_SUCCESS although
    // it stored nothing.
    if (notFound == 1) return number;
    // setNumber stands on the left so that a failed conversion is raised even when the caller
    // passed no indicator.
    if (setNumber(context, err, status) && returnInd != nullptr) *returnInd = 0;
    return number;
}

}  // namespace

OCINumber* zelGetDoubleResult(const char* elementName, OCIExtProcContext* context,
                              const char* text, int length, OCIInd textInd, OCIInd* returnInd) {
    // The error handle arrives as a parameter because it exists only once numberResult has made
    // the number.
    return numberResult(context, textInd, returnInd, [&](OCIError* err, OCINumber* number, int& notFound) {
        const double value = zelModelGetResultElemDouble(elementName, text, length, notFound);
        return notFound == 1 ? OCI_SUCCESS : OCINumberFromReal(err, &value, sizeof value, number);
    });
}

OCINumber* zelGetIntResult(const char* elementName, OCIExtProcContext* context, const char* text,
                           int length, OCIInd textInd, OCIInd* returnInd) {
    return numberResult(context, textInd, returnInd, [&](OCIError* err, OCINumber* number, int& notFound) {
        const int32_t value = zelModelGetResultElemInt(elementName, text, length, notFound);
        // The size and the signed flag must match the int32_t, or a negative value would be
        // converted wrongly.
        return notFound == 1 ? OCI_SUCCESS
                             : OCINumberFromInt(err, &value, sizeof value, OCI_NUMBER_SIGNED, number);
    });
}

// Gives the number 7 without using a model, a row or the session's object. There is no indicator
// to set, so a failure is raised and shows as a null pointer.
OCINumber* zelOraApplyConstant(OCIExtProcContext* context) {
    OCIError* err = nullptr;
    OCINumber* number = newNumber(context, err);
    if (number == nullptr) return nullptr;
    const int32_t seven = 7;
    if (!setNumber(context, err,
                   OCINumberFromInt(err, &seven, sizeof seven, OCI_NUMBER_SIGNED, number))) {
        return nullptr;
    }
    return number;
}
