// statres/zel_polynomial_fit.cc
#include "statres/zel_polynomial_fit.h"

#include <cstring>
#include <memory>
#include <new>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_linear_regression_result.h"
#include "statres/zel_numeric_containers.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_trace.h"
#include "statres/zel_stat_variables.h"

namespace {

// Turns a stored linear regression result into the arrays of a polynomial fit, and compares the
// fit's fields with those of the input. layOut first collects the distinct fields, numeric before
// categorical, then sizes the term positions, and finally copies each variable's statistics to its
// position. Position 0 is the constant, then come the numeric fields exponent by exponent, then
// the categorical columns. The outputs belong to the caller, and ZELPolynomialFit::release frees
// them.
constexpr char kSource[] = "zelssspf";
// Upper limit for the term positions; it also keeps them well inside int, to which they are cast
// later.
constexpr long kMostPositions = 1000000;

void trace(const ZELString& text) {
    if (zelStatTracing(0)) zelStatTrace(kSource, text);
}

short refuse(const char* path) {
    return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2038, path);
}

short noMemory() {
    return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
}

// Index of the name in the list, or -1.
long indexOf(const ZELArray<char*>& list, const ZELString& name) {
    for (long i = 0; i < list.size(); ++i) {
        // Compares the text, not the pointers, since the lists hold separate copies.
        if (ZELString(list[i]) == name) return i;
    }
    return -1;
}

void appendCopy(ZELArray<char*>& list, const ZELString& name) {
    const char* text = name.c_str();
    // Allocated with new[], so whoever frees the list must use delete[] on each name.
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    list.addAsLast(copy);
}

// Each name followed by ",", for the names of from that are not in other.
ZELString missingFrom(const ZELArray<char*>& from, const ZELArray<char*>& other) {
    ZELString text;
    for (long i = 0; i < from.size(); ++i) {
        // From a, b, c against b this builds "a,c,"; an empty text means that nothing is missing.
        if (indexOf(other, ZELString(from[i])) < 0) text += ZELString(from[i]) + ",";
    }
    return text;
}

short layOut(const ZELLinearRegressionResult& result, const char* path, ZELArray<char*>** fieldList,
             int* highestExponent, double** means, ZELTermStatistics** termStatistics,
             ZELStatVariables& variables, int* sizes) {
    // Stands in for absent variables, so the code below runs with a count of 0 instead of testing
    // for null. It must outlive v, which may refer to it.
    const ZELRegressionVariables none;
    const ZELRegressionVariables& v = result.getVariables() ? *result.getVariables() : none;
    const long count = v.variableCount();
    if (count > 0 && v.constantsArray == nullptr) {
        trace(ZELString("No regression constant in ") + path);
        return refuse(path);
    }

    ZELArray<char*>* fields = nullptr;
    try {
        // Handed to the caller right after creation, so the list can still be released when a
        // later step fails.
        fields = new ZELArray<char*>(nullptr, 16);
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
    *fieldList = fields;

    int e = 1;
    int numeric = 0;
    int categorical = 0;
    ZELString name, member;
    // Numeric fields are collected in a pass of their own so that they take indexes 0 to numeric -
    // 1; the position formula below depends on it.
    for (long i = 0; i < count; ++i) {
        if (!v.isNumeric(i)) continue;
        int exponent = 0;
        v.numericVariable(i, name, exponent);
        // Exponents count from 1. With two numeric fields, exponent 0 of the first would give (0 -
        // 1) * 2 + 0 + 1 = -1, an index before the arrays.
        if (exponent < 1) {
            trace("Exponent " + ZELString::fromInt(exponent) + " of " + name + " in " + ZELString(path));
            return refuse(path);
        }
        // A field occurs once per exponent, but only its first occurrence adds a name.
        if (indexOf(*fields, name) < 0) {
            ++numeric;
            appendCopy(*fields, name);
        }
        // e starts at 1, so it is 1 even when there are no numeric variables.
        if (exponent > e) e = exponent;
    }
    for (long i = 0; i < count; ++i) {
        if (!v.isCategorical(i)) continue;
        v.categoricalVariable(i, name, member);
        if (indexOf(*fields, name) < 0) {
            ++categorical;
            appendCopy(*fields, name);
        }
        // Called for each categorical variable, not just for new fields, because every one brings
        // its own member.
        if (variables.addMember(name.c_str(), member.c_str()) != 0) {
            trace("Too many members of " + name + " in " + ZELString(path));
            return refuse(path);
        }
    }
    sizes[ZEL_FIT_FIELDS] = numeric + categorical;
    sizes[ZEL_FIT_NUMERIC_FIELDS] = numeric;
    sizes[ZEL_FIT_CATEGORICAL_FIELDS] = categorical;
    // Must follow the last addMember and precede the use of numberOfColumns and columnIndex.
    variables.numberColumns();
    const int c = variables.numberOfColumns;
    long numericPositions = 0;
    long positions = 0;
    // Example: highest exponent 3, 2 numeric fields and 4 columns give 3 * 2 = 6 numeric positions
    // and 6 + 1 + 4 = 11 in all. The checked arithmetic keeps a huge exponent from the file from
    // wrapping below the limit.
    if (__builtin_mul_overflow(static_cast<long>(e), static_cast<long>(numeric), &numericPositions) ||
        __builtin_add_overflow(numericPositions, 1L + c, &positions) || positions > kMostPositions) {
        trace("Too many term positions in " + ZELString(path));
        return refuse(path);
    }
    sizes[ZEL_FIT_POSITIONS] = static_cast<int>(positions);
    // Includes the constant, so this is also the position where the categorical columns begin: 7
    // in the example.
    sizes[ZEL_FIT_NUMERIC_POSITIONS] = static_cast<int>(numericPositions + 1);
    sizes[ZEL_FIT_CATEGORICAL_COLUMNS] = c;
    *highestExponent = e;

    try {
        *termStatistics = new ZELTermStatistics(static_cast<int>(positions));
    } catch (const std::bad_alloc&) {   // ZELMemoryException included
        return noMemory();
    }
    *means = zelStatAllocDoubles(positions);
    if (*means == nullptr) return noMemory();

    // Entries start at zero, so a combination of field and exponent that the result lacks keeps a
    // coefficient of 0.
    ZELTermStatistics& t = **termStatistics;
    for (long i = 0; i < count; ++i) {
        long position = -1;
        if (v.isNumeric(i)) {
            int exponent = 0;
            v.numericVariable(i, name, exponent);
            // With 2 numeric fields, exponent 2 of the field at index 1 goes to (2 - 1) * 2 + 1 +
            // 1 = 4. The smallest possible value is 1, which leaves position 0 to the constant.
            position = (exponent - 1) * numeric + indexOf(*fields, name) + 1;
        } else if (v.isCategorical(i)) {
            v.categoricalVariable(i, name, member);
            // The columns were registered by addMember in the pass above, so the same name and
            // member pair is looked up here.
            position = numericPositions + 1 + variables.columnIndex(name.c_str(), member.c_str());
        } else {
            continue;   // a type the layout does not know
        }
        const int p = static_cast<int>(position);
        t.coefficient[p] = v.statistic(i, ZEL_REGR_COEFFICIENT);
        t.standardError[p] = v.statistic(i, ZEL_REGR_STANDARD_ERROR);
        t.standardizedCoefficient[p] = v.statistic(i, ZEL_REGR_STANDARDIZED_COEFFICIENT);
        t.fValue[p] = v.statistic(i, ZEL_REGR_F_VALUE);
        t.significance[p] = v.statistic(i, ZEL_REGR_SIGNIFICANCE);
        (*means)[p] = v.mean(i);
    }
    double constant = 0, error = 0;
    v.constants(constant, error);
    // The constant is not among the variables and is stored separately; only its coefficient and
    // standard error are set.
    t.coefficient[0] = constant;
    t.standardError[0] = error;
    return 0;
}

}  // namespace

