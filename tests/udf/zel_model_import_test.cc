// Tests of the model import, name and type functions and of the binding's
// reading of model files, run through the stand-in's driver.
#include "udf/zel_model_import.h"


#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_fake_engines.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_apply.h"
#include "udf/zel_binding.h"
#include "stored/zel_stored_model.h"

namespace zel_model_import_test {

// Declares both fields that the model builders below refer to: a, used by the clustering and
// regression models, and c, which the tree predicts. A new model that names another field needs it
// added here.
const std::string kDictionary =
    "<DataDictionary><DataField name=\"a\" optype=\"continuous\"/>"
    "<DataField name=\"c\" optype=\"categorical\"/></DataDictionary>";

// The declaration goes straight after the version attribute, so a caller passes it with its own
// leading space, as in " encoding=\"UTF-16\"". It changes the text only: the bytes are not
// converted, and a caller that declares an encoding has to supply bytes that match.
std::string pmml(const std::string& model, const std::string& declaration = "") {
    return "<?xml version=\"1.0\"" + declaration + "?><PMML version=\"1.1\">" + kDictionary + model +
           "</PMML>";
}
// Without attributes the model has no modelName, and the naming tests depend on that to see the
// fallback names. Attributes need a leading space because they follow the tag name directly.
std::string tree(const std::string& attributes = "") {
    return pmml("<TreeModel" + attributes +
                "><MiningSchema><MiningField name=\"c\" usageType=\"predicted\"/></MiningSchema>"
                "</TreeModel>");
}
// The modelClass is what separates the two clustering types in the tests, centerBased and
// distributionBased. The model name is fixed as segments, so a test can look for it after the
// import.
std::string clustering(const char* modelClass) {
    return pmml(std::string("<ClusteringModel modelName=\"segments\" modelClass=\"") + modelClass +
                "\"><MiningSchema><MiningField name=\"a\"/></MiningSchema></ClusteringModel>");
}
// The name is pasted in as raw bytes, with no escaping or conversion. That lets the encoding test
// put a lone Latin-1 byte into it, and it also means that quotes or markup characters in a name
// would break the document.
std::string regression(const std::string& name, const std::string& declaration = "") {
    return pmml("<RegressionModel modelName=\"" + name +
                    "\" modelType=\"linearRegression\"><MiningSchema><MiningField name=\"a\" "
                    "usageType=\"predicted\"/></MiningSchema></RegressionModel>",
                declaration);
}

using FileImport = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*,
                            char*, const char*, const char*, char*, const sqludf_dbinfo*);
using FileImportE = void (*)(const char*, const char*, sqludf_locator*, const sqludf_nullind*,
                             const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                             const char*, char*, const sqludf_dbinfo*);
using FileImportF = void (*)(const char*, sqludf_lob*, const sqludf_nullind*, sqludf_nullind*,
                             char*, const char*, const char*, char*, const sqludf_dbinfo*);
using FileImportEF = void (*)(const char*, const char*, sqludf_lob*, const sqludf_nullind*,
                              const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                              const char*, char*, const sqludf_dbinfo*);
using ModelImport = void (*)(const sqludf_locator*, sqludf_locator*, const sqludf_nullind*,
                             sqludf_nullind*, char*, const char*, const char*, char*,
                             const sqludf_dbinfo*);
using ModelImportF = void (*)(const sqludf_lob*, sqludf_lob*, const sqludf_nullind*,
                              sqludf_nullind*, char*, const char*, const char*, char*,
                              const sqludf_dbinfo*);
using TextOf = void (*)(const sqludf_locator*, char*, const sqludf_nullind*, sqludf_nullind*,
                        char*, const char*, const char*, char*, const sqludf_dbinfo*);
using TextOfF = void (*)(const sqludf_lob*, char*, const sqludf_nullind*, sqludf_nullind*, char*,
                         const char*, const char*, char*, const sqludf_dbinfo*);

// Outcome of one import in either form, so that the tests can go on with plain bytes and need not
// care whether a locator or a value came back. The model stays empty when the result is null.
struct Imported {
    NBXCallRecord call;
    std::string model;   // the stored model (locator or value), when not null
};

// Fixture whose helpers each run one entry point through the driver and own the locators around
// that call. An import test thus ends with as many live locators as it started with, and TearDown
// turns any difference into a failure.
class ModelImportTest : public UdfTest {
protected:
    void SetUp() override {
        UdfTest::SetUp();
        liveBefore = nbxLiveLocators();
    }
    // Faults are cleared first, so that one left over from a test that stopped early cannot reach
    // the code that follows. The locator count is compared before the base class takes its own
    // state down.
    void TearDown() override {
        nbxClearFaults();
        EXPECT_EQ(liveBefore, nbxLiveLocators());
        UdfTest::TearDown();
    }

