// udf/zel_model_import.cc
// Model import, name and type functions.
#include "udf/zel_model_import.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_string.h"
#include "udf/zel_binding.h"
#include "udf/zel_create_header.h"
#include "udf/zel_lob_access.h"
#include "stored/zel_stored_model.h"
#include "udf/zel_udf_messages.h"

namespace {

// Turns PMML from a file, a large object or a value into a stored model, and reads the name or
// type back out of one. The macros at the end define the entry points, which collect their output
// arguments in an Out and let run call a worker. Import workers build with buildFromFile or
// buildFromText and store with storeInLocator or storeInValue; the attribute workers end in
// modelAttribute. The result indicator starts as null and is set to not null only once a result is
// stored, so a step that fails reports and simply returns.
constexpr const char* kAnonymousModel = "anonymous model";

// The name goes to messaging and to the reports as the function's name. It depends on the family
// alone, so the name and type functions report under the import name of their family too. The
// default covers prediction and any other number.
const char* nameOf(int family) {
    switch (family) {
        case ZEL_FAMILY_CLUSTERING: return "DM_impClusFile";
        case ZEL_FAMILY_CLASSIFICATION: return "DM_impClasFile";
        default: return "DM_impRegFile";
    }
}

// Holds only pointers to the caller's arguments and owns nothing. Workers take it as const and
// still write through its pointers. A ResultLocator keeps a reference to it, so it has to outlive
// the worker; it does, being a local of the entry point.
struct Out {
    int family;
    sqludf_nullind* resultIndicator;
    char* sqlstate;
    char* message;
    const sqludf_dbinfo* dbinfo;
    const char* name;
};

// Hands the context to zelFreeLangContext on every way out of the scope, the early returns after a
// failed start of messaging included. Declare it before the objects that are built from the
// context, so that it is destroyed after them.
struct ContextRelease {
    ZELLangContext* context = nullptr;
    ~ContextRelease() { zelFreeLangContext(context); }
};

// A stored model made by the header builder.
struct StoredModel {
    // The array form matches the new[] with which the header builder allocates, so the bytes are
    // released with delete[].
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
};

// The result locator of an import: made at the start, freed at the end of
// the scope unless handed to the database (keep), so that neither a failure
// nor an exception of the steps between leaves it live. A failure already
// reported stays in the caller's buffers.
class ResultLocator {
public:
    // When the creation fails, it has already been reported in the caller's buffers; made is then
    // false, and the destructor leaves the locator alone. The worker has to ask created() before
    // it goes on.
    ResultLocator(sqludf_locator* locator, const Out& o)
        : locator(locator),
          o(o),
          made(ZELCreateLocator(NBX_BLOB_TYPE, o.sqlstate, o.message, o.dbinfo, o.name, locator,
                                nullptr) == 0) {}
    // The free gets scratch buffers of its own, since its report would otherwise overwrite the
    // failure that brought the worker here. Nothing may leave a destructor, which is noexcept by
    // default: an escaping exception would end the process, hence the catch of everything.
    ~ResultLocator() {
        if (!made || kept) return;
        char sqlstate[NBX_SQLSTATE_SIZE];
        char message[NBX_MESSAGE_TEXT_SIZE];
        try {
            (void)ZELFreeLocator(locator, sqlstate, message, o.dbinfo, o.name, nullptr);
        } catch (...) {
            // Its report could not be made; the locator is freed or lost with the call.
        }
    }
    // A copy would free the same locator a second time.
    ResultLocator(const ResultLocator&) = delete;
    ResultLocator& operator=(const ResultLocator&) = delete;

