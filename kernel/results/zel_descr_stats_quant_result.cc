// kernel/results/zel_descr_stats_quant_result.cc
#include "kernel/results/zel_descr_stats_quant_result.h"

#include <cstring>
#include <memory>
#include <string>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_partition.h"
#include "kernel/results/zel_result_text.h"

namespace {

// Keeps quantiles and extreme values per field beside the basic statistics, and stores both in one
// text file. Both quantile constructors with parameters end in build, which checks the input,
// copies it and then registers the object with its owner through addQuantileResult. The checks
// need the owner's fields and complete statistics, so loadResults reads the sections and makes the
// partitions before it reads quantile blocks. A deleted quantile result takes itself out of the
// owner's list, while the owner's destructor cuts that link first.
constexpr char kKeyword[] = "ZEL-DESCR-STATS-QUANT-RESULTS";
// saveResults writes this text and loadResults accepts no other, so a change here shuts out files
// written before.
constexpr char kVersion[] = "2.0";
// Least bytes of a quantile block: a name line and four "-1" lines.
constexpr long kBlockBytes = 13;

// Returns what the message call returns, so a check can report and leave in one statement.
short report(long number, const char* arg1 = nullptr, const char* arg2 = nullptr,
             const char* arg3 = nullptr, const char* arg4 = nullptr) {
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, number, arg1, arg2, arg3,
                                            arg4);
}

// Lets message arguments and written names be null; they then appear as empty text.
const char* text(const char* s) { return s != nullptr ? s : ""; }

// A double shown as a whole number: truncated toward zero.
ZELString wholeText(double v) { return ZELString::fromInt(zelTruncToLong(v)); }

// A double as "%g" in the C convention.
ZELString realText(double v) {
    int ok = 0;
    // Six significant digits are for messages only; the file itself is written with precision 16.
    return ZELString::fromRealC(v, ok, 6, 100);
}

// Null and empty arrays both count as 0, so copyOf turns an empty array into an absent one.
long countOf(const ZELArray<double>* a) { return a != nullptr ? a->size() : 0; }

// A copy of an array that has elements; null otherwise.
ZELArray<double>* copyOf(const ZELArray<double>* a) {
    if (countOf(a) == 0) return nullptr;
    // The default element of the copy is 0.0 whatever the source had; only the elements are
    // carried over.
    auto* copy = new ZELArray<double>(0.0, a->size());
    for (long i = 0; i < a->size(); ++i) copy->addAsLast(a->get(i));
    return copy;
}

bool hasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

// ---- ZELDQuantileResult --------------------------------------------------------

ZELDQuantileResult::ZELDQuantileResult()
    : result(nullptr),
      fieldName(nullptr),
      quantileLimits(nullptr),
      quantileValues(nullptr),
      lowestValues(nullptr),
      highestValues(nullptr) {}

ZELDQuantileResult::ZELDQuantileResult(short& status, ZELDDescrStatsQuantResult* owner,
                                       const char* name, const ZELArray<double>* limits,
                                       const ZELArray<double>* values,
                                       const ZELArray<double>* lows,
                                       const ZELArray<double>* highs)
    : ZELDQuantileResult() {
    // Set before build, which takes the owner from this member. The delegated constructor has
    // already nulled the other pointers, so the destructor can run after any failure.
    result = owner;
    status = build(name, limits, values, lows, highs);
}

ZELDQuantileResult::ZELDQuantileResult(short& status, ZELDDescrStatsQuantResult* owner,
                                       std::istream& in)
    : ZELDQuantileResult() {
    result = owner;
    // Number and array reads stop within their line, so the rest of the previous line is passed
    // over before the field name is read.
    zelSkipResultLine(in, 1);
    std::string name;
    // build makes its own copies, so these holders free the arrays on each way out, including a
    // block that breaks off after the second array.
    std::unique_ptr<ZELArray<double>> arrays[4];
    bool ok = zelReadResultLine(in, name, true);
    for (int i = 0; i < 4 && ok; ++i) {
        ZELArray<double>* read = nullptr;
        ok = zelReadResultArray(in, read);
        arrays[i].reset(read);
    }
    if (!ok) {
        // Marks the stream as damaged, so later reads from it fail as well.
        in.setstate(std::ios::failbit);
        // The object is in no list yet. With null here its destructor leaves the owner alone.
        result = nullptr;
        status = report(2038, owner != nullptr ? text(owner->resultFileName) : "");
        return;
    }
    status = build(name.c_str(), arrays[0].get(), arrays[1].get(), arrays[2].get(),
                   arrays[3].get());
}

