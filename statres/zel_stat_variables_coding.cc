// statres/zel_stat_variables_coding.cc
// The indicator coding of ZELStatVariables: the analysis of a record input
// and the indicator columns of its records.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_output_cursor.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_trace.h"
#include "statres/zel_stat_variables.h"

namespace {

// Codes the categorical fields of a record input as columns of 0 and 1. analyse reads the input
// once to collect the members, the moments of the first field and the column numbers;
// setIndicators and writeIndicatorRecords then look up the text of a record among those members.
// Both do nothing while numberOfColumns is 0, so the columns must be numbered first. Variables are
// matched to fields by position from f0 on, not by name, so the field order must agree with the
// order of the variables.
constexpr char kSource[] = "zelsscva";
constexpr long kIndicatorWidth = 14;

void traceLine(const ZELString& text) {
    if (zelStatTracing(0)) zelStatTrace(kSource, text);
}

bool isCategorical(const ZELDataInput& input, const char* name) {
    ZELField* field = nullptr;
    // A name the input does not know counts as not categorical, so it is not moved to the end.
    if (!input.getField(name, field) || field == nullptr) return false;
    return field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY;
}

// The string value of a field with a valid value, else null.
const char* validText(const ZELField* field) {
    const char* text = nullptr;
    return field->getStringValue(text) ? text : nullptr;
}

// Running moments and extremes of the first field.
struct FirstField {
    // m and q are the running means of x and x * x, so q - m * m is the variance with divisor k.
    // The values 1, 2, 3 give m = 2, q = 14/3 and a variance of 2/3.
    long k = 0;
    double m = 0, q = 0;
    double maximum = 0, minimum = 0;
    long maxCount = 0, minCount = 0;

    void add(double x, double& extremesUnchanged) {
        if (k == 0) {
            m = x;
            q = x * x;
            maximum = minimum = x;
            maxCount = minCount = 1;
            extremesUnchanged = 1.0;
            k = 1;
            return;
        }
        const double n = static_cast<double>(k);
        m = (n * m + x) / (n + 1);
        q = (n * q + x * x) / (n + 1);
        // Taken before the extremes move, so the second distinct value does not count as a change.
        // The values 1, 2 leave extremesUnchanged at 1.0; a following 3 replaces an established
        // maximum and sets it to 0.
        const bool differed = maximum != minimum;
        // While all values so far are equal, one more of them raises both counts.
        if (x == maximum) ++maxCount;
        if (x == minimum) ++minCount;
        if (x > maximum) {
            maximum = x;
            maxCount = 1;
            if (differed) extremesUnchanged = 0.0;
        }
        if (x < minimum) {
            minimum = x;
            minCount = 1;
            if (differed) extremesUnchanged = 0.0;
        }
        ++k;
    }
};

}  // namespace

short ZELStatVariables::analyse(ZELDataInput& input, ZELArray<char*>& names, int& categoricalCount, int f0) {
    const long n = names.size();
    // Categorical names to the end: walking down, a non-categorical name
    // changes places with the nearest categorical one below it.
    int c = 0;
    // c counts the categorical names gathered at the end; names before f0 are not touched. With f0
    // = 1 and the kinds number, category, number, category, position 3 stays, positions 2 and 1
    // change places, and the search from position 1 finds nothing more, so c is 2.
    for (long pos = n - 1; pos >= f0 && pos >= 0; --pos) {
        if (!isCategorical(input, names[pos])) {
            long below = pos - 1;
            while (below >= f0 && below >= 0 && !isCategorical(input, names[below])) --below;
            if (below < f0 || below < 0) break;
            char* moved = names[pos];
            names.replaceAtPosition(pos, names[below]);
            names.replaceAtPosition(below, moved);
        }
        ++c;
    }
    categoricalCount = c;

    // The fields are fetched after the reordering, so the categorical ones come last here too.
    std::unique_ptr<ZELArray<ZELField*>> fields(input.getFields(names));
    short status = input.open();
    if (status < 0) {
        traceLine("Error loading input data ");
        return status;
    }
    const int first = count;
    const long fieldCount = fields->size();
    const long firstCategorical = fieldCount > c ? fieldCount - c : 0;   // names the input lacks are skipped
    for (long i = firstCategorical; i < fieldCount; ++i) {
        // addVariable is used rather than addVariableIfNew so that each field gets a variable of
        // its own, even under a repeated name; the record loop relies on this when it advances v
        // together with i.
        status = addVariable((*fields)[i]->name);
        if (status != 0) {
            input.close();
            return status;
        }
    }

    FirstField stats;
    while (input.getNextRecord()) {
        for (long i = firstCategorical, v = first; i < fieldCount; ++i, ++v) {
            const char* text = validText((*fields)[i]);
            // A category beyond a variable's 32 members is not coded.
            if (text != nullptr) (void)variables[v]->addMemberIfNew(text);
        }
        double x = 0;
        // Only records with a valid first value enter k, the moments and the shares; the
        // categories of the others are still collected.
        if (fieldCount > 0 && (*fields)[0]->getRealValue(x)) stats.add(x, extremesUnchanged);
    }

    // n is the number of names, not of fields found, and k counts valid first values rather than
    // records.
    if (stats.k < n) {
        input.close();
        return ZELMsg::exception(-2, ZEL_STATISTICS, 7279);
    }
    // fabs absorbs a slightly negative result of rounding. With k = 0 the moments are 0 and the
    // test below returns, so the divisions by k are not reached.
    const double v = std::fabs(stats.q - stats.m * stats.m);
    if (v < 1e-18) {
        input.close();
        return ZELMsg::exception(-2, ZEL_STATISTICS, 7280);
    }
    mean = stats.m;
    standardDeviation = std::sqrt(v);
    const double minShare = static_cast<double>(stats.minCount) / static_cast<double>(stats.k);
    const double maxShare = static_cast<double>(stats.maxCount) / static_cast<double>(stats.k);
    if (zelStatTracing(0)) {
        zelStatTrace(kSource, " percent mincount=" + zelStatTraceReal(minShare));
        zelStatTrace(kSource, " percent maxcount=" + zelStatTraceReal(maxShare));
    }
    // Shares of 0.2 and 0.15 pass the first test, 0.05 and 0.5 the second through their sum 0.55;
    // 0.05 and 0.3 pass neither and give 0.
    extremeShares = (minShare > 0.1 && maxShare > 0.1) || minShare + maxShare > 0.5 ? 1.0 : 0;
    input.close();
    // The offsets depend on the final member counts, so the numbering waits until the last record
    // has been read.
    numberColumns();
    if (zelStatTracing(8)) trace();
    return 0;
}