    bool created() const { return made; }
    // To be called only after the model has been appended; from then on the locator belongs to the
    // database and the destructor does nothing.
    void keep() { kept = true; }

private:
    sqludf_locator* locator;
    const Out& o;
    const bool made;
    bool kept = false;
};

// Steps of a file import: the file read (converted first when it is an old
// result file) and the stored model built, with the path as default name.
bool buildFromFile(const char* path, const char* encoding, sqludf_nullind encodingIndicator,
                   const Out& o, StoredModel& model) {
    char* raw = nullptr;
    size_t rawLength = 0;
    // A local copy, because zelImportResultFile takes the indicator by address. The header builder
    // below is given the copy as that call left it.
    short indicator = encodingIndicator;
    if (zelImportResultFile(path, encoding, &indicator, o.sqlstate, o.message, o.name, o.dbinfo,
                            &raw, &rawLength, nullptr) < 0) {
        return false;
    }
    // Takes ownership before the next call, so the text is freed whether the build succeeds, fails
    // or throws.
    std::unique_ptr<char[]> document(raw);
    char* stored = nullptr;
    // The length is passed along with the text because zero bytes may be part of it, as in UTF-16,
    // where "A" is the bytes 0 and 65 in one order or the other.
    if (zelCreateHeader(o.family, document.get(), rawLength, &stored, &model.length, path,
                        encoding, indicator, o.dbinfo, o.sqlstate, o.message) < 0) {
        return false;
    }
    model.bytes.reset(stored);
    return true;
}

// Steps of a model import: messaging started, the text taken to be in the
// database's code page, the stored model built with the anonymous name.
bool buildFromText(const char* text, size_t length, const Out& o, StoredModel& model) {
    // Declared first and so destroyed last, after the encoding name that is taken from the
    // context's converter.
    ContextRelease release;
    if (ZELInitializeMessagingAndTrace(o.name, nullptr, nullptr, o.dbinfo, o.sqlstate, o.message,
                                       &release.context) != 0) {
        return false;
    }
    // An encoding name with indicator 0 makes the builder use this code page instead of the
    // document's own declaration. A text that declares UTF-8 but arrives in a database of another
    // code page is thus read in the database's code page.
    ZELString encoding = ZELString::getConverterName(*release.context->converter);
    char* stored = nullptr;
    if (zelCreateHeader(o.family, text, length, &stored, &model.length, kAnonymousModel,
                        encoding.c_str(), 0, o.dbinfo, o.sqlstate, o.message) < 0) {
        return false;
    }
    model.bytes.reset(stored);
    return true;
}

// Appends the model to the result locator: false when the append fails.
bool storeInLocator(const sqludf_locator* locator, const StoredModel& model, const Out& o) {
    int32_t appended = 0;
    // The count in appended needs no check, since ZELAppendLocator already reports a short append
    // as a failure. On false the indicator stays null, and the worker's ResultLocator frees the
    // object with whatever part was stored.
    if (ZELAppendLocator(locator, model.bytes.get(), static_cast<int32_t>(model.length),
                         o.sqlstate, o.message, o.dbinfo, o.name, &appended, nullptr) != 0) {
        return false;
    }
    *o.resultIndicator = NBX_NOT_NULL;
    return true;
}

// Copies the model into the value result, whose length on entry is its
// capacity; a model that does not fit leaves the value untouched (38919).
void storeInValue(sqludf_lob* result, const StoredModel& model, const Out& o) {
    // A negative length counts as no capacity. With a capacity of 1000 and a model of 1200 bytes,
    // the report is 38919 with the arguments 1200 and 1000, and the result stays null; a model of
    // exactly 1000 bytes fits.
    size_t capacity = result->length < 0 ? 0 : static_cast<size_t>(result->length);
    if (model.length > capacity) {
        zelReportLayerMessage(38919, o.sqlstate, o.message, std::to_string(model.length).c_str(),
                              std::to_string(capacity).c_str());
        return;
    }
    std::memcpy(result->data, model.bytes.get(), model.length);
    // The field changes its meaning here, from the capacity on entry to the size of the stored
    // model.
    result->length = static_cast<int32_t>(model.length);
    *o.resultIndicator = NBX_NOT_NULL;
}

// ---- workers ----------------------------------------------------------------

void zelModelGenericImport(const char* path, const char* encoding, sqludf_nullind encodingIndicator,
                sqludf_locator* result, const Out& o) {
    // Created before the file is read, so a failure to create it ends the import before any other
    // work. Each return below, and an exception, then passes through its destructor.
    ResultLocator locator(result, o);
    if (!locator.created()) return;
    zelEngineFaultPoint("result locator");
    StoredModel model;
    if (!buildFromFile(path, encoding, encodingIndicator, o, model)) return;
    // Keeping comes last: until the append has succeeded, the locator must still be freed on
    // leaving.
    if (storeInLocator(result, model, o)) locator.keep();
}

void zelModelGenericImportF(const char* path, const char* encoding, sqludf_nullind encodingIndicator,
                 sqludf_lob* result, const Out& o) {
    // The model is built completely in memory first, so a failed build leaves the caller's value
    // as it was. There is no locator to manage in this form.
    StoredModel model;
    if (buildFromFile(path, encoding, encodingIndicator, o, model)) storeInValue(result, model, o);
}

void zelModelGenericConvert(const sqludf_locator* text, sqludf_locator* result, const Out& o) {
    char* raw = nullptr;
    int32_t length = 0;
    // The text is read before the result locator exists, so a failed read has nothing to release.
    if (ZELGetLobFromLocator(text, o.sqlstate, o.message, o.dbinfo, o.name, &raw, &length,
                             nullptr) != 0) {
        return;
    }
    std::unique_ptr<char[]> document(raw);
    ResultLocator locator(result, o);
    if (!locator.created()) return;
    zelEngineFaultPoint("result locator");
    StoredModel model;
    if (!buildFromText(document.get(), static_cast<size_t>(length), o, model)) return;
    if (storeInLocator(result, model, o)) locator.keep();
}

void zelModelGenericConvertF(const sqludf_lob* text, sqludf_lob* result, const Out& o) {
    StoredModel model;
    // A negative length is taken as an empty text. The bytes are used where they are, without a
    // copy, and need no terminator because the length travels with them.
    size_t length = text->length < 0 ? 0 : static_cast<size_t>(text->length);
    if (buildFromText(text->data, length, o, model)) storeInValue(result, model, o);
}

// Copies a text result of at most `len` characters and its terminator.
void storeText(const char* text, size_t length, char* result, size_t len, const Out& o) {
    // The result needs room for len + 1 bytes. With len 10, a text of 10 is accepted and its
    // terminator goes to result[10]; a text of 11 is refused with 38919, not cut short.
    if (length > len) {
        zelReportLayerMessage(38919, o.sqlstate, o.message, std::to_string(length).c_str(),
                              std::to_string(len).c_str());
        return;
    }
    std::memcpy(result, text, length);
    result[length] = '\0';
    *o.resultIndicator = NBX_NOT_NULL;
}

enum class Attribute { name, type };

// Name or type of the stored model in bytes[0, length).
void modelAttribute(Attribute what, const char* bytes, size_t length, char* result,
                    const Out& o) {
    ContextRelease release;
    if (ZELInitializeMessagingAndTrace(o.name, nullptr, nullptr, o.dbinfo, o.sqlstate, o.message,
                                       &release.context) != 0) {
        return;
    }
    ZELStoredModelView view;
    // The view's fields are used only after this call returned 0; bytes that it rejects end in
    // 38914. The caller keeps the bytes alive until this method returns, as the name is copied
    // from the view below.
    if (zelReadStoredModel(reinterpret_cast<const unsigned char*>(bytes), length, view) != 0) {
        zelReportLayerMessage(38914, o.sqlstate, o.message);
        return;
    }
    if (what == Attribute::name) {
        // The n units of the header, copied so that they are aligned.
        std::vector<UChar> units(view.nameUnits + 1, 0);
        // Each UTF-16 unit takes two bytes, so a name of 5 units copies 10. The vector has one
        // unit more, which stays zero, so an empty name still has valid storage.
        std::memcpy(units.data(), view.name, 2 * view.nameUnits);
        // The units are still big-endian, as stored, and the ZELString converts them to the
        // default code page. The limit in storeText is therefore applied to the length of the
        // converted text, not to the number of units.
        ZELString name(ZELUTF16BEptr(units.data()), static_cast<unsigned>(view.nameUnits),
                       ZELString::getDefaultConverter());
        storeText(name.c_str(), name.length(), result, NBX_MODEL_NAME_LEN, o);
        return;
    }
    // Tests the family of the calling function, not that of the model. The name branch above has
    // no such test and works for all three families.
    if (o.family != ZEL_FAMILY_CLUSTERING) {
        zelReportLayerMessage(38911, o.sqlstate, o.message);
        return;
    }
    // Kind 10 gives the 17 characters of "distributionBased" and kind 13 the 11 of "centerBased".
    // Any other kind, even one from a readable model, leaves null and is reported as 38901.
    const char* type = view.kind == 10 ? "distributionBased" : view.kind == 13 ? "centerBased"
                                                                               : nullptr;
    if (type == nullptr) {
        zelReportLayerMessage(38901, o.sqlstate, o.message);
        return;
    }
    storeText(type, std::strlen(type), result, NBX_MODEL_TYPE_LEN, o);
}

void attributeOfLocator(Attribute what, const sqludf_locator* model, char* result, const Out& o) {
    char* raw = nullptr;
    int32_t length = 0;
    if (ZELGetLobFromLocator(model, o.sqlstate, o.message, o.dbinfo, o.name, &raw, &length,
                             nullptr) != 0) {
        return;
    }
    // The copy read from the locator has to live until modelAttribute returns, which works
    // directly on these bytes.
    std::unique_ptr<char[]> bytes(raw);
    modelAttribute(what, bytes.get(), static_cast<size_t>(length), result, o);
}

void attributeOfValue(Attribute what, const sqludf_lob* model, char* result, const Out& o) {
    // As in the converting worker, a negative length becomes 0. modelAttribute then gets an empty
    // range, and zelReadStoredModel decides on it.
    size_t length = model->length < 0 ? 0 : static_cast<size_t>(model->length);
    modelAttribute(what, model->data, length, result, o);
}

// This adapter and the three after it fix the attribute, so that ZEL_DEFINE_TEXT can call each
// worker with the same three arguments.
void zelModelGenericGetName(const sqludf_locator* model, char* result, const Out& o) {
    attributeOfLocator(Attribute::name, model, result, o);
}
void zelModelGenericGetNameF(const sqludf_lob* model, char* result, const Out& o) {
    attributeOfValue(Attribute::name, model, result, o);
}
void zelModelGenericGetType(const sqludf_locator* model, char* result, const Out& o) {
    attributeOfLocator(Attribute::type, model, result, o);
}
void zelModelGenericGetTypeF(const sqludf_lob* model, char* result, const Out& o) {
    attributeOfValue(Attribute::type, model, result, o);
}

// Runs a worker when the input is not null; nothing leaves it
// (zelNbxBoundary): memory exhaustion is 38920, anything else 38900 with
// message 2530, both with a null result.
template <class Work>
void run(const sqludf_nullind* inputIndicator, const Out& o, Work work) {
    *o.resultIndicator = NBX_NULL;
    // A missing indicator counts as an input that is not null. For a null input the result is
    // already null at this point, and the function ends without writing a state or a message.
    if (inputIndicator != nullptr && *inputIndicator == NBX_NULL) return;
    // The boundary gets the result indicator as well, because an exception has to end in a null
    // result even if the worker had already set it to not null.
    zelNbxBoundary(o.name, o.resultIndicator, o.sqlstate, o.message, work);
}

Out out(int family, sqludf_nullind* resultIndicator, char* sqlstate, char* message,
        const sqludf_dbinfo* dbinfo) {
    return Out{family, resultIndicator, sqlstate, message, dbinfo, nameOf(family)};
}

}  // namespace