ZELDQuantileResult::~ZELDQuantileResult() {
    // Only a registered object has an owner here, so one that failed to build is deleted without
    // touching a list.
    if (result != nullptr) result->removeQuantileResult(this);
    delete[] fieldName;
    delete quantileLimits;
    delete quantileValues;
    delete lowestValues;
    delete highestValues;
}

short ZELDQuantileResult::build(const char* name, const ZELArray<double>* limits,
                                const ZELArray<double>* values, const ZELArray<double>* lows,
                                const ZELArray<double>* highs) {
    long nbLimits = 0, nbValues = 0, nbLows = 0, nbHighs = 0;
    short status = checkParameters(result, name, limits, values, lows, highs, nbLimits, nbValues,
                                   nbLows, nbHighs);
    if (status < 0) {
        // Nothing has been copied or registered at this point; clearing the owner lets the caller
        // simply delete the object.
        result = nullptr;
        return status;
    }
    fieldName = zelNewStr(name);
    quantileLimits = copyOf(limits);
    quantileValues = copyOf(values);
    lowestValues = copyOf(lows);
    highestValues = copyOf(highs);
    ZELDDescrStatsQuantResult* owner = result;
    // addQuantileResult sets the member again when it accepts the object. If it refuses a second
    // result for the field, the member stays null and the destructor does not search the list.
    result = nullptr;
    status = owner->addQuantileResult(this);
    return status;
}

short ZELDQuantileResult::checkParameters(ZELDDescrStatsQuantResult* owner, const char* name,
                                          const ZELArray<double>* limits,
                                          const ZELArray<double>* values,
                                          const ZELArray<double>* lows,
                                          const ZELArray<double>* highs, long& nbLimits,
                                          long& nbValues, long& nbLows, long& nbHighs) {
    // The counts are set before the first return, so the output parameters hold values even when a
    // check fails.
    nbLimits = countOf(limits);
    nbValues = countOf(values);
    nbLows = countOf(lows);
    nbHighs = countOf(highs);
    if (owner == nullptr) return report(2150, text(name));
    if (!owner->basicStatsComplete(0)) return report(2026, text(owner->name));
    if (name == nullptr || *name == '\0') return report(2151);

    // The range checks need the field's statistics; a field that is not among
    // the result's continuous fields is taken without them.
    const ZELContinuousStatistics* field = nullptr;
    // Only continuous fields are searched. A negative index leaves field null, which turns off the
    // minimum and maximum checks but not the order checks.
    long index = owner->findFirstIndexOfField(owner->continuousFields, name);
    if (index >= 0) field = owner->continuousFields->get(index)->contStatistics;

    // Starting at -1 lets a first limit of 0 pass. Limits 0, 25, 50 are accepted; 0, 25, 25 stops
    // at the third with 2153, naming 25 twice.
    double previous = -1;
    for (long i = 0; i < nbLimits; ++i) {
        double v = limits->get(i);
        if (v < 0) return report(2152, name, wholeText(v).c_str());
        if (v <= previous) {
            return report(2153, name, wholeText(previous).c_str(), wholeText(v).c_str());
        }
        previous = v;
    }
    // Limits without a values array are accepted. An empty array that is not null is still
    // compared, so three limits with zero values give 2154.
    if (values != nullptr) {
        if (nbValues != nbLimits) {
            return report(2154, name, ZELString::fromInt(nbLimits).c_str(),
                          ZELString::fromInt(nbValues).c_str());
        }
        for (long i = 0; i < nbValues; ++i) {
            double v = values->get(i);
            // Equal neighbours are allowed, unlike with limits: 2, 2, 5 passes, while 2, 5, 4
            // gives 2155 with 5 and 4.
            if (i > 0 && v < values->get(i - 1)) {
                return report(2155, name, realText(values->get(i - 1)).c_str(), realText(v).c_str());
            }
            if (field != nullptr && v < field->minimumValue) {
                return report(2156, name, realText(v).c_str(), realText(field->minimumValue).c_str());
            }
            if (field != nullptr && v > field->maximumValue) {
                return report(2157, name, realText(v).c_str(), realText(field->maximumValue).c_str());
            }
        }
    }
    if (field != nullptr) {
        // Lowest and highest values share the same range test and error numbers. Neither their
        // order nor their number is checked.
        for (const ZELArray<double>* extremes : {lows, highs}) {
            for (long i = 0; i < countOf(extremes); ++i) {
                double v = extremes->get(i);
                if (v < field->minimumValue) {
                    return report(2158, name, realText(v).c_str(),
                                  realText(field->minimumValue).c_str());
                }
                if (v > field->maximumValue) {
                    return report(2159, name, realText(v).c_str(),
                                  realText(field->maximumValue).c_str());
                }
            }
        }
    }
    return 0;
}

