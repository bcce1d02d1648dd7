// Every stored kind, scored through the NBX library and the Oracle library of
// its family: both libraries read one engine table, so the same model file
// imported by each and the same rows give the same result strings (the class
// tag aside: "ClassID" in NBX, "ClassId" in Oracle) and the same values from
// the result getters. The table holds a PMML model of every stored kind and
// an old result file of every family.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/bindings/predict/zel_orapredict_test_util.h"
#include "tests/oracle/zel_ora_test_util.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_library_test_util.h"

namespace zel_cross_layer_test {

using TextGetter = void (*)(const char*, char*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                            const char*, char*);

// The order of the enumerators is an index: the name arrays in NbxLibrary and the library arrays
// in nbx() and oracle() are subscripted with the family cast to int. Moving or adding an
// enumerator means changing those arrays too, along with the choices in oracleImport, oracleApply
// and gettersOf.
enum class Family { classify, segment, predict };

// The NBX library of a family with its file import, apply and getters.
struct NbxLibrary : librarytest::LoadedLibrary {
    NbxLibrary(const char* path, Family family) : LoadedLibrary(path) {
        const char* suffix[] = {"Classif", "Cluster", "Regress"};
        const int f = static_cast<int>(family);
        // The import's name is built from the suffix, so segment (index 1) looks up
        // "udf_impClusterFile". The temporary string lives until the end of the full expression,
        // long enough for the lookup.
        importFile = symbol<predicttest::FileImport>(("udf_imp" + std::string(suffix[f]) + "File").c_str());
        const char* applies[] = {"udf_applyClassifMdl", "udf_applyClusterMdl", "udf_applyRegressMdl"};
        apply = symbol<ApplyLocatorFn>(applies[f]);
    }
    predicttest::FileImport importFile = nullptr;
    ApplyLocatorFn apply = nullptr;
};

// The first call loads the libraries of all three families, whichever one is asked for, and they
// stay loaded as function statics, so the returned reference and the function pointers taken from
// it hold for the whole process.
const NbxLibrary& nbx(Family family) {
    static const NbxLibrary libraries[] = {{ZEL_NBCLASSIFY_PATH, Family::classify},
                                           {ZEL_NBSEGMENT_PATH, Family::segment},
                                           {ZEL_NBPREDICT_PATH, Family::predict}};
    return libraries[static_cast<int>(family)];
}

const orapredicttest::Library& oracle(Family family) {
    static const orapredicttest::Library libraries[] = {orapredicttest::loadLibrary(ZEL_ORACLASSIFY_PATH),
                                                        orapredicttest::loadLibrary(ZEL_ORASEGMENT_PATH),
                                                        orapredicttest::loadLibrary(ZEL_ORAPREDICT_PATH)};
    return libraries[static_cast<int>(family)];
}

// Each Oracle family imports through a procedure of its own, held in a different member of the
// same Library struct. The last branch takes whatever is neither classify nor segment, so a fourth
// family would get the regression import without any compile error.
ZELOraImportFileProc oracleImport(Family family) {
    const orapredicttest::Library& l = oracle(family);
    return family == Family::classify ? l.impClasFileE : family == Family::segment ? l.impClusFileE : l.impRegFileE;
}

ZELOraApplyCharProc oracleApply(Family family) {
    const orapredicttest::Library& l = oracle(family);
    return family == Family::classify  ? l.applyClasModelAppAsChar
           : family == Family::segment ? l.applyClusModelAppAsChar
                                       : l.applyRegModelAppAsChar;
}

// The getters of a family's result string, by the name the NBX library
// exports and the Oracle procedure of the same value.
struct Getter {
    const char* nbxName;
    // The kind decides which function type nbxGetter casts the exported symbol to. The cast is
    // unchecked, so a wrong kind here would call the getter through a wrong signature.
    enum { text, real, integer } kind;
    // A pointer to member rather than a procedure address lets the table be built without touching
    // a library; oracleGetter binds it to the family's library when it calls.
    ZELOraNumberGetterProc orapredicttest::Library::*number;   // null for the class
};

std::vector<Getter> gettersOf(Family family) {
    using L = orapredicttest::Library;
    switch (family) {
        case Family::classify:
            // The class is text, which the number getters cannot return, so its null member sends
            // oracleGetter down the branch that calls getPredClass.
            return {{"udf_getPredClass", Getter::text, nullptr}, {"udf_getClassifConf", Getter::real, &L::getConfidence}};
        case Family::segment:
            return {{"udf_getClusterId", Getter::integer, &L::getClusterID},
                    {"udf_getClusterScore", Getter::real, &L::getClusScore},
                    {"udf_getClusterId2", Getter::integer, &L::getClusterID2},
                    {"udf_getClusterScore2", Getter::real, &L::getClusScore2},
                    {"udf_getClusterConf", Getter::real, &L::getClusConf}};
        case Family::predict:
            return {{"udf_getPredValue", Getter::real, &L::getPredValue},
                    {"udf_getUpperQuant", Getter::real, &L::getUpperQuant},
                    {"udf_getLowerQuant", Getter::real, &L::getLowerQuant},
                    {"udf_getRegionId", Getter::integer, &L::getRBFRegionID}};
    }
    return {};
}

// Each value comes back as a string, with NULL spelled out, so that one string comparison against
// oracleGetter covers classes, reals, integers and nulls alike.
std::string nbxGetter(const Getter& g, Family family, const NBXCallRecord& r) {
    if (g.kind == Getter::real) return predicttest::realOf(nbx(family).symbol<predicttest::RealGetter>(g.nbxName), r);
    if (g.kind == Getter::integer)
        return predicttest::integerOf(nbx(family).symbol<predicttest::IntegerGetter>(g.nbxName), r);
    char text[NBX_GETTER_TEXT_SIZE] = "";
    // The apply's own result indicator goes in as the getter's input indicator, as a statement
    // nesting the two calls would pass it.
    sqludf_nullind in = r.resultIndicator, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    nbx(family).symbol<TextGetter>(g.nbxName)(r.result.c_str(), text, &in, &out, sqlstate, "f", "s", message);
    return out == NBX_NULL ? "NULL" : text;
}

std::string oracleGetter(const Getter& g, Family family, OCITestSession& session, const std::string& result) {
    if (g.number != nullptr) return orapredicttest::numberOf(oracle(family).*g.number, session, result);
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        // The indicator and length start at -5, a value that means neither null (-1) nor present
        // (0), so a procedure that never sets its indicator is not mistaken for one that returned
        // NULL.
        OCIInd indicator = -5;
        int length = -5;
        char* text = oracle(family).getPredClass(c, result.c_str(), static_cast<int>(result.size()), 0, &indicator,
                                                 &length);
        return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
    });
    EXPECT_EQ("", r.fault);
    return r.indicator == -1 ? "NULL" : r.text;
}