// ---- entry points ---------------------------------------------------------------

#define ZEL_DEFINE_FILE_E(fn, Result, family, worker)                                          \
    ZEL_IMP_FILE_E(fn, Result) {                                                               \
        (void)functionName;                                                                    \
        (void)specificName;                                                                    \
        Out o = out(family, resultIndicator, sqlstate, message, dbinfo);                       \
        sqludf_nullind encodingNull = encodingIndicator ? *encodingIndicator : NBX_NULL;       \
        run(pathIndicator, o, [&] { worker(path, encoding, encodingNull, result, o); });       \
    }
// The forms without encoding are their twins with a null encoding.
#define ZEL_DEFINE_FILE(fn, twin, Result)                                                      \
    ZEL_IMP_FILE(fn, Result) {                                                                 \
        const sqludf_nullind nullEncoding = NBX_NULL;                                          \
        twin(path, nullptr, result, pathIndicator, &nullEncoding, resultIndicator, sqlstate,    \
             functionName, specificName, message, dbinfo);                                     \
    }
// The lambda captures the arguments and o by reference, and all of them live until run returns.
// The worker has to fit both Input and Result: the forms with locators take
// zelModelGenericConvert, the forms with values its F twin, and a mix does not compile.
#define ZEL_DEFINE_MODEL(fn, Input, Result, family, worker)                                    \
    ZEL_IMP_MODEL(fn, Input, Result) {                                                         \
        (void)functionName;                                                                    \
        (void)specificName;                                                                    \
        Out o = out(family, resultIndicator, sqlstate, message, dbinfo);                       \
        run(textIndicator, o, [&] { worker(text, result, o); });                               \
    }