    // The stream is a temporary, so it is flushed and closed at the end of that statement, before
    // the path is handed to an import. Binary mode keeps the CR LF line ends and the UTF-16 bytes
    // as given.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = file(name.c_str());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs a file import that returns a locator. The defaults describe the plain case, a path that
    // is given and an encoding that is null; a test that names an encoding must also pass 0 as its
    // indicator, or the name counts as null.
    Imported importFile(FileImportE fn, const std::string& path, const char* encoding,
                        sqludf_nullind encodingIndicator = NBX_NULL,
                        sqludf_nullind pathIndicator = 0) {
        NBXCallFrame frame;
        Imported out;
        // Starts as a value the import has to overwrite. It is read back only when the result
        // indicator is 0, so after a failure the -1 is not taken for a locator.
        sqludf_locator result = -1;
        // The order of the list fixes the meaning of the indicators inside the call: ind[0]
        // belongs to the path and ind[1] to the encoding.
        out.call = nbxRunOneCall(frame, {pathIndicator, encodingIndicator},
                                 [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
                                     fn(path.c_str(), encoding, &result, &ind[0], &ind[1],
                                        &f.resultIndicator, f.sqlstate(), f.functionName,
                                        f.specificName, f.message(), f.dbinfo());
                                 });
        take(out, result);
        return out;
    }
    // Runs an import whose input is a model text held in a locator. Two locators are in play: the
    // input, which is made and dropped here whatever the outcome, and the result, which take()
    // reads and drops.
    Imported importText(ModelImport fn, const std::string& text) {
        NBXCallFrame frame;
        Imported out;
        sqludf_locator input = nbxMakeLocator(text), result = -1;
        out.call = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                 sqludf_call_type, int) {
            fn(&input, &result, &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName,
               f.specificName, f.message(), f.dbinfo());
        });
        // Dropped after the call in success and failure alike. Without this the count in TearDown
        // would be off by one for each text import and would hide what the import itself leaves
        // behind.
        nbxDropLocator(input);
        take(out, result);
        return out;
    }
    // Counterpart of importFile for the form that writes the model into a buffer of the caller's.
    // The capacity is a parameter so that a test can offer exactly the size needed or one byte
    // less.
    Imported importFileF(FileImportEF fn, const std::string& path, const char* encoding,
                         sqludf_nullind encodingIndicator, size_t capacity) {
        NBXCallFrame frame(NBX_APPLY_RESULT_SIZE);
        Imported out;
        NBXLobValue result = NBXLobValue::result(capacity);
        out.call = nbxRunOneCall(frame, {0, encodingIndicator},
                                 [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
                                     // Done inside the lambda, so the buffer is made ready right
                                     // before the entry point sees it and not once for several
                                     // runs.
                                     result.prepareAsResult();
                                     fn(path.c_str(), encoding, result.get(), &ind[0], &ind[1],
                                        &f.resultIndicator, f.sqlstate(), f.functionName,
                                        f.specificName, f.message(), f.dbinfo());
                                 });
        // Checked for success and failure alike, since an import that finds too little room must
        // not have written past the capacity before it gave up.
        EXPECT_TRUE(result.guardIntact());
        if (out.call.resultIndicator == 0) {
            out.model = result.bytes();
        } else {
            // With a null result the length field has to still hold the capacity, so a partly
            // written model cannot pass for a result. For a capacity of 10 the length reads 10
            // afterwards.
            EXPECT_EQ(static_cast<int32_t>(capacity), result.get()->length);
        }
        return out;
    }
    // Runs a name or type function on a stored model passed by locator. The size is that of the
    // result buffer, and callers that ask for the type pass the smaller type size so that the
    // driver checks writes against the right end.
    NBXCallRecord textOf(TextOf fn, const std::string& model, size_t size = NBX_MODEL_NAME_SIZE) {
        NBXCallFrame frame(size);
        sqludf_locator input = nbxMakeLocator(model);
        NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                        sqludf_call_type, int) {
            fn(&input, f.result(), &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName,
               f.specificName, f.message(), f.dbinfo());
        });
        nbxDropLocator(input);
        return r;
    }
    // Same as textOf with the model passed by value. No locator is made, so there is nothing to
    // drop and the record can be returned directly.
    NBXCallRecord textOfF(TextOfF fn, const std::string& model, size_t size = NBX_MODEL_NAME_SIZE) {
        NBXCallFrame frame(size);
        NBXLobValue input(model);
        return nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                             sqludf_call_type, int) {
            fn(input.get(), f.result(), &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName,
               f.specificName, f.message(), f.dbinfo());
        });
    }

    // Turns a result locator into bytes and gives the locator up at once, which is why the tests
    // may keep an Imported for as long as they like. The locator is touched only for a result that
    // is not null, because a failed import has none to hand over.
    static void take(Imported& out, sqludf_locator result) {
        EXPECT_EQ("", out.call.fault);
        if (out.call.resultIndicator == 0) {
            EXPECT_TRUE(nbxReadLocator(result, out.model));
            nbxDropLocator(result);
        }
    }

    // Live locators at the start of the test. TearDown compares against this and not against zero,
    // so locators alive before the test do not count against it.
    size_t liveBefore = 0;
};