// Rows with a column for every field of the models below (each model reads
// the columns of its own fields): known values, values a model has not seen,
// and a row of missing values.
std::string rowOf(const char* a, const char* b, const char* c, const char* d, const char* colour,
                  const char* species, const char* age, const char* region) {
    using predicttest::column;
    std::string row = "<row>";
    // One argument feeds several fields, since the models name their inputs differently: a = "5.1"
    // becomes sepal_length, x1, x and rooms at once. Upper and lower case spellings are written as
    // separate columns.
    for (const char* name : {"sepal_length", "x1", "x", "rooms"}) row += column(name, a);
    for (const char* name : {"sepal_width", "x2", "d"}) row += column(name, b);
    for (const char* name : {"petal_length", "INCOME", "income"}) row += column(name, c);
    for (const char* name : {"petal_width", "c"}) row += column(name, d);
    for (const char* name : {"colour", "COLOR", "color"}) row += column(name, colour);
    row += column("species", species) + column("AGE", age) + column("REGION", region) + column("region", region);
    return row + "</row>";
}

// The position of a row here is the number in the test's "row" trace. Row 3 carries the unseen
// values, such as purple and Iris-unknown, and the last row has no columns at all rather than
// empty ones.
const std::vector<std::string>& rows() {
    static const std::vector<std::string> all = {
        rowOf("5.1", "3.5", "1.4", "0.2", "red", "Iris-setosa", "25", "north"),
        rowOf("6.3", "2.9", "4.9", "1.6", "green", "Iris-versicolor", "41", "south"),
        rowOf("7.7", "3.0", "6.1", "2.3", "blue", "Iris-virginica", "67", "east"),
        rowOf("1.25", "0.5", "52000", "1", "purple", "Iris-unknown", "30", "west"),
        rowOf("4", "3.5", "88", "3", "green", "Iris-setosa", "18", "north"),
        "<row></row>",
    };
    return all;
}

