// oracle/zel_ora_appdata.cc
// The application-data procedures that build row strings.
#include "oracle/zel_ora_appdata.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "kernel/data/zel_row_string.h"
#include "oracle/zel_ora_call_messages.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_lob.h"

namespace {

bool failed(OCIStatus status) { return status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO; }

// A text of the row-string writer, freed on every way out.
struct RowFree {
    void operator()(char* row) const { zelRecordDataFree(row); }
};
using RowText = std::unique_ptr<char, RowFree>;

// Appends one column with the writer: value null for a null column, else
// the text; numeric for a number. A name holding a double quote is refused
// by the writer (2508), raised as ORA-20001; false then. Memory exhaustion
// throws.
bool appendColumn(RowText& row, const char* name, const char* value, const double* number,
                  ZELOraCallMessages& messages) {
    if (std::strchr(name, '"') != nullptr) {
        // The writer reports the refusal on the call's messaging.
        if (messages.start()) {
            char* refused = zelRecordDataStr(nullptr, name, value);
            zelRecordDataFree(refused);
            messages.raiseKernelError();
        }
        return false;
    }
    char* grown = number != nullptr ? zelRecordDataNum(row.get(), name, *number)
                  : value != nullptr ? zelRecordDataStr(row.get(), name, value)
                                     : zelRecordDataNum0(row.get(), name);
    if (grown == nullptr) throw std::bad_alloc();
    (void)row.release();   // the writer moved or kept the block
    row.reset(grown);
    return true;
}

// Writes the text into the CLOB from offset 1; with `cut`, cuts the CLOB
// behind it. False when an OCI call failed (raised).
bool writeWhole(OCIExtProcContext* context, const ocictx& handles, OCILobLocator* lob,
                const char* text, std::size_t length, const char* sqlFunctionName, bool cut) {
    if (length > std::numeric_limits<OCILen>::max()) throw std::bad_alloc();
    // The amount is given in bytes, at least the characters of a CLOB; the
    // call gives back the units it wrote, which is where the object ends.
    OCILen amount = static_cast<OCILen>(length);
    if (length != 0 &&
        isError(context, handles,
                OCILobWrite(handles.svc, handles.err, lob, &amount, 1, text,
                            static_cast<OCILen>(length), OCI_ONE_PIECE, nullptr, nullptr, 0,
                            OCI_CS_IMPLICIT),
                sqlFunctionName)) {
        return false;
    }
    return !cut || !isError(context, handles, OCILobTrim(handles.svc, handles.err, lob, amount),
                            sqlFunctionName);
}

// The row text without an enclosing row element, into the output CLOB.
void writeRowText(OCIExtProcContext* context, const ocictx& handles, char* text, long length,
                  OCILobLocator* output, OCIInd* returnInd, const char* sqlFunctionName) {
    zelRemoveRowTag(text, length);
    if (writeWhole(context, handles, output, text, static_cast<std::size_t>(length),
                   sqlFunctionName, true)) {
        *returnInd = 0;
    }
}

// The whole CLOB in character mode, ended by NUL bytes; null when it cannot
// be read (raised).
std::unique_ptr<char[]> readClob(OCIExtProcContext* context, const ocictx& handles,
                                 OCILobLocator* lob, uint64_t& length,
                                 const char* sqlFunctionName) {
    char* read = nullptr;
    length = 0;
    if (isError(context, handles, zelGetLob(handles, lob, read, length, ZEL_LOB_CHARACTER),
                sqlFunctionName)) {
        return nullptr;
    }
    return std::unique_ptr<char[]>(read);
}

// The handles of the call; false when they cannot be had (raised).
bool handlesOf(OCIExtProcContext* context, ocictx& handles, const char* sqlFunctionName) {
    return !isError(context, handles, getOCIHandles(context, handles), sqlFunctionName);
}

}  // namespace

OCILobLocator* zelOraRowFromText(OCIExtProcContext* context, const char* text, int textLength,
                                 OCIInd textInd, OCILobLocator* output, OCIInd outputInd,
                                 OCIInd* returnInd) {
    *returnInd = -1;
    if (textInd == -1 || outputInd == -1 || output == nullptr) return output;
    ocictx handles;
    if (!handlesOf(context, handles, ZEL_APPDATA_FROM_TEXT)) return output;
    const std::size_t n = text == nullptr || textLength <= 0 ? 0 : static_cast<std::size_t>(textLength);
    std::string copy(text == nullptr ? "" : text, n);   // ended by a NUL for the row-tag search
    writeRowText(context, handles, copy.data(), static_cast<long>(n), output, returnInd,
                 ZEL_APPDATA_FROM_TEXT);
    return output;
}

OCILobLocator* zelOraRowFromClob(OCIExtProcContext* context, OCILobLocator* input,
                                 OCIInd inputInd, OCILobLocator* output, OCIInd outputInd,
                                 OCIInd* returnInd) {
    *returnInd = -1;
    if (inputInd == -1 || outputInd == -1 || input == nullptr || output == nullptr) {
        return output;
    }
    ocictx handles;
    if (!handlesOf(context, handles, ZEL_APPDATA_FROM_CLOB)) return output;
    uint64_t length = 0;
    std::unique_ptr<char[]> text = readClob(context, handles, input, length, ZEL_APPDATA_FROM_CLOB);
    if (!text) return output;
    if (length > static_cast<uint64_t>(std::numeric_limits<long>::max())) throw std::bad_alloc();
    writeRowText(context, handles, text.get(), static_cast<long>(length), output, returnInd,
                 ZEL_APPDATA_FROM_CLOB);
    return output;
}