short ZELDQuantileResult::save(std::ostream& out) const {
    out << text(fieldName);
    zelEndLine(out);
    // The order must match the reading constructor, which tells the four arrays apart by position
    // alone. Absent arrays are written too, to keep the block at five lines.
    for (const ZELArray<double>* array : {quantileLimits, quantileValues, lowestValues, highestValues}) {
        zelWriteResultArray(out, array);
        zelEndLine(out);
    }
    return out ? 0 : -2;
}

// ---- ZELDDescrStatsQuantResult ---------------------------------------------

ZELDDescrStatsQuantResult::ZELDDescrStatsQuantResult()
    : quantileResults(nullptr), bivarStatsField(nullptr) {
    resultType = ZEL_QUANTILE_STATISTICS_RESULT;
}

ZELDDescrStatsQuantResult::ZELDDescrStatsQuantResult(short& status, const char* resultName,
                                                     const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultName, resultFile),
      quantileResults(nullptr),
      bivarStatsField(nullptr) {
    resultType = ZEL_QUANTILE_STATISTICS_RESULT;
}

ZELDDescrStatsQuantResult::ZELDDescrStatsQuantResult(short& status, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultFile),
      quantileResults(nullptr),
      bivarStatsField(nullptr) {
    resultType = ZEL_QUANTILE_STATISTICS_RESULT;
    // After a failed base constructor no file is read, and its status goes to the caller
    // unchanged.
    if (status < 0) return;
    status = loadResultFile([this](std::istream& in) {
        short loaded = loadResults(in);
        // Moves past the end of the last line read, so that what follows the quantile blocks
        // starts on a fresh line.
        if (loaded >= 0) zelSkipResultLine(in, 1);
        return loaded;
    });
}

ZELDDescrStatsQuantResult::~ZELDDescrStatsQuantResult() {
    if (quantileResults != nullptr) {
        for (long i = quantileResults->size() - 1; i >= 0; --i) {
            ZELDQuantileResult* q = quantileResults->get(i);
            if (q == nullptr) continue;
            // Otherwise the destructor of q would call removeQuantileResult and change the list
            // while this loop walks it.
            q->result = nullptr;   // the list dies with this result
            delete q;
        }
        delete quantileResults;
    }
    delete[] bivarStatsField;
}

const ZELDQuantileResult* ZELDDescrStatsQuantResult::getQuantileResult(const char* field) const {
    for (long i = 0; field != nullptr && quantileResults != nullptr && i < quantileResults->size(); ++i) {
        const ZELDQuantileResult* q = quantileResults->get(i);
        if (q != nullptr && q->fieldName != nullptr && std::strcmp(q->fieldName, field) == 0) return q;
    }
    return nullptr;
}

short ZELDDescrStatsQuantResult::addQuantileResult(ZELDQuantileResult* q) {
    if (q == nullptr) return 0;
    // A refused object is neither listed nor changed, so it still belongs to the caller. The
    // comparison is by exact field name.
    if (getQuantileResult(q->fieldName) != nullptr) return report(2160, text(name), text(q->fieldName));
    if (quantileResults == nullptr) quantileResults = new ZELArray<ZELDQuantileResult*>(nullptr, 2);
    quantileResults->addAsLast(q);
    q->result = this;
    return 0;
}

// Takes the pointer out of the list without deleting the object; an object that is not listed
// changes nothing.
void ZELDDescrStatsQuantResult::removeQuantileResult(ZELDQuantileResult* q) {
    for (long i = 0; quantileResults != nullptr && i < quantileResults->size(); ++i) {
        if (quantileResults->get(i) == q) {
            quantileResults->removeAtPosition(i);
            return;
        }
    }
}

short ZELDDescrStatsQuantResult::setBivarStatsField(const char* field) {
    // Checked before anything is changed, so an unknown name leaves the earlier choice in place.
    if (findFirstIndexOfField(continuousFields, field) < 0 &&
        findFirstIndexOfField(discreteFields, field) < 0) {
        return report(2161, text(field), text(name));
    }
    if (field != bivarStatsField) {
        // Copied before the old name is freed, so an argument that points into the old text can
        // still be read.
        char* copy = zelNewStr(field);
        delete[] bivarStatsField;
        bivarStatsField = copy;
    }
    return 0;
}