struct Case {
    const char* name;
    Family family;
    const char* path;   // a PMML model or an old result file
    int storedKind;     // the kind its import stores
};

const std::string kData = ZEL_TEST_DATA_DIR;
const std::string kExamples = ZEL_EXAMPLES_DIR;

std::vector<Case> cases() {
    // Static because each Case keeps only the c_str() of its path, which must outlive this call.
    // The cases below refer to the paths by position, so inserting or removing one shifts every
    // later index.
    static const std::string paths[] = {
        kExamples + "/iris/iris_tree.pmml",
        kData + "/tree/credit_tree.pmml",
        kData + "/engines/neural/test_model_colours.pmml",
        kData + "/tree/convert/classification.txt",
        kData + "/engines/neural/test_model_colours.res",
        kExamples + "/iris/iris_demographic.pmml",
        kExamples + "/iris/iris_kohonen.pmml",
        kData + "/engines/cluster/kohonen_colours.pmml",
        kData + "/engines/cluster/demo_full_62.res",
        kData + "/engines/cluster/kohonen_colours.res",
        kExamples + "/iris/iris_regression.pmml",
        kData + "/engines/predict/polynomial.pmml",
        kExamples + "/iris/iris_rbf.pmml",
        kData + "/engines/predict/neural_prediction_colours.pmml",
        kData + "/engines/predict/old_polynomial.sta",
        kData + "/engines/predict/rbf_twin_v61.res",
        kData + "/engines/predict/neural_prediction_colours.res",
    };
    return {
        {"tree, split conditions", Family::classify, paths[0].c_str(), 4},
        {"tree, generic predicates", Family::classify, paths[1].c_str(), 4},
        {"neural classification", Family::classify, paths[2].c_str(), 7},
        {"old tree result", Family::classify, paths[3].c_str(), 4},
        {"old neural classification result", Family::classify, paths[4].c_str(), 7},
        {"demographic clustering", Family::segment, paths[5].c_str(), 10},
        {"Kohonen clustering", Family::segment, paths[6].c_str(), 13},
        {"Kohonen clustering with a categorical field", Family::segment, paths[7].c_str(), 13},
        {"old demographic clustering result", Family::segment, paths[8].c_str(), 10},
        {"old Kohonen clustering result", Family::segment, paths[9].c_str(), 13},
        {"linear regression", Family::predict, paths[10].c_str(), 24},
        {"polynomial regression", Family::predict, paths[11].c_str(), 30},
        {"RBF prediction", Family::predict, paths[12].c_str(), 16},
        {"neural prediction", Family::predict, paths[13].c_str(), 18},
        {"old regression result", Family::predict, paths[14].c_str(), 30},
        {"old RBF prediction result", Family::predict, paths[15].c_str(), 16},
        {"old neural prediction result", Family::predict, paths[16].c_str(), 18},
    };
}

int storedKindOf(const std::string& stored) {
    // The kind is read as two bytes at offsets 8 and 9, high byte first: bytes 0 and 13 give 13,
    // and 1 and 0 would give 256. The unsigned casts keep a byte of 0x80 or more from turning
    // negative. Text shorter than ten bytes gives -1, which matches no case.
    return stored.size() < 10 ? -1 : (static_cast<unsigned char>(stored[8]) << 8) | static_cast<unsigned char>(stored[9]);
}