OCILobLocator* zelOraRowFromCollection(OCIExtProcContext* context, OCIColl* collection,
                                       OCIInd collectionInd, OCILobLocator* output,
                                       OCIInd outputInd, OCIInd* returnInd) {
    *returnInd = -1;
    if (collectionInd == -1 || outputInd == -1 || collection == nullptr || output == nullptr) {
        return output;
    }
    const char* sqlName = ZEL_APPDATA_FROM_COLLECTION;
    ocictx handles;
    if (!handlesOf(context, handles, sqlName)) return output;
    int32_t size = 0;
    if (isError(context, handles, OCICollSize(handles.env, handles.err, collection, &size),
                sqlName)) {
        return output;
    }
    ZELOraCallMessages messages(context, handles, sqlName);
    // An element that cannot be read is raised with its position, its
    // column name ("" before the name is known) and the reason.
    // The reason is the OCI failure's text, or `missing` for a part that
    // the element lacks.
    auto unreadable = [&](int32_t index, const char* name, OCIStatus status,
                          const char* missing = nullptr) {
        std::string reason;
        if (missing != nullptr) {
            reason = missing;
        } else {
            const long code = zelOciFailure(handles, status, reason);
            if (reason.empty()) reason = "OCI status " + std::to_string(status) + " (" +
                                         std::to_string(code) + ")";
        }
        const std::string position = std::to_string(index);
        messages.raise(ZEL_ORA_ELEMENT_UNREADABLE, position.c_str(), name, reason.c_str());
    };
    RowText row;
    for (int32_t i = 0; i < size; ++i) {
        bool exists = false;
        void* element = nullptr;
        void* indicator = nullptr;
        OCIStatus status =
            OCICollGetElem(handles.env, handles.err, collection, i, &exists, &element, &indicator);
        if (failed(status)) {
            unreadable(i, "", status);
            return output;
        }
        if (!exists) continue;   // a deleted element of a nested table
        if (element == nullptr || indicator == nullptr) {
            unreadable(i, "", OCI_SUCCESS, "the element or its indicator is missing");
            return output;
        }
        const auto* e = static_cast<const ZELAppDataElement*>(element);
        const auto* ind = static_cast<const ZELAppDataElementInd*>(indicator);
        if (ind->object != 0) continue;   // a NULL object: no column
        const char* name = ind->name == -1 ? nullptr : OCIStringPtr(handles.env, e->name);
        if (name == nullptr) {
            unreadable(i, "", OCI_SUCCESS, "the column name is NULL or cannot be read");
            return output;
        }
        bool written = false;
        if (ind->text != -1) {
            const char* value = OCIStringPtr(handles.env, e->text);
            if (value == nullptr) {
                unreadable(i, name, OCI_SUCCESS, "the text value cannot be read");
                return output;
            }
            written = appendColumn(row, name, value, nullptr, messages);
        } else if (ind->number == -1) {
            written = appendColumn(row, name, nullptr, nullptr, messages);
        } else {
            double number = 0.0;
            status = OCINumberToReal(handles.err, &e->number, sizeof number, &number);
            if (failed(status)) {
                unreadable(i, name, status);
                return output;
            }
            written = appendColumn(row, name, nullptr, &number, messages);
        }
        if (!written) return output;
    }
    const char* text = row ? row.get() : "";
    if (writeWhole(context, handles, output, text, std::strlen(text), sqlName, true)) {
        *returnInd = 0;
    }
    return output;
}

OCILobLocator* zelGenericOracleApplData(OCIExtProcContext* context, OCILobLocator* row,
                                        OCIInd rowInd, const char* name, int nameLength,
                                        OCIInd nameInd, ZELAppDataType type, const void* value,
                                        int valueLength, OCIInd valueInd, OCIInd* returnInd) {
    *returnInd = rowInd;
    if (rowInd == -1 || nameInd == -1 || row == nullptr) return row;
    const char* sqlName = type == ZEL_APPDATA_TEXT ? ZEL_APPDATA_APPEND_TEXT
                                                   : ZEL_APPDATA_APPEND_NUMBER;
    ocictx handles;
    if (!handlesOf(context, handles, sqlName)) return row;
    uint64_t length = 0;
    std::unique_ptr<char[]> old = readClob(context, handles, row, length, sqlName);
    if (!old) return row;
    // The writer grows its text in place: a heap copy of the old row.
    RowText text(static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1)));
    if (!text) throw std::bad_alloc();
    std::memcpy(text.get(), old.get(), static_cast<std::size_t>(length) + 1);
    old.reset();

    const std::string column(name == nullptr || nameLength <= 0 ? "" : name,
                             name == nullptr || nameLength <= 0 ? 0 : static_cast<std::size_t>(nameLength));
    ZELOraCallMessages messages(context, handles, sqlName);
    bool written = false;
    if (valueInd == -1 || value == nullptr) {
        written = appendColumn(text, column.c_str(), nullptr, nullptr, messages);
    } else if (type == ZEL_APPDATA_TEXT) {
        const std::string given(static_cast<const char*>(value),
                                valueLength <= 0 ? 0 : static_cast<std::size_t>(valueLength));
        written = appendColumn(text, column.c_str(), given.c_str(), nullptr, messages);
    } else {
        double number = 0.0;
        if (isError(context, handles,
                    OCINumberToReal(handles.err, static_cast<const OCINumber*>(value),
                                    sizeof number, &number),
                    sqlName)) {
            return row;
        }
        written = appendColumn(text, column.c_str(), nullptr, &number, messages);
    }
    if (!written) return row;
    // The new text starts with the old one and is longer: nothing to cut.
    (void)writeWhole(context, handles, row, text.get(), std::strlen(text.get()), sqlName, false);
    return row;
}
