// oracle/zel_ora_import.cc
// Model import and model attributes of the Oracle procedures.
#include "oracle/zel_ora_import.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_header.h"
#include "oracle/zel_ora_lob.h"
#include "oracle/zel_ora_nls.h"
#include "stored/zel_import_file.h"
#include "stored/zel_stored_model.h"

namespace {

// Runs a worker's body; an ending raises what it left pending (or nothing,
// for a raised OCI failure). False for every ending.
template <class Body>
bool runWorker(OCIExtProcContext* context, ContextObject& object, Body&& body) {
    // The handlers differ in who raises the error: std::bad_alloc has nothing pending yet, so the
    // message is set before raising; ZELSQLException means that the body left its error in object;
    // the last one covers what isError has already raised.
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {   // ZELMemoryException included
        zelOraPendingNoMemory(object);
        raiseSQLException(context, object);
    } catch (const ZELSQLException&) {
        raiseSQLException(context, object);
    } catch (const ZELException&) {
        // Raised already.
    }
    return false;
}

// The session's handles, code page and locale; an OCI failure is raised.
struct Session {
    ocictx handles;
    int codePage = 437;
    ZELLocale* locale = nullptr;
};

Session sessionOf(OCIExtProcContext* context, const char* sqlFunctionName) {
    Session s;
    // The order matters: the handles are filled first because the code page and locale calls use
    // them, and || stops at the first failure, so one error is raised at most.
    if (isError(context, s.handles, getOCIHandles(context, s.handles), sqlFunctionName) ||
        isError(context, s.handles, getOracleCodepage(s.handles, s.codePage), sqlFunctionName) ||
        isError(context, s.handles, setOracleLocaleAsDefault(s.handles, s.locale),
                sqlFunctionName)) {
        throw ZELOCIException();
    }
    return s;
}

std::string argumentText(const char* text, int length) {
    // Null text and a zero or negative length all give an empty string. Otherwise the copy goes by
    // length, and the string adds the terminating zero that c_str() users need.
    if (text == nullptr || length <= 0) return std::string();
    return std::string(text, static_cast<size_t>(length));
}

// The stored model in a new temporary BLOB; an OCI failure is raised and
// leaves nothing behind.
OCILobLocator* storeModel(OCIExtProcContext* context, const Session& s,
                          const char* sqlFunctionName, const unsigned char* model,
                          size_t length) {
    // zelWriteLob takes a 32-bit length, and the cast below would turn 4,294,967,296 into 0. The
    // test comes before the LOB is made, so there is nothing to free yet.
    if (length > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    OCILobLocator* locator = nullptr;
    if (isError(context, s.handles, zelCreateLob(s.handles, locator, OCI_TEMP_BLOB),
                sqlFunctionName)) {
        throw ZELOCIException();
    }
    OCIStatus status = zelWriteLob(s.handles, locator, reinterpret_cast<const char*>(model),
                                   static_cast<uint32_t>(length));
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
        OCIDescriptorFree(locator, OCI_DTYPE_LOB);
        isError(context, s.handles, status, sqlFunctionName);
        throw ZELOCIException();
    }
    return locator;
}

// Header builder and store, shared by both imports.
OCILobLocator* buildAndStore(OCIExtProcContext* context, ContextObject& object, const Session& s,
                             const char* sqlFunctionName, int family, const char* text,
                             size_t length, const char* defaultName, const char* encoding) {
    // Has no owner until the unique_ptr below. That is sound because zelGenericCreateHeader sets
    // it back to null on failure, before the throw.
    unsigned char* built = nullptr;
    size_t builtLength = 0;
    if (zelGenericCreateHeader(object, family, text, length, built, builtLength, defaultName,
                               encoding, s.codePage) < 0) {
        throw ZELSQLException();
    }
    // Takes ownership before storeModel, which can throw. The array is freed on return as well,
    // since the BLOB then holds the bytes.
    std::unique_ptr<unsigned char[]> model(built);
    return storeModel(context, s, sqlFunctionName, model.get(), builtLength);
}

// What an import worker returns after its body: the BLOB, or NULL after an
// ending; the thread's messaging ends either way.
OCILobLocator* importResult(bool done, OCILobLocator* result, OCIInd* returnInd) {
    // done is also false when the SQL argument was NULL and runWorker never ran; the caller then
    // gets NULL without a raised error. On success the indicator keeps the 0 that the worker set
    // at its start.
    if (!done) {
        result = nullptr;
        if (returnInd != nullptr) *returnInd = -1;
    }
    ZELMsg::exit();
    return result;
}

}  // namespace

// ---- shared operations -------------------------------------------------------------------