// The family selects the name used in reports and is what modelAttribute tests before it gives a
// type; it is not compared with the kind of the model that is read.
#define ZEL_DEFINE_TEXT(fn, Input, family, worker)                                             \
    ZEL_GET_MODEL_TEXT(fn, Input) {                                                            \
        (void)functionName;                                                                    \
        (void)specificName;                                                                    \
        Out o = out(family, resultIndicator, sqlstate, message, dbinfo);                       \
        run(modelIndicator, o, [&] { worker(model, result, o); });                             \
    }

extern "C" {
// Functions ending in E take an encoding, and those without it call them with a null one. Where
// the encoding's indicator is missing, it counts as null too, and the document's own declaration
// then decides. A further F marks the forms that write into a value instead of a locator.
ZEL_DEFINE_FILE_E(udf_impClusterFileE, sqludf_locator, ZEL_FAMILY_CLUSTERING, zelModelGenericImport)
ZEL_DEFINE_FILE_E(udf_impClassifFileE, sqludf_locator, ZEL_FAMILY_CLASSIFICATION, zelModelGenericImport)
ZEL_DEFINE_FILE_E(udf_impRegressFileE, sqludf_locator, ZEL_FAMILY_PREDICTION, zelModelGenericImport)
ZEL_DEFINE_FILE_E(udf_impClusterFileEF, sqludf_lob, ZEL_FAMILY_CLUSTERING, zelModelGenericImportF)
ZEL_DEFINE_FILE_E(udf_impClassifFileEF, sqludf_lob, ZEL_FAMILY_CLASSIFICATION, zelModelGenericImportF)
ZEL_DEFINE_FILE_E(udf_impRegressFileEF, sqludf_lob, ZEL_FAMILY_PREDICTION, zelModelGenericImportF)
ZEL_DEFINE_FILE(udf_impClusterFile, udf_impClusterFileE, sqludf_locator)
ZEL_DEFINE_FILE(udf_impClassifFile, udf_impClassifFileE, sqludf_locator)
ZEL_DEFINE_FILE(udf_impRegressFile, udf_impRegressFileE, sqludf_locator)
ZEL_DEFINE_FILE(udf_impClusterFileF, udf_impClusterFileEF, sqludf_lob)
ZEL_DEFINE_FILE(udf_impClassifFileF, udf_impClassifFileEF, sqludf_lob)
ZEL_DEFINE_FILE(udf_impRegressFileF, udf_impRegressFileEF, sqludf_lob)
ZEL_DEFINE_MODEL(udf_impClusterModel, sqludf_locator, sqludf_locator, ZEL_FAMILY_CLUSTERING,
                 zelModelGenericConvert)
ZEL_DEFINE_MODEL(udf_impClassifModel, sqludf_locator, sqludf_locator, ZEL_FAMILY_CLASSIFICATION,
                 zelModelGenericConvert)
ZEL_DEFINE_MODEL(udf_impRegressModel, sqludf_locator, sqludf_locator, ZEL_FAMILY_PREDICTION,
                 zelModelGenericConvert)
ZEL_DEFINE_MODEL(udf_impClusterModelF, sqludf_lob, sqludf_lob, ZEL_FAMILY_CLUSTERING,
                 zelModelGenericConvertF)
ZEL_DEFINE_MODEL(udf_impClassifModelF, sqludf_lob, sqludf_lob, ZEL_FAMILY_CLASSIFICATION,
                 zelModelGenericConvertF)
ZEL_DEFINE_MODEL(udf_impRegressModelF, sqludf_lob, sqludf_lob, ZEL_FAMILY_PREDICTION,
                 zelModelGenericConvertF)
ZEL_DEFINE_TEXT(udf_getClusterModelName, sqludf_locator, ZEL_FAMILY_CLUSTERING,
                zelModelGenericGetName)
ZEL_DEFINE_TEXT(udf_getClassifModelName, sqludf_locator, ZEL_FAMILY_CLASSIFICATION,
                zelModelGenericGetName)
ZEL_DEFINE_TEXT(udf_getRegressModelName, sqludf_locator, ZEL_FAMILY_PREDICTION,
                zelModelGenericGetName)
ZEL_DEFINE_TEXT(udf_getClusterModelNameF, sqludf_lob, ZEL_FAMILY_CLUSTERING,
                zelModelGenericGetNameF)
ZEL_DEFINE_TEXT(udf_getClassifModelNameF, sqludf_lob, ZEL_FAMILY_CLASSIFICATION,
                zelModelGenericGetNameF)
ZEL_DEFINE_TEXT(udf_getRegressModelNameF, sqludf_lob, ZEL_FAMILY_PREDICTION,
                zelModelGenericGetNameF)
ZEL_DEFINE_TEXT(udf_getClusterModelType, sqludf_locator, ZEL_FAMILY_CLUSTERING,
                zelModelGenericGetType)
ZEL_DEFINE_TEXT(udf_getClusterModelTypeF, sqludf_lob, ZEL_FAMILY_CLUSTERING,
                zelModelGenericGetTypeF)
}