// Reads the name from the stored header itself, without the name functions, so that an import can
// be checked independently of them. A unit is two bytes with the high byte first, and only the low
// byte is kept: 00 74 gives "t". Names with characters above 0xFF would come out wrong.
std::string nameOf(const std::string& model) {
    ZELStoredModelView view;
    if (zelReadStoredModel(reinterpret_cast<const unsigned char*>(model.data()), model.size(), view) != 0) {
        return "not a stored model";
    }
    std::string name;
    for (size_t i = 0; i < view.nameUnits; ++i) name += static_cast<char>(view.name[2 * i + 1]);
    return name;
}

// Calls each entry point with null indicators and expects a null result, SQLSTATE 00000 and no
// locator made. Null input is thus an ordinary case and not an error, even though the path and the
// locator given here could not be used.
TEST_F(ModelImportTest, EveryEntryPointGivesANullResultForANullInput) {
    const sqludf_nullind N = NBX_NULL;
    std::vector<std::function<void(NBXCallFrame&)>> calls;
    // Not a usable locator, on purpose: an entry point that read its input before looking at the
    // indicator would have nothing valid to read.
    sqludf_locator locator = -1;
    NBXLobValue value("x"), result = NBXLobValue::result(100);
    for (FileImport fn : {udf_impClusterFile, udf_impClassifFile, udf_impRegressFile}) {
        // The function pointer and N are copied, because the lambda runs long after the loop
        // variable is gone. The locator is captured by reference, as the entry points need its
        // address; it must therefore outlive the vector of calls.
        calls.push_back([=, &locator](NBXCallFrame& f) {
            fn("/no/file", &locator, &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(), f.dbinfo());
        });
    }
    for (FileImportE fn : {udf_impClusterFileE, udf_impClassifFileE, udf_impRegressFileE}) {
        calls.push_back([=, &locator](NBXCallFrame& f) {
            // The path and the encoding share the one null indicator, so both inputs are null in
            // this call.
            fn("/no/file", "", &locator, &N, &N, &f.resultIndicator, f.sqlstate(), "f", "s",
               f.message(), f.dbinfo());
        });
    }
    for (FileImportF fn : {udf_impClusterFileF, udf_impClassifFileF, udf_impRegressFileF}) {
        calls.push_back([=, &result](NBXCallFrame& f) {
            fn("/no/file", result.get(), &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(),
               f.dbinfo());
        });
    }
    for (FileImportEF fn : {udf_impClusterFileEF, udf_impClassifFileEF, udf_impRegressFileEF}) {
        calls.push_back([=, &result](NBXCallFrame& f) {
            fn("/no/file", "", result.get(), &N, &N, &f.resultIndicator, f.sqlstate(), "f", "s",
               f.message(), f.dbinfo());
        });
    }
    for (ModelImport fn : {udf_impClusterModel, udf_impClassifModel, udf_impRegressModel}) {
        calls.push_back([=, &locator](NBXCallFrame& f) {
            fn(&locator, &locator, &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(), f.dbinfo());
        });
    }
    for (ModelImportF fn : {udf_impClusterModelF, udf_impClassifModelF, udf_impRegressModelF}) {
        // The value and the result buffer are taken by reference since the lambda passes on
        // pointers from their get(). The locals stay alive until the last call has run.
        calls.push_back([=, &value, &result](NBXCallFrame& f) {
            fn(value.get(), result.get(), &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(),
               f.dbinfo());
        });
    }
    for (TextOf fn : {udf_getClusterModelName, udf_getClassifModelName, udf_getRegressModelName,
                      udf_getClusterModelType}) {
        calls.push_back([=, &locator](NBXCallFrame& f) {
            fn(&locator, f.result(), &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(), f.dbinfo());
        });
    }
    for (TextOfF fn : {udf_getClusterModelNameF, udf_getClassifModelNameF,
                       udf_getRegressModelNameF, udf_getClusterModelTypeF}) {
        calls.push_back([=, &value](NBXCallFrame& f) {
            fn(value.get(), f.result(), &N, &f.resultIndicator, f.sqlstate(), "f", "s", f.message(),
               f.dbinfo());
        });
    }
    // Twelve file imports (three families in four forms), six model imports and eight name or type
    // functions make 26. A new entry point has to be added to a list above and to this number.
    ASSERT_EQ(26u, calls.size());
    // Taken before the calls and compared after them. Counting the createLocator calls also
    // catches a locator that was made and freed again, which the number of live locators would not
    // show.
    long created = nbxCallCount(NBXRuntimeCall::createLocator);
    for (size_t i = 0; i < calls.size(); ++i) {
        NBXCallFrame frame;
        NBXCallRecord r = nbxRunOneCall(frame, {N}, [&](NBXCallFrame& f, const sqludf_nullind*,
                                                        sqludf_call_type, int) { calls[i](f); });
        EXPECT_EQ(NBX_NULL, r.resultIndicator) << i;
        EXPECT_EQ("00000", r.sqlstate) << i;
        EXPECT_EQ("", r.fault) << i;
    }
    EXPECT_EQ(created, nbxCallCount(NBXRuntimeCall::createLocator));
}

