// statres/zel_linear_regression_result.cc
#include "statres/zel_linear_regression_result.h"

#include <climits>
#include <cmath>
#include <new>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stat_trace.h"
#include "statres/zel_stat_result_stream.h"
#include "statres/zel_stat_result_writer.h"

namespace {

// Moves a linear regression result between its keyed result file and memory. load opens the file,
// checks its kind, creates fresh owned objects and passes each key to readItem, which stores the
// value that follows; checkSizes then has the last word. save writes the kind and the same keys in
// a fixed order. Tables, arrays and variables are held by owning pointers that change hands
// through replace. zelLoadTrainingResult wraps construction and load for callers that need a
// complete result or none.
constexpr char kTraceSource[] = "../statres/zelsrlin";
// save writes this key as the last item and load stops at it, so both must use the same text.
constexpr char kEndKey[] = "End of linear regression result";

// Replaces the owned object.
template <class T>
void replace(T*& member, T* fresh) {
    // Handing in the object already held must change nothing; without this test it would be
    // deleted and the member left dangling.
    if (member == fresh) return;
    delete member;
    member = fresh;
}

}  // namespace

// The Durbin-Watson pair exists from the start as two zeros, while the tables and variables stay
// null until a setter or load supplies them.
ZELLinearRegressionResult::ZELLinearRegressionResult(short& status, const char* path, void* context)
    : ZELStatResult(status, path, context), rSquared(0), standardError(0), confidenceLevel(0),
      throughOrigin(0), durbinWatson(new ZELArray<double>(0.0, 2)), anova(nullptr),
      variables(nullptr), modelFitting(nullptr) {}

ZELLinearRegressionResult::~ZELLinearRegressionResult() {
    delete durbinWatson;
    delete anova;
    delete variables;
    delete modelFitting;
}

void ZELLinearRegressionResult::trace(const char* what) const {
    // Leaves before the text is built, so an untraced run does not pay for the string.
    if (ZELMsg::cvTraceLevel.load() == 0) return;
    ZELString text = what + ZELString(getFileName());
    ZELDTrace::trace(ZEL_STATISTICS, kTraceSource, text.c_str());
}

void ZELLinearRegressionResult::getDurbinWatson(long& lag, double& probability) const {
    double l = durbinWatson ? durbinWatson->get(0) : 0.0;
    probability = durbinWatson ? durbinWatson->get(1) : 0.0;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(l)) {
        // The limits are tested before the cast because converting a double outside the range of
        // long is undefined. With a 64-bit long, LONG_MAX becomes 2^63 as a double, one above the
        // largest long, so >= is needed: 2^63 itself must not be cast. In range, 2.7 gives 2 and
        // -2.7 gives -2.
        lag = 0;
    } else if (l >= static_cast<double>(LONG_MAX)) {
        lag = LONG_MAX;
    } else if (l <= static_cast<double>(LONG_MIN)) {
        lag = LONG_MIN;
    } else {
        lag = static_cast<long>(l);
    }
}

void ZELLinearRegressionResult::setDependentVariableName(const char* name) {
    dependentVariableName = ZELString(name);
}

void ZELLinearRegressionResult::setDurbinWatson(long lag, double probability) {
    // load leaves the array null when the file has no such item, so it may have to be made again
    // here.
    if (durbinWatson == nullptr) durbinWatson = new ZELArray<double>(0.0, 2);
    durbinWatson->replaceAtPosition(0, static_cast<double>(lag));
    durbinWatson->replaceAtPosition(1, probability);
}

void ZELLinearRegressionResult::setAnovaTable(const ZELAnovaTable* table) {
    // The copy is made before replace deletes the old table. Passing this result's own table
    // therefore works, and a copy that throws leaves the old one in place. The two setters below
    // rely on the same order.
    replace(anova, table ? new ZELAnovaTable(*table) : nullptr);
}

void ZELLinearRegressionResult::setVariables(const ZELRegressionVariables* v) {
    replace(variables, v ? new ZELRegressionVariables(*v) : nullptr);
}

void ZELLinearRegressionResult::setModelFitting(const ZELStatTable* table) {
    replace(modelFitting, table ? new ZELStatTable(*table) : nullptr);
}