short zelGenericImportFile(ContextObject& object, const char* sqlFunctionName, const char* path,
                           const char* encoding, int codePage, ZELLocale* locale, char*& text,
                           size_t& length) {
    text = nullptr;
    length = 0;
    // Comes before the first report below, as the messages need the object's code page and locale.
    short status = initializeErrorAndTrace(sqlFunctionName, object, codePage, locale);
    if (status < 0) return status;

    int family = 0;
    {
        // The block closes the stream before the converter or zelReadWholeFile opens the same path
        // again.
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) return zelOraReportError(object, 20008, path);
        family = ZELDResTypeCheck(in).resultTypeId;
    }
    // Declared outside the if because source may point to its name until the file has been read at
    // the end; moved into the block, the temporary file would be gone too early.
    ZELImportTempFile temp;
    const char* source = path;
    // Relies on the old result types having consecutive ids. A file with an id outside this range
    // is not converted but read as it is.
    if (family >= ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE &&
        family <= ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE) {
        // convert gets no encoding, so a given one has no effect on the conversion; the import
        // goes on after the warning.
        if (encoding != nullptr && *encoding != '\0') {
            ZELMsg::exception(ZEL_STATUS_WARNING, ZEL_SQL_FUNCTION, 20019);
        }
        if (!temp.create("ZEL")) return zelOraReportError(object, 20009, "NULL");
        ZELOraResultImport convert = zelOraResultImport(family);
        if (convert == nullptr) return zelOraReportError(object, zelOraWrongFamilyMessage());
        {
            // Lives in a block of its own so that the switched converter covers the convert call
            // and not the message or the reading after it.
            ZELDefaultConverterSwitch platformDefault;
            if (!platformDefault.switched()) {
                zel2sqlMessage(object, "20499", ZEL_ORA_CONVERSION_FAILED_TEXT, 0, nullptr);
                return ZEL_STATUS_ERROR;
            }
            status = convert(path, temp.name());
        }
        // Replaces the converter's status with the one the message call returns. Only a negative
        // value ends the import; zero or a positive one goes on to the converted file.
        status = zelGenerateKernelMessage(object, status, 0);
        if (status < 0) return status;
        source = temp.name();
    }
    switch (zelReadWholeFile(source, text, length)) {
        case ZELFileReadError::none: return 0;
        case ZELFileReadError::memory: return zelOraReportError(object, ZEL_ORA_NO_MEMORY);
        case ZELFileReadError::open: break;
    }
    // Names the caller's path even when the file that could not be opened was the temporary one.
    return zelOraReportError(object, 20008, path);
}

short zelGenericGetModelAttribute(ContextObject& object, std::string& text,
                                  const unsigned char* storedModel, size_t length, int codePage,
                                  ZELLocale* locale, const char* sqlFunctionName, int family,
                                  int attribute) {
    // Emptied first, so that an error never leaves an older text with the caller.
    text.clear();
    // Started first: the name is converted with the session's code page.
    short status = initializeErrorAndTrace(sqlFunctionName, object, codePage, locale);
    if (status < 0) return status;
    ZELStoredModelView view;
    if (zelReadStoredModel(storedModel, length, view) != 0) {
        return zelOraReportError(object, ZEL_ORA_NOT_STORED_MODEL);
    }
    if (attribute == ZEL_ORA_MODEL_NAME) {
        // A model without a name is a success with empty text, which zelOracleGetModelAttribute
        // hands on as SQL NULL.
        if (view.nameUnits == 0) return 0;
        std::vector<UChar> units(view.nameUnits);
        for (size_t i = 0; i < view.nameUnits; ++i) {
            // The name is stored with the high byte first. Joining the bytes by hand works on any
            // host byte order and alignment: 0x00 0x41 becomes 0x0041, the letter A.
            units[i] = static_cast<UChar>((view.name[2 * i] << 8) | view.name[2 * i + 1]);
        }
        ZELString name(ZELUTF16ptr(units.data()), static_cast<unsigned>(units.size()),
                       ZELString::getDefaultConverter());
        text.assign(name.c_str(), name.length());
        return 0;
    }
    if (attribute == ZEL_ORA_CLUSTERING_MODEL_TYPE) {
        // family is the one the caller asked for, not one read from the model. The name branch
        // above does not look at it, so a name can be read for any family.
        if (family != ZEL_ORA_FAMILY_CLUSTERING) return zelOraReportError(object, 20013);
        if (view.kind == 10) {
            text = "distributionBased";
        } else if (view.kind == 13) {
            text = "centerBased";
        } else {
            return zelOraReportError(object, 20003);
        }
        return 0;
    }
    return ZEL_STATUS_ERROR;
}

// ---- procedure workers -----------------------------------------------------------------------