// Follows the name from the import to the name functions. A modelName in the document wins;
// without one a file import uses the path, and a text import, which has no path, uses a fixed
// text.
TEST_F(ModelImportTest, NamesAModelByItsPathOrAsAnonymous) {
    std::string path = write("tree.pmml", tree());
    Imported byFile = importFile(udf_impClassifFileE, path, nullptr);
    ASSERT_EQ(0, byFile.call.resultIndicator) << byFile.call.sqlstate << byFile.call.message;
    // Checked in the header first and then through the name function, so a failure tells whether
    // the import or the reading of the name went wrong.
    EXPECT_EQ(path, nameOf(byFile.model));
    NBXCallRecord name = textOf(udf_getClassifModelName, byFile.model);
    EXPECT_EQ(0, name.resultIndicator);
    EXPECT_EQ(path, name.result);

    Imported byText = importText(udf_impClassifModel, tree());
    ASSERT_EQ(0, byText.call.resultIndicator) << byText.call.sqlstate << byText.call.message;
    EXPECT_EQ("anonymous model", textOf(udf_getClassifModelName, byText.model).result);

    // The family does not matter for the name.
    Imported segments = importText(udf_impClusterModel, clustering("centerBased"));
    ASSERT_EQ(0, segments.call.resultIndicator);
    EXPECT_EQ("segments", textOf(udf_getClassifModelName, segments.model).result);
    EXPECT_EQ("segments", textOfF(udf_getRegressModelNameF, segments.model).result);
}

// Tries models of both clustering types, a tree and two damaged inputs, in the locator and in the
// value form. A sound model of another family gives 38901, while bytes that do not hold a
// consistent header give 38914.
TEST_F(ModelImportTest, TellsTheClusteringTypeOrRefuses) {
    std::string center = importText(udf_impClusterModel, clustering("centerBased")).model;
    std::string distribution = importText(udf_impClusterModel, clustering("distributionBased")).model;
    std::string treeModel = importText(udf_impClassifModel, tree()).model;
    // A header whose name runs past h: n = 200 in a header of 38 bytes.
    std::string crafted = treeModel;
    // The name length sits at offsets 32 and 33 with the high byte first, so 0 and 200 make 200
    // units. At two bytes a unit that claims 400 bytes of name. The rest of the header stays
    // sound, which leaves the length as the only thing to refuse.
    crafted[32] = 0;
    crafted[33] = static_cast<char>(200);
    // An empty type marks a row that expects a null result; the checks below derive the expected
    // indicator from it.
    struct Case {
        const char* what;
        std::string model;
        const char* sqlstate;
        const char* type;
    } cases[] = {
        {"kind 13", center, "00000", "centerBased"},
        {"kind 10", distribution, "00000", "distributionBased"},
        {"tree", treeModel, "38901", ""},
        {"name past h", crafted, "38914", ""},
        {"not a model", "XXXX", "38914", ""},
    };
    for (const Case& c : cases) {
        // The two forms have to agree in result and SQLSTATE, so each row runs once through the
        // locator and once through the value.
        for (bool value : {false, true}) {
            NBXCallRecord r = value ? textOfF(udf_getClusterModelTypeF, c.model, NBX_MODEL_TYPE_SIZE)
                                    : textOf(udf_getClusterModelType, c.model, NBX_MODEL_TYPE_SIZE);
            EXPECT_EQ(c.sqlstate, r.sqlstate) << c.what;
            EXPECT_EQ("", r.fault) << c.what;
            EXPECT_EQ(*c.type ? 0 : NBX_NULL, r.resultIndicator) << c.what;
            if (*c.type) {
                EXPECT_EQ(c.type, r.result) << c.what;
            }
        }
    }
    // The name function refuses the same damaged header. Here it matters more, because this
    // function would copy the name whose length is wrong.
    EXPECT_EQ("38914", textOf(udf_getClassifModelName, crafted).sqlstate);
}