void ZELLinearRegressionResult::readItem(ZELStatResultStream& in, const ZELString& key) {
    // Valid only after load has created variables; the ANOVA branch likewise needs anova to exist.
    ZELRegressionVariables& v = *variables;
    // Readers of arrays, matrices and tables hand over a new object (or null).
    auto realArray = [&in](ZELArray<double>*& member) {
        // Starts as null so that a reader that delivers nothing makes replace clear the member
        // instead of storing an undefined pointer.
        ZELArray<double>* fresh = nullptr;
        in.readRealArray(fresh);
        replace(member, fresh);
    };
    auto stringArray = [&in](ZELArray<IString>*& member) {
        ZELArray<IString>* fresh = nullptr;
        in.readStringArray(fresh);
        replace(member, fresh);
    };
    auto intArray = [&in](ZELArray<int>*& member) {
        ZELArray<int>* fresh = nullptr;
        in.readIntArray(fresh);
        replace(member, fresh);
    };
    auto realMatrix = [&in]() {
        ZELMatrix0<double>* fresh = nullptr;
        in.readMatrix(fresh);
        return fresh;
    };

    if (key == "LINR dependent variable name") {
        in.readString(dependentVariableName);
    } else if (key == "LINR r squared") {
        in.readReal(rSquared);
    } else if (key == "LINR standard error") {
        in.readReal(standardError);
    } else if (key == "LINR regression durbin-watson probability") {
        realArray(durbinWatson);
    } else if (key == "LINR confidence level") {
        in.readReal(confidenceLevel);
    } else if (key == "LINR through origin") {
        in.readInt(throughOrigin);
    } else if (key == "LINR matrix names") {
        stringArray(v.matrixNames);
    } else if (key == "LINR matrix") {
        replace(v.matrix, realMatrix());
    } else if (key == "LINR regression constant") {
        realArray(v.constantsArray);
    } else if (key == "LINR regression variable means") {
        realArray(v.means);
    } else if (key == "LINR field name of variable") {
        stringArray(v.fieldNames);
    } else if (key == "LINR member name of variable") {
        stringArray(v.memberNames);
    } else if (key == "LINR type of variable") {
        intArray(v.types);
    } else if (key == "LINR exponent of variable") {
        intArray(v.exponents);
    } else if (key == "LINR ANOVA") {
        // The ANOVA table object stays and takes over the matrix, unlike the other items, whose
        // whole object is replaced.
        anova->adoptMatrix(realMatrix());
    } else if (key == "LINR model fitting") {
        ZELStatTable* fresh = nullptr;
        in.readTable(fresh);
        replace(modelFitting, fresh);
    }
    // Any other key: its line is done; the lines after it are read as keys.
}

short ZELLinearRegressionResult::checkSizes() const {
    const ZELMatrix0<double>* m = variables ? variables->matrix : nullptr;
    // Without variables the matrix is not examined at all, but the ANOVA matrix below is required
    // in any case. With 3 variables a 4 x 5 matrix passes and a 2 x 5 matrix gives -2.
    long n = variables ? variables->variableCount() : 0;
    if (n > 0 && (m == nullptr || m->getNbRows() < n || m->getNbColumns() != 5)) return -2;
    const ZELMatrix0<double>* a = anova ? anova->getMatrix() : nullptr;
    if (a == nullptr || a->getNbRows() != 3 || a->getNbColumns() != 5) return -2;
    return 0;
}