// The Oracle string with the NBX class tag.
std::string withNbxClassTag(std::string text) {
    for (const char* tag : {"<ClassId>", "</ClassId>"}) {
        const std::string from = tag;
        std::string to = from;
        to.replace(to.find("Id"), 2, "ID");
        // The search resumes behind the replaced tag. Only whole tags change:
        // "<ClassId>a</ClassId>" becomes "<ClassID>a</ClassID>", while an "Id" elsewhere stays, so
        // any other difference between the layers still shows.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

class CrossLayer : public zel_ora_test::OraTest {
protected:
    void TearDown() override {
        // The default converter is set through a static call and so outlasts the fixture; it is
        // reset before the base class tears down.
        ZELString::setDefaultConverter(0);
        OraTest::TearDown();
    }
};

TEST_F(CrossLayer, EveryStoredKindScoresAlikeThroughTheNbxAndTheOracleLibraryOfItsFamily) {
    std::set<int> kinds;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The ASSERT checks leave the whole test, not just this case, so a library that does not
        // load also stops the cases after it.
        ASSERT_NE(nullptr, nbx(c.family).apply) << "the NBX library does not load";
        ASSERT_NE(nullptr, oracleApply(c.family)) << "the Oracle library does not load";

        std::string sqlstate;
        const std::string nbxStored = predicttest::importFile(nbx(c.family).importFile, c.path, &sqlstate);
        ASSERT_FALSE(nbxStored.empty()) << "NBX import: " << sqlstate;
        OCICallRecord imported;
        const std::string oracleStored = orapredicttest::importFile(oracleImport(c.family), c.path, &imported);
        ASSERT_FALSE(oracleStored.empty()) << "Oracle import: "
                                           << (imported.raised.empty() ? "" : imported.raised[0].text);
        EXPECT_EQ(c.storedKind, storedKindOf(nbxStored));
        EXPECT_EQ(c.storedKind, storedKindOf(oracleStored));
        // The kind actually stored is collected, not the one the table expects, so the final check
        // rests on what the imports produced.
        kinds.insert(storedKindOf(nbxStored));

        ApplyStatement statement;
        statement.models = {nbxStored};
        statement.rows = rows();
        const std::vector<NBXCallRecord> nbxRecords = runApply(nbx(c.family).apply, statement);
        // The statement yields one record more than it has rows, seven for six; the loop below
        // reads only those that belong to rows.
        ASSERT_EQ(rows().size() + 1, nbxRecords.size());

        OCITestSession session;
        zel_ora_test::freeAtLogoff(session);
        const std::vector<OCICallRecord> oracleRecords =
            orapredicttest::applyRowsWith(oracleApply(c.family), session, session.makeBlob(oracleStored), rows());
        ASSERT_EQ(rows().size(), oracleRecords.size());

        // Two empty results compare equal, so agreement alone could hide a model that scores
        // nothing. The count demands at least one non-empty result per case.
        int scored = 0;
        for (size_t i = 0; i < rows().size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const NBXCallRecord& n = nbxRecords[i];
            const OCICallRecord& o = oracleRecords[i];
            EXPECT_EQ("", n.fault);
            EXPECT_EQ("", o.fault);
            ASSERT_EQ(0, n.resultIndicator) << n.sqlstate << " " << n.message;
            ASSERT_TRUE(o.raised.empty()) << o.raised[0].text;
            EXPECT_EQ(n.result, withNbxClassTag(o.text));
            scored += n.result.empty() ? 0 : 1;
            // Each getter reads its own layer's string, the Oracle one with its original tag, so
            // the tag rewriting cannot help a getter along.
            for (const Getter& g : gettersOf(c.family))
                EXPECT_EQ(nbxGetter(g, c.family, n), oracleGetter(g, c.family, session, o.text)) << g.nbxName;
        }
        EXPECT_GT(scored, 0) << "no row gave a result";
        // The session ends only after the getters, which still make calls in it.
        EXPECT_EQ("", session.end());
    }
    // The set guards the table itself: several cases share a kind, but 24 comes from linear
    // regression alone, so dropping that case would fail here.
    EXPECT_EQ((std::set<int>{4, 7, 10, 13, 16, 18, 24, 30}), kinds);
}

}  // namespace zel_cross_layer_test