// The import takes a name that the name function cannot return. Only the reading fails, with a
// null result and a message that tells the length of the name; the name is not cut to fit.
TEST_F(ModelImportTest, NameLongerThanTheResultGives38919) {
    std::string name(NBX_MODEL_NAME_LEN + 1, 'n');
    Imported model = importText(udf_impClassifModel, tree(" modelName=\"" + name + "\""));
    ASSERT_EQ(0, model.call.resultIndicator);
    NBXCallRecord r = textOf(udf_getClassifModelName, model.model);
    EXPECT_EQ("38919", r.sqlstate);
    EXPECT_NE(std::string::npos, r.message.find("4001")) << r.message;
    EXPECT_EQ(NBX_NULL, r.resultIndicator);
    EXPECT_EQ("", r.fault);
}

// Tests the boundary of the value form at one byte. The locator form needs no room from the
// caller, so its result gives the exact length to test with.
TEST_F(ModelImportTest, ValueImportNeedsRoomForTheWholeModel) {
    std::string path = write("tree.pmml", tree());
    Imported byLocator = importFile(udf_impClassifFileE, path, nullptr);
    ASSERT_EQ(0, byLocator.call.resultIndicator);
    size_t len = byLocator.model.size();
    // One byte too few. The message has to show both the size needed and the size given, so that
    // the user can tell how large to declare the result.
    Imported tight = importFileF(udf_impClassifFileEF, path, nullptr, NBX_NULL, len - 1);
    EXPECT_EQ("38919", tight.call.sqlstate);
    EXPECT_NE(std::string::npos, tight.call.message.find(std::to_string(len))) << tight.call.message;
    EXPECT_NE(std::string::npos, tight.call.message.find(std::to_string(len - 1)));
    EXPECT_EQ(NBX_NULL, tight.call.resultIndicator);
    // Exactly enough room has to succeed; a check that asked for one spare byte would fail here.
    Imported fits = importFileF(udf_impClassifFileEF, path, nullptr, NBX_NULL, len);
    ASSERT_EQ(0, fits.call.resultIndicator);
    // Stops the test when the sizes differ, because the substr(24) below would throw for a model
    // shorter than 24 bytes.
    ASSERT_EQ(len, fits.model.size());
    // The same bytes, creation time (offset 20, 4 bytes) aside.
    EXPECT_EQ(byLocator.model.substr(0, 20), fits.model.substr(0, 20));
    EXPECT_EQ(byLocator.model.substr(24), fits.model.substr(24));

    // The model import into a value checks its room alike.
    NBXCallFrame frame;
    NBXLobValue text(tree()), small = NBXLobValue::result(10);
    NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                    sqludf_call_type, int) {
        small.prepareAsResult();
        udf_impClassifModelF(text.get(), small.get(), &ind[0], &f.resultIndicator, f.sqlstate(),
                             "f", "s", f.message(), f.dbinfo());
    });
    EXPECT_EQ("38919", r.sqlstate);
    EXPECT_TRUE(small.guardIntact());
    EXPECT_EQ(10, small.get()->length);
}

// Covers the ways a file's encoding is settled: named by the caller, declared in the document, or
// left to a default. The name of the model carries the non-ASCII character, so a wrong choice
// shows up as wrong bytes in the name or as a failed import.
TEST_F(ModelImportTest, ReadsTheFileByItsEncoding) {
    std::string utf8 = write("utf8.pmml", regression("caf\xc3\xa9"));
    std::string latin1 = write("latin1.pmml", regression("\xe9", " encoding=\"ISO-8859-1\""));
    // The same byte as in the Latin-1 file but without a declaration. A lone E9 before a quote is
    // not valid UTF-8, so this file is readable only because the caller names the encoding.
    std::string undeclared = write("undeclared.pmml", regression("\xe9"));
    std::string text16 = regression("\xc3\xa9t\xc3\xa9", " encoding=\"UTF-16\"");
    // The byte order mark comes first, so a reader that is told only "UTF-16" can find out the
    // byte order.
    std::u16string units = u"\ufeff";
    for (size_t i = 0; i < text16.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text16[i]);
        // Widens the text to UTF-16 by hand. The pair C3 A9 becomes the single unit 00E9, and the
        // extra step skips the A9; other bytes are widened as they are. This works only because
        // the text has no other character outside ASCII.
        if (b == 0xc3) {
            units += static_cast<char16_t>(0xe9);
            ++i;
        } else {
            units += static_cast<char16_t>(b);
        }
    }
    // Copies the units in the byte order of the machine that runs the test; the mark at the front
    // is written in that same order and so stays true.
    std::string le(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    std::string utf16 = write("utf16.pmml", le);
    // The indicator decides whether an encoding is given at all: NBX_NULL leaves the choice to the
    // document, while an empty string with indicator 0 asks for the platform's default. An empty
    // name marks a row that expects a failure.
    struct Case {
        const char* what;
        std::string path;
        const char* encoding;
        sqludf_nullind indicator;
        const char* sqlstate;
        const char* name;
    } cases[] = {
        {"null encoding, UTF-8 by default", utf8, nullptr, NBX_NULL, "00000", "caf\xc3\xa9"},
        {"null encoding, declared Latin-1", latin1, nullptr, NBX_NULL, "00000", "\xc3\xa9"},
        {"empty encoding: platform default", utf8, "", 0, "00000", "caf\xc3\xa9"},
        {"named encoding", undeclared, "ISO-8859-1", 0, "00000", "\xc3\xa9"},
        {"UTF-16 named", utf16, "UTF-16", 0, "00000", "\xc3\xa9t\xc3\xa9"},
        {"UTF-16 declared", utf16, nullptr, NBX_NULL, "00000", "\xc3\xa9t\xc3\xa9"},
        {"bogus name", utf8, "no-such-encoding", 0, "38912", ""},
        {"missing file", file("missing.pmml"), nullptr, NBX_NULL, "38906", ""},
        {"not XML", write("bad.pmml", "<PMML"), nullptr, NBX_NULL, "38904", ""},
    };
    for (const Case& c : cases) {
        Imported r = importFile(udf_impRegressFileE, c.path, c.encoding, c.indicator);
        EXPECT_EQ(c.sqlstate, r.call.sqlstate) << c.what << ": " << r.call.message;
        if (*c.name) {
            // Stops here when the import failed, since there would be no model to read the name
            // from and the next check would only report a second, misleading error.
            ASSERT_EQ(0, r.call.resultIndicator) << c.what;
            EXPECT_EQ(c.name, textOf(udf_getRegressModelName, r.model).result) << c.what;
        } else {
            EXPECT_EQ(NBX_NULL, r.call.resultIndicator) << c.what;
        }
    }
}