short ZELDDescrStatsQuantResult::updateStatsWithCreate(const char* partitionName, long index) {
    const long count = partitions != nullptr ? partitions->size() : 0;
    // With 2 partitions, index 0 or 1 updates an existing one, 2 creates the third, and 3 is
    // refused. Partitions can thus only be added without gaps.
    if (index > count) {
        return report(2162, text(name), text(partitionName), ZELString::fromInt(count).c_str(),
                      ZELString::fromInt(index).c_str());
    }
    if (index == count) {
        short status = 0;
        // The pointer is not kept here; the partition is tied to the result through this, and
        // updateStatistics then reaches it by index.
        auto* partition = new ZELDPartition(status, partitionName, this);
        if (status < 0) {
            delete partition;
            return status;
        }
    }
    return updateStatistics(index);
}

short ZELDDescrStatsQuantResult::saveResults(std::ostream& out) const {
    // All names are checked before the first byte is written. A name takes one line of its block,
    // so a line break in it would shift the arrays that follow.
    for (long i = 0; quantileResults != nullptr && i < quantileResults->size(); ++i) {
        const char* field = quantileResults->get(i)->fieldName;
        if (hasLineBreak(field)) return exceptionMessageNL(field);
    }
    out << kKeyword << ' ' << kVersion;
    zelEndLine(out);
    short status = saveResultsV6(out, 0, 2.0);
    if (status < 0) return status;
    // A null and an empty name are both written as "0", so an empty name is read back as no field.
    if (bivarStatsField != nullptr && *bivarStatsField != '\0') {
        out << "1 " << bivarStatsField;
    } else {
        out << '0';
    }
    zelEndLine(out);
    const long m = quantileResults != nullptr ? quantileResults->size() : 0;
    zelWriteResultInteger(out, m);
    zelEndLine(out);
    for (long i = 0; i < m; ++i) quantileResults->get(i)->save(out);
    return out ? 0 : -2;
}

short ZELDDescrStatsQuantResult::save() {
    return replaceResultFile([this](std::iostream& file) {
        // Set before any output, so it applies to the whole file. The common header is written
        // here, not in saveResults, although loadResults reads it itself.
        file.precision(16);
        writeCommonHeader(file);
        return saveResults(file);
    });
}

short ZELDDescrStatsQuantResult::loadResults(std::istream& in) {
    if (in.fail()) return report(2038, text(resultFileName));
    ZELBuffer::clearAuxBuffer();
    short status = readCommonHeader(in);
    if (status < 0) return status;
    if (!ZELBuffer::checkToken(in, kKeyword, -2) || !ZELBuffer::checkToken(in, kVersion, -2)) {
        return -2;
    }
    version = 2.0;

    double realValue = 0;
    {
        SectionLists lists;
        status = ZELDBasicDescrStatsResult::loadResults(in, 2, realValue, lists);
        // Called with the status of the section read, whose outcome it replaces, so one test after
        // the block covers both steps. The lists end with the block, before quantile results are
        // read.
        status = lists.makePartitions<ZELDPartition>(this, status);
    }
    if (status < 0) return status;

    long bivariate = 0;
    if (zelReadResultInteger(in, bivariate) && bivariate > 0) {
        std::string field;
        if (zelReadResultLine(in, field, true)) {
            // Checks the name against the fields just read, so this line can only be handled after
            // the statistics sections.
            status = setBivarStatsField(field.c_str());
            if (status < 0) return status;
        }
    }
    long m = 0;
    // A block takes at least 13 bytes: one for a bare line end and three for each of four "-1"
    // lines. A count of 1000 thus needs 13000 bytes, and a damaged count is refused before any
    // block is built.
    if (zelReadResultInteger(in, m) && (m < 0 || !zelResultCountFits(in, m, kBlockBytes))) {
        in.setstate(std::ios::failbit);
    }
    for (long i = 0; i < m && in; ++i) {
        short built = 0;
        // The constructor adds the object to this result, so the pointer is needed here only to
        // delete one that failed. Blocks added before it stay in the list.
        auto* q = new ZELDQuantileResult(built, this, in);
        if (built < 0) {
            delete q;
            return built;
        }
    }
    // Also catches the unreadable numbers that the conditions above pass over without a report.
    if (in.fail()) return report(2038, text(resultFileName));
    return 0;
}