short ZELStatVariables::setIndicators(const ZELArray<ZELField*>& fields, int f0, double* values, int start) const {
    if (numberOfColumns == 0) return 0;
    if (f0 < 0 || static_cast<long>(f0) + count > fields.size()) return -2;
    // Clearing first means that an invalid field, or a text that is not among the members, leaves
    // all columns of its variable at 0.
    for (int i = 0; i < numberOfColumns; ++i) values[start + i] = 0;
    for (int i = 0; i < count; ++i) {
        const char* text = validText(fields[f0 + i]);
        int column = text ? variables[i]->memberColumn(text) : -1;
        if (column >= 0) values[start + column] = 1.0;
    }
    return 0;
}

short ZELStatVariables::writeIndicatorRecords(ZELDataInput& input, const ZELArray<char*>& names,
                                              ZELOutputCursor* cursor, int f0) {
    if (numberOfColumns == 0 || cursor == nullptr) return 0;
    double* buffer = zelStatAllocDoubles(numberOfColumns);
    if (buffer == nullptr) return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    // Frees the buffer on each return below, including the early ones.
    struct Release {
        double* block;
        ~Release() { zelStatFree(block); }
    } release{buffer};

    std::unique_ptr<ZELArray<ZELField*>> fields(input.getFields(names));
    const long inputFields = fields->size();
    // Tested before the input is opened, so this return has nothing to close.
    if (f0 < 0 || static_cast<long>(f0) + count > inputFields) return -2;
    short status = input.open();
    if (status < 0) {
        traceLine("Error reading input data ");
        return status;
    }

    // Built variable by variable and member by member, the order numberColumns uses, so
    // indicators[i] is column i. The vector owns the fields, while the field array gets plain
    // pointers that must not outlive it.
    std::vector<std::unique_ptr<ZELNumericField>> indicators;
    for (int i = 0; i < count; ++i) {
        const ZELStatVariable& v = *variables[i];
        for (int m = 0; m < v.memberCount; ++m) {
            ZELString name = v.name + "(" + *v.members[m] + ")";
            indicators.push_back(std::make_unique<ZELNumericField>(name.c_str(), kIndicatorWidth, ZEL_NUMERIC));
            // Appending keeps the input fields at their positions, so f0 + i still finds the
            // categorical field of variable i.
            fields->addAsLast(indicators.back().get());
        }
    }
    if (zelStatTracing(0)) {
        ZELString text("Output table: ");
        for (long i = 0; i < fields->size(); ++i) text += "," + ZELString((*fields)[i]->name);
        zelStatTrace(kSource, text);
    }

    // The record is set up only now, when the field array holds the indicator columns as well.
    status = cursor->initRecord(fields.get());
    if (status >= 0) status = cursor->open(input.getInputSize());
    if (status < 0) {
        traceLine("Error open output data ");
        input.close();
        return status;
    }
    while (input.getNextRecord()) {
        for (int i = 0; i < numberOfColumns; ++i) buffer[i] = 0;
        for (int i = 0; i < count; ++i) {
            const char* text = validText((*fields)[f0 + i]);
            int column = text ? variables[i]->memberColumn(text) : -1;
            if (column >= 0) buffer[column] = 1.0;
        }
        for (int i = 0; i < numberOfColumns; ++i) {
            indicators[static_cast<size_t>(i)]->value = buffer[i];
            indicators[static_cast<size_t>(i)]->setValidity(1);
        }
        // The cursor's own status is replaced by -2, and the result of its close is ignored
        // because the write has already failed.
        if (cursor->putRecord2() < 0) {
            (void)cursor->close();
            input.close();
            return -2;
        }
    }
    status = cursor->close();
    input.close();
    // A failed close of the cursor is passed on, after the input has been closed too; a positive
    // status becomes 0.
    return status < 0 ? status : 0;
}