// Makes one runtime call fail at a time and checks that the failure arrives under the right
// SQLSTATE and leaves no locator or temporary file. In the rows, code -2 gives 38800 whichever
// call it comes from, and -3 gives a number of the call's own: 38801 length, 38802 read, 38803
// append, 38804 create. The other codes, -1 and -4, give 38806.
TEST_F(ModelImportTest, LeavesNoLocatorAfterAnInjectedFailure) {
    std::string path = write("tree.pmml", tree());
    // Made before any fault is set, so that the rows for the name function start from a good model
    // and fail only in the reading.
    std::string stored = importText(udf_impClassifModel, tree()).model;
    struct Case {
        const char* what;
        int worker;   // 0 file import, 1 model import, 2 name
        NBXRuntimeCall call;
        int k;
        int code;
        const char* sqlstate;
    } cases[] = {
        {"file: create", 0, NBXRuntimeCall::createLocator, 1, -3, "38804"},
        {"file: create, no memory", 0, NBXRuntimeCall::createLocator, 1, -2, "38800"},
        {"file: append", 0, NBXRuntimeCall::append, 1, -3, "38803"},
        {"file: append fails otherwise", 0, NBXRuntimeCall::append, 1, -4, "38806"},
        {"model: length", 1, NBXRuntimeCall::length, 1, -3, "38801"},
        {"model: read", 1, NBXRuntimeCall::substr, 1, -3, "38802"},
        {"model: create", 1, NBXRuntimeCall::createLocator, 1, -1, "38806"},
        {"model: append", 1, NBXRuntimeCall::append, 1, -2, "38800"},
        {"name: length", 2, NBXRuntimeCall::length, 1, -2, "38800"},
        {"name: read", 2, NBXRuntimeCall::substr, 1, -3, "38802"},
    };
    for (const Case& c : cases) {
        // Counted anew for each row, so that a leak is reported for the row that caused it and
        // does not carry over to the rows after it.
        size_t live = nbxLiveLocators();
        nbxInjectResult(c.call, c.k, c.code);
        NBXCallRecord r;
        if (c.worker == 0) r = importFile(udf_impClassifFileE, path, nullptr).call;
        if (c.worker == 1) r = importText(udf_impClassifModel, tree()).call;
        if (c.worker == 2) r = textOf(udf_getClassifModelName, stored);
        // Cleared before the next row, as a fault that was not reached would otherwise strike a
        // later import and blame the wrong case.
        nbxClearFaults();
        EXPECT_EQ(c.sqlstate, r.sqlstate) << c.what;
        EXPECT_EQ(NBX_NULL, r.resultIndicator) << c.what;
        EXPECT_EQ(live, nbxLiveLocators()) << c.what;
        EXPECT_TRUE(tempFiles().empty()) << c.what;
    }
    // A short append is a failed one, and the partial object is freed.
    nbxInjectShortTransfer(NBXRuntimeCall::append, 1, 1);
    Imported shortAppend = importFile(udf_impClassifFileE, path, nullptr);
    EXPECT_EQ("38803", shortAppend.call.sqlstate);
    // Every failure of the header builder frees the locator too (38904, 38910, 38911).
    for (const std::string& text : {std::string("<PMML"), tree().replace(tree().find("1.1"), 3, "2.0"),
                                    clustering("centerBased")}) {
        // The inputs are text that is not complete XML, a tree whose PMML version is changed from
        // 1.1 to 2.0, and a clustering model given to the classification import. No count is
        // compared here; TearDown notices a locator left behind by either import.
        EXPECT_EQ(NBX_NULL, importFile(udf_impClassifFileE, write("f.pmml", text), nullptr).call.resultIndicator);
        EXPECT_EQ(NBX_NULL, importText(udf_impClassifModel, text).call.resultIndicator);
    }
}