OCILobLocator* zelOracleImportModelFromFile(OCIExtProcContext* context, int family,
                                            const char* sqlFunctionName, const char* fileName,
                                            int fileNameLength, OCIInd fileNameInd,
                                            const char* encoding, int encodingLength,
                                            OCIInd encodingInd, OCIInd* returnInd) {
    if (returnInd != nullptr) *returnInd = 0;
    // Stands outside the lambda because runWorker raises the pending error from it after the body
    // has been left.
    ContextObject local;
    OCILobLocator* result = nullptr;
    // A NULL file name skips the body through &&, so no session is opened and no file is touched.
    bool done = fileNameInd != -1 && runWorker(context, local, [&] {
        Session s = sessionOf(context, sqlFunctionName);
        std::string file = argumentText(fileName, fileNameLength);
        std::string encodingCopy = argumentText(encoding, encodingLength);
        // Points into encodingCopy, which must live as long as this pointer is used. NULL and an
        // empty string mean the same to the header builder.
        const char* encodingName = encodingInd == -1 ? nullptr : encodingCopy.c_str();
        char* read = nullptr;
        size_t length = 0;
        if (zelGenericImportFile(local, sqlFunctionName, file.c_str(), encodingName, s.codePage,
                                 s.locale, read, length) < 0) {
            throw ZELSQLException();
        }
        std::unique_ptr<char[]> text(read);
        // The path also serves as the model's name when its element has none.
        result = buildAndStore(context, local, s, sqlFunctionName, family, text.get(), length,
                               file.c_str(), encodingName);
    });
    return importResult(done, result, returnInd);
}

OCILobLocator* zelOracleImportModelFromClob(OCIExtProcContext* context, int family,
                                            const char* sqlFunctionName, OCILobLocator* pmml,
                                            OCIInd pmmlInd, OCIInd* returnInd) {
    if (returnInd != nullptr) *returnInd = 0;
    ContextObject local;
    OCILobLocator* result = nullptr;
    bool done = pmmlInd != -1 && runWorker(context, local, [&] {
        Session s = sessionOf(context, sqlFunctionName);
        char* read = nullptr;
        // Goes into zelGetLob as the limit, where 0 means the whole LOB, and comes back as the
        // length read.
        uint64_t length = 0;
        if (isError(context, s.handles, zelGetLob(s.handles, pmml, read, length, ZEL_LOB_CHARACTER),
                    sqlFunctionName)) {
            throw ZELOCIException();
        }
        std::unique_ptr<char[]> text(read);
        // Must run before the converter's name is taken from local below. The file import needs no
        // such call, since zelGenericImportFile makes it.
        if (initializeErrorAndTrace(sqlFunctionName, local, s.codePage, s.locale) < 0) {
            throw ZELSQLException();
        }
        // The text is in the session's character set.
        ZELString encoding = ZELString::getConverterName(*local.langContext.converter);
        result = buildAndStore(context, local, s, sqlFunctionName, family, text.get(),
                               static_cast<size_t>(length), ZEL_ORA_ANONYMOUS_MODEL,
                               encoding.c_str());
    });
    return importResult(done, result, returnInd);
}

char* zelOracleGetModelAttribute(OCIExtProcContext* context, OCILobLocator* model,
                                 OCIInd modelInd, OCIInd* returnInd, int* returnLength,
                                 const char* sqlFunctionName, int family, int attribute) {
    ContextObject local;
    char* result = nullptr;
    int length = 0;
    bool done = modelInd != -1 && runWorker(context, local, [&] {
        Session s = sessionOf(context, sqlFunctionName);
        char* read = nullptr;
        uint64_t readLength = 0;
        if (isError(context, s.handles,
                    zelGetLob(s.handles, model, read, readLength, ZEL_LOB_BINARY),
                    sqlFunctionName)) {
            throw ZELOCIException();
        }
        std::unique_ptr<char[]> bytes(read);
        std::string text;
        if (zelGenericGetModelAttribute(local, text, reinterpret_cast<unsigned char*>(read),
                                        static_cast<size_t>(readLength), s.codePage, s.locale,
                                        sqlFunctionName, family, attribute) < 0) {
            throw ZELSQLException();
        }
        // Keeps the length within int with room for the terminating zero.
        if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 1)) {
            throw std::bad_alloc();
        }
        // One byte more than the text for the zero: a name of 4 bytes takes 5, while returnLength
        // reports 4. The memory belongs to the call, so nothing here frees it.
        auto* copy = static_cast<char*>(ociepacm(context, text.size() + 1));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, text.c_str(), text.size() + 1);
        // Set last, after everything that can throw, so a failed body leaves no half-made result.
        result = copy;
        length = static_cast<int>(text.size());
    });
    if (!done) {
        result = nullptr;
        length = 0;
    }
    if (returnLength != nullptr) *returnLength = length;
    // Decided by the length alone: an empty text is NULL to SQL although result points to a copy.
    if (returnInd != nullptr) *returnInd = length == 0 ? -1 : 0;
    ZELMsg::exit();
    return result;
}