extern "C" {

// The three pointers are cleared before anything can fail. After an error some may already be set,
// and the caller has to release them as after a success.
short zelLoadPolynomialFit(const char* path, ZELArray<char*>** fieldList, int* highestExponent, double** means,
                           ZELTermStatistics** termStatistics, ZELStatVariables* variables, int* sizes) {
    *fieldList = nullptr;
    *means = nullptr;
    *termStatistics = nullptr;
    std::unique_ptr<ZELLinearRegressionResult> result;
    bool constructed = true;
    const short status = zelLoadTrainingResult(path, kSource, result, constructed);
    if (status != 0) return status;
    try {
        return layOut(*result, result->getFileName(), fieldList, highestExponent, means, termStatistics, *variables,
                      sizes);
    } catch (const std::bad_alloc&) {
        // Catches allocations in layOut that have no handler of their own, such as the copies of
        // the names.
        return noMemory();
    }
}

short zelCheckPolynomialFitFields(const ZELArray<char*>* inputFields, const ZELArray<char*>* trainingFields) {
    const ZELArray<char*>& input = *inputFields;
    const ZELArray<char*>& training = *trainingFields;
    if (zelStatTracing(0)) {
        ZELString in("Input =");
        for (long i = 0; i < input.size(); ++i) in += " " + ZELString(input[i]);
        zelStatTrace(kSource, in);
        ZELString train("Training =");
        for (long i = 0; i < training.size(); ++i) train += " " + ZELString(training[i]);
        zelStatTrace(kSource, train);
    }
    // The field names are distinct in a list built by layOut, so a shorter input cannot cover them
    // all.
    if (input.size() < training.size()) return ZELMsg::exception(-2, ZEL_STATISTICS, 7274);
    ZELString missing = missingFrom(training, input);
    if (missing.length() > 0) return ZELMsg::exception(-2, ZEL_STATISTICS, 7275, missing.c_str());
    // Each training field was found, so with equal counts of distinct names nothing can be left
    // over.
    if (input.size() == training.size()) return 0;
    ZELString extra = missingFrom(input, training);
    // Additional input fields are reported with status 1 but do not fail the check, which still
    // returns 0.
    ZELMsg::exception(1, ZEL_STATISTICS, 7276, extra.c_str());
    ZELMsg::updateStatusMessage(7276, extra.c_str());
    return 0;
}

}

short ZELPolynomialFit::load(const char* path, ZELStatVariables& variables) {
    // Frees an earlier fit first, since the call below overwrites the pointers. After a failed
    // load the members may hold part of a fit until the next release.
    release();
    return zelLoadPolynomialFit(path, &fields, &highestExponent, &means, &terms, &variables, sizes);
}

void ZELPolynomialFit::release() {
    if (fields != nullptr) {
        // Each name is an array of its own from appendCopy and must go before the list that points
        // to it.
        for (long i = 0; i < fields->size(); ++i) delete[] (*fields)[i];
        delete fields;
        fields = nullptr;
    }
    zelStatFree(means);
    // Resetting the pointers makes a repeated release harmless; sizes and highestExponent keep
    // their old values.
    means = nullptr;
    delete terms;
    terms = nullptr;
}