// An exception between the making of the result locator and its hand-over
// (memory exhaustion while the model is built) frees the locator as a
// failure does.
TEST_F(ModelImportTest, LeavesNoLocatorAfterAnExceptionOnceTheResultLocatorExists) {
    const std::string path = write("tree.pmml", tree());
    // Exhausted memory and other exceptions are told apart by SQLSTATE, but both must free the
    // locator and give a null result.
    struct Case { EngineFault fault; const char* sqlstate; } cases[] = {
        {EngineFault::memory, "38920"},
        {EngineFault::exception, "38900"},
    };
    for (const Case& c : cases) {
        // Worker 0 is the file import and 1 the model import. Both are tried because each has to
        // give up its result locator when the exception passes.
        for (int worker : {0, 1}) {
            const size_t live = nbxLiveLocators();
            NBXCallRecord r;
            {
                // The fault is tied to the block around it. It ends before the checks and before
                // the next pass, so only the one import meets it.
                InjectedFault fault("result locator", c.fault);
                r = worker == 0 ? importFile(udf_impClassifFileE, path, nullptr).call
                                : importText(udf_impClassifModel, tree()).call;
            }
            EXPECT_EQ(c.sqlstate, r.sqlstate) << worker;
            EXPECT_EQ(NBX_NULL, r.resultIndicator) << worker;
            EXPECT_EQ(live, nbxLiveLocators()) << worker;
        }
    }
    // Without the fault the same imports hand their locators over.
    EXPECT_EQ(NBX_NOT_NULL, importFile(udf_impClassifFileE, path, nullptr).call.resultIndicator);
    EXPECT_EQ(NBX_NOT_NULL, importText(udf_impClassifModel, tree()).call.resultIndicator);
}

// Calls the reader of result files directly, below the entry points, to see what it hands on. PMML
// passes through unchanged, an old tree result is converted to PMML, and an old clustering result
// is refused with 38902.
TEST_F(ModelImportTest, ConvertsAnOldTreeResultAndRefusesAnOldClusteringResult) {
    std::string oldTree = write("old.tree", "ZEL-RESULT-TYPE 4\r\nZEL-CLASSIFICATION-RESULTS\r\n");
    std::string oldClusters = write("old.clusters", "ZEL-RESULT-TYPE 10\r\n");
    std::string failing = write("bad.tree", "ZEL-RESULT-TYPE 4\r\ncannot convert\r\n");
    std::string plain = write("tree.pmml", tree());
    // Besides the SQLSTATE each row tells the indicator of the encoding after the call and the
    // bytes expected. Empty bytes stand for a failure, which the loop turns into status -2.
    struct Case {
        const char* what;
        std::string path;
        const char* encoding;
        sqludf_nullind indicator;
        const char* sqlstate;
        short indicatorAfter;
        std::string bytes;
    } cases[] = {
        {"PMML unchanged", plain, "UTF-8", 0, "00000", 0, tree()},
        {"old tree with an encoding", oldTree, "ISO-8859-1", 0, "00000", -1, kFakeConvertedPMML},
        {"old tree", oldTree, nullptr, -1, "00000", -1, kFakeConvertedPMML},
        {"old clustering", oldClusters, nullptr, -1, "38902", -1, ""},
        {"failing conversion", failing, nullptr, -1, "38900", -1, ""},
        {"missing file", file("none"), nullptr, -1, "38906", -1, ""},
        {"a directory", dir, nullptr, -1, "38906", -1, ""},
    };
    for (const Case& c : cases) {
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
        char* bytes = nullptr;
        size_t length = 0;
        // A copy, because the reader may change the indicator through the pointer. For the old
        // tree with ISO-8859-1 it goes in as 0 and comes back as -1, so the encoding named for the
        // old file counts as null for the converted text.
        short indicator = c.indicator;
        short status = zelImportResultFile(c.path.c_str(), c.encoding, &indicator, sqlstate, message,
                                           "DM_impClasFile", nullptr, &bytes, &length, nullptr);
        EXPECT_STREQ(c.sqlstate, sqlstate) << c.what << ": " << message;
        EXPECT_EQ(c.indicatorAfter, indicator) << c.what;
        EXPECT_EQ(c.bytes.empty() ? -2 : 0, status) << c.what;
        // A failure leaves the pointer null, and a string must not be built from that, hence the
        // empty text in its place.
        EXPECT_EQ(c.bytes, std::string(bytes ? bytes : "", length)) << c.what;
        if (bytes != nullptr) {
            // Two zero bytes must follow the text, beyond the length reported, so that it is
            // terminated for one-byte and for two-byte characters. The or of both is 0 only when
            // each of them is 0.
            EXPECT_EQ(0, bytes[length] | bytes[length + 1]) << c.what;
        }
        // The buffer belongs to the caller once the reader returns. Deleting the null pointer of a
        // failed row does nothing.
        delete[] bytes;
        EXPECT_TRUE(tempFiles().empty()) << c.what;
        // Holds only for the old tree that came with an encoding. Setting the encoding aside does
        // not fail the call, so its only trace is the 38917 in the error log.
        if (c.indicator == 0 && c.indicatorAfter == -1) {
            EXPECT_NE(std::string::npos, readFile(errorLog()).find("38917")) << c.what;
        }
        ZELMsg::exit();
    }
}