short ZELLinearRegressionResult::load() {
    trace("Load: ");
    ZELStatResultStream in;
    // This return and the one for a wrong kind come before any member is replaced, so the earlier
    // contents survive them.
    short status = openInput(in);
    if (status != 0) return status;
    if (zelReadStatResultKind(in) != ZEL_STAT_LINEAR_REGRESSION) {
        in.close();
        return -2;
    }
    // The cast gives the template a typed null; a bare nullptr would not let T be deduced. The
    // array stays null when its item is absent, and the getters then report 0.
    replace(durbinWatson, static_cast<ZELArray<double>*>(nullptr));
    // These objects must exist before the loop, since readItem dereferences variables and anova
    // without a test.
    replace(anova, new ZELAnovaTable);
    replace(variables, new ZELRegressionVariables);
    replace(modelFitting, new ZELStatTable);

    ZELString key;
    while (in.readKey(key) && !(key == kEndKey)) readItem(in, key);

    // After this, a null modelFitting is the one sign of a missing fitting table, so users need
    // not also test for zero columns.
    if (modelFitting != nullptr && modelFitting->columnCount() == 0) replace(modelFitting, static_cast<ZELStatTable*>(nullptr));
    trace("End loading: ");
    // The sizes are judged only once the input is closed without an error; a failed close takes
    // precedence over -2 from checkSizes.
    status = closeInput(in);
    if (status != 0) return status;
    return checkSizes();
}

short ZELLinearRegressionResult::save() {
    trace("Save: ");
    ZELStatResultWriter out;
    short status = openOutput(out);
    if (status != 0) return status;
    // The kind must come first, because load reads it before it looks for keys.
    status = writeResultKind(out, ZEL_STAT_LINEAR_REGRESSION);
    if (status != 0) return status;

    out.writeString("LINR dependent variable name", dependentVariableName);
    out.writeReal("LINR r squared", rSquared);
    out.writeReal("LINR standard error", standardError);
    // Absent objects are left out of the file rather than written as empty items.
    if (durbinWatson) out.writeRealArray("LINR regression durbin-watson probability", *durbinWatson);
    out.writeReal("LINR confidence level", confidenceLevel);
    out.writeInt("LINR through origin", throughOrigin);
    // The arrays describing the variables are written only when there is at least one variable.
    if (variables != nullptr && variables->variableCount() > 0) {
        const ZELRegressionVariables& v = *variables;
        out.writeStringArray("LINR matrix names", *v.matrixNames);
        if (v.matrix) out.writeMatrix("LINR matrix", *v.matrix);
        if (v.constantsArray) out.writeRealArray("LINR regression constant", *v.constantsArray);
        if (v.means) out.writeRealArray("LINR regression variable means", *v.means);
        // Member names, types and exponents are written only along with the field names.
        if (v.fieldNames) {
            out.writeStringArray("LINR field name of variable", *v.fieldNames);
            if (v.memberNames) out.writeStringArray("LINR member name of variable", *v.memberNames);
            if (v.types) out.writeIntArray("LINR type of variable", *v.types);
            if (v.exponents) out.writeIntArray("LINR exponent of variable", *v.exponents);
        }
    }
    if (anova && anova->getMatrix()) out.writeMatrix("LINR ANOVA", *anova->getMatrix());
    if (modelFitting) out.writeTable("LINR model fitting", *modelFitting);
    out.writeInt(kEndKey, 0);
    trace("End saving: ");
    return closeOutput(out);
}

short zelLoadTrainingResult(const char* path, const char* traceSource,
                            std::unique_ptr<ZELLinearRegressionResult>& result, bool& constructed) {
    // Set before anything can fail, so that running out of memory still reports true; only a
    // negative constructor status turns it to false.
    constructed = true;
    result.reset();
    short status = 0;
    try {
        // The constructor reports through status, which is why it is tested after the object
        // exists.
        result = std::make_unique<ZELLinearRegressionResult>(status, path, nullptr);
    } catch (const std::bad_alloc&) {
        return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    }
    // Keeps a null path out of the string concatenation and the message.
    const char* shown = path ? path : "";
    if (status < 0) {
        if (zelStatTracing(0)) zelStatTrace(traceSource, ZELString("Invalid training result file:") + shown);
        result.reset();
        constructed = false;
        return status;
    }
    status = result->load();
    // The status of load appears only in the trace; the caller gets the one from the 2038 message.
    if (status != 0) {
        if (zelStatTracing(0)) {
            zelStatTrace(traceSource,
                         ZELString("Error reading result file: ") + shown + " rc =" + ZELString::fromInt(status));
        }
        // The half-read object is dropped, so after this return the caller holds null.
        result.reset();
        return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2038, shown);
    }
    return 0;
}