// Takes a converted tree all the way: imported from the old file, named after the PMML that the
// conversion produced, then scored by the apply function. The text the engine opened is checked
// too, to prove that the converted model reached it.
TEST_F(ModelImportTest, AnOldTreeResultImportsAndScores) {
    std::string oldTree = write("old.tree", "ZEL-RESULT-TYPE 4\r\n");
    Imported converted = importFile(udf_impClassifFileE, oldTree, nullptr);
    ASSERT_EQ(0, converted.call.resultIndicator) << converted.call.sqlstate << converted.call.message;
    EXPECT_EQ("converted", nameOf(converted.model));
    ApplyStatement s;
    s.models = {converted.model};
    s.rows = {"a"};
    auto records = runApply(udf_applyClassifMdl, s);
    EXPECT_EQ("00000", records[0].sqlstate);
    EXPECT_EQ(0, records[0].resultIndicator);
    EXPECT_NE(std::string::npos, fakeLastOpenedText().find("modelName=\"converted\""));
    // An old clustering result is refused through the entry point as well, here with type 13 where
    // the test above used 10.
    EXPECT_EQ("38902", importFile(udf_impClassifFileE, write("c", "ZEL-RESULT-TYPE 13\r\n"), nullptr).call.sqlstate);

    // The conversion runs with the platform's default code page as the
    // thread's converter; the database's is back afterwards.
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    sqludf_dbinfo latin1{};
    // Code page 819 is ISO-8859-1. It differs from the UTF-8 expected during the conversion, so
    // the two checks below can tell whether the converter was switched and whether it was put
    // back.
    latin1.codepg.sbcs = 819;
    char* bytes = nullptr;
    size_t length = 0;
    short indicator = -1;
    ASSERT_EQ(0, zelImportResultFile(oldTree.c_str(), nullptr, &indicator, sqlstate, message, "f",
                                     &latin1, &bytes, &length, nullptr));
    delete[] bytes;
    EXPECT_EQ("UTF-8", fakeConverterDuringConversion());
    EXPECT_EQ("ISO-8859-1",
              std::string(ZELString::getConverterName(ZELString::getDefaultConverter()).c_str()));
    EXPECT_TRUE(tempFiles().empty());
}

// Runs imports and name functions side by side to bring out state shared between threads. Odd
// threads import from text and even ones from the one file, so both paths overlap with themselves
// and with each other.
TEST_F(ModelImportTest, ImportsOnEightThreadsAtOnce) {
    std::string path = write("tree.pmml", tree(" modelName=\"t\""));
    // One slot per thread, sized before the threads start. No two threads write the same string
    // and the vector does not grow, so no lock is needed.
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                Imported m = t % 2 ? importText(udf_impClassifModel, tree(" modelName=\"t\""))
                                   : importFile(udf_impClassifFileE, path, nullptr);
                NBXCallRecord n = textOf(udf_getClassifModelName, m.model);
                // Keeps the last mismatch of the thread. The SQLSTATE is part of the text, so a
                // wrong name from a call that succeeded still leaves something to report, such as
                // 00000.
                if (n.result != "t") names[t] = n.sqlstate + n.message;
            }
            ZELMsg::exit();
        });
    }
    // All threads are joined before their slots are read and before TearDown counts the locators,
    // which would otherwise include those still in use.
    for (std::thread& t : threads) t.join();
    for (const std::string& n : names) EXPECT_EQ("", n);
}

}  // namespace zel_model_import_test
