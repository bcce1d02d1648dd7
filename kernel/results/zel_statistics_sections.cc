// kernel/results/zel_statistics_sections.cc
// The statistics sections of the old text result files, shared by every
// family's file: saveResultsV6 writes the version-2 layout, loadResults reads
// it, loadResultsV1 reads the version-1.0 and 1.1 layouts; loadFromBuffer
// reads the version-2 layout from a text.
//
// The files come from database users: every count is checked against what
// the rest of the input can hold before anything is allocated or looped
// over, and a damaged or cut file ends the reading with message 2038.
#include "kernel/results/zel_basic_descr_stats_result.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_result_text.h"

namespace {

// "Skip the line": at most this many characters before the result name and
// the partition names, and elsewhere.
constexpr long kNameSkip = 1;
constexpr long kLineSkip = 100;

// Positions named by the read-failure message of a version-2 field block.
constexpr long kCategoricalStatistics = 875;
constexpr long kNumericValues = 932;
constexpr long kNumericStatistics = 976;
constexpr long kContinuousLayout = 1056;
constexpr long kContinuousSummary = 1087;

// Least bytes an item takes in the file: a token and its separator, or a line
// end.
constexpr long kTokenBytes = 2;
constexpr long kLineBytes = 1;

// A null text counts as having no break, and a lone carriage return counts just as a line feed
// does, since both are in the searched set.
bool hasLineBreak(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// A list that was never made counts as empty. adoptField makes the field lists on first use, so a
// result without discrete or continuous fields can hold null here.
long countOf(const ZELArray<ZELField*>* list) { return list != nullptr ? list->size() : 0; }
long countOf(const ZELArray<ZELNumericField*>* list) { return list != nullptr ? list->size() : 0; }

// A null text still gives its line end. The reader finds texts by counting lines, so leaving the
// line out would shift everything after it.
void writeText(std::ostream& out, const char* text) {
    if (text != nullptr) out << text;
    zelEndLine(out);
}

// Writes one line holding the count and then the numbers: the indicators 3 and 5 become "2 3 5",
// and a null list becomes "0", which readHeadSections reads as a count with nothing behind it.
void writeIndicators(std::ostream& out, const ZELArray<long>* indicators) {
    long n = indicators != nullptr ? indicators->size() : 0;
    zelWriteResultInteger(out, n);
    for (long i = 0; i < n; ++i) {
        out << ' ';
        zelWriteResultInteger(out, indicators->get(i));
    }
    zelEndLine(out);
}

// The layout line of a continuous field's statistics.
void writeLayout(std::ostream& out, const ZELContinuousStatistics& s) {
    // The sign of the first number tells readContinuousBlock which form follows. Four limits give
    // "-4" and the four limits, no buckets give "0" and the width, and ten buckets give "10" with
    // the lowest and highest limit. The explicit limits are tested first, so they win over the
    // bucket count.
    if (s.bucketLimits != nullptr && s.bucketLimits->size() > 0) {
        zelWriteResultInteger(out, -s.bucketLimits->size());
        for (long i = 0; i < s.bucketLimits->size(); ++i) {
            out << ' ';
            zelWriteResultReal(out, s.bucketLimits->get(i));
        }
    } else if (s.numberOfBuckets == 0) {
        out << "0 ";
        zelWriteResultReal(out, s.bucketWidth);
    } else {
        zelWriteResultInteger(out, s.numberOfBuckets);
        out << ' ';
        zelWriteResultReal(out, s.lowestLimit);
        out << ' ';
        zelWriteResultReal(out, s.highestLimit);
    }
    // The unit is left out when it is absolute. The reader therefore takes an empty rest of this
    // line as unit 0, and nothing else may be written before the line end.
    if (s.widthUnit != ZEL_ABSOLUTE) {
        out << ' ';
        zelWriteResultInteger(out, s.widthUnit);
    }
    zelEndLine(out);
}

// Marks the stream failed (a count the input cannot hold) and answers false.
bool refuseCount(std::istream& in) {
    in.setstate(std::ios::failbit);
    return false;
}

// Reads a count that must lie between 0 and what the rest of the input holds
// in items of the given size.
bool readCount(std::istream& in, long& count, long bytesPerItem) {
    if (!zelReadResultInteger(in, count)) return false;
    // The sign is tested before the size check. A count that was read well but is refused leaves
    // the stream good by itself, so refuseCount has to mark the failure that the callers look for.
    if (count < 0 || !zelResultCountFits(in, count, bytesPerItem)) return refuseCount(in);
    return true;
}

// n integers or reals into a new array (null when the stream fails).
template <class T>
ZELArray<T>* readNumbers(std::istream& in, long n) {
    // The check comes before the allocation, so a damaged count cannot ask for a huge array. It is
    // made here as well as in readCount because some callers pass a number they worked out
    // themselves, such as the bucket count plus 2.
    if (!zelResultCountFits(in, n, kTokenBytes)) {
        refuseCount(in);
        return nullptr;
    }
    std::unique_ptr<ZELArray<T>> numbers(new ZELArray<T>(T(), n));
    for (long i = 0; i < n; ++i) {
        T v = T();
        bool ok;
        if constexpr (std::is_same_v<T, long>) {
            ok = zelReadResultInteger(in, v);
        } else {
            ok = zelReadResultReal(in, v);
        }
        // The partly filled array is freed by its unique_ptr on this way out, so a caller gets
        // either all n numbers or null.
        if (!ok) return nullptr;
        numbers->addAsLast(v);
    }
    return numbers.release();
}

// n whole lines (unchanged but for the line end) as new texts.
ZELArray<char*>* readLines(std::istream& in, long n) {
    // When the input ends early the returned list holds fewer than n lines and is not null.
    // Callers must test the stream before using the list, and must free it with deleteTexts in
    // both cases.
    ZELArray<char*>* lines = new ZELArray<char*>(nullptr, n);
    std::string line;
    for (long i = 0; i < n && zelReadResultLine(in, line, false); ++i) {
        lines->addAsLast(zelNewStr(line.c_str()));
    }
    return lines;
}

// Frees the texts and then the list. A null list is accepted, and the texts must come from an
// array new, as the ones made by zelNewStr are treated throughout.
void deleteTexts(ZELArray<char*>* texts) {
    for (long i = 0; texts != nullptr && i < texts->size(); ++i) delete[] texts->get(i);
    delete texts;
}

// The list of a partition in per-partition lists, made on first use.
template <class S>
ZELArray<S*>* partitionList(ZELArray<ZELArray<S*>*>* lists, long partition) {
    ZELArray<S*>* list = lists->get(partition);
    if (list == nullptr) {
        list = new ZELArray<S*>(nullptr, 2);
        lists->replaceAtPosition(partition, list);
    }
    return list;
}

// A counted text block: a count line (empty lines before it passed over),
// then count + 1 lines without surrounding blanks, joined with "\n"; a
// negative count gives null. The stream fails when a line is missing.
char* readText(std::istream& in) {
    std::string line;
    // Passing over empty lines also takes up the line end left behind when a number was the last
    // thing read.
    do {
        if (!zelReadResultLine(in, line, true)) return nullptr;
    } while (line.empty());
    std::istringstream countText(line);
    long n = 0;
    if (!zelReadResultInteger(countText, n)) {
        in.setstate(std::ios::failbit);
        return nullptr;
    }
    // Null is returned here without failing the stream, while the other null returns leave it
    // failed. Only the stream state tells "no text" from "damaged text", which is why loadResults
    // checks it after the call.
    if (n < 0) return nullptr;
    if (!zelResultCountFits(in, n, kLineBytes)) {
        refuseCount(in);
        return nullptr;
    }
    std::string text;
    // The count is the number of line breaks, so one more line than that is read. A count of 1
    // followed by the lines "a" and "b" gives "a\nb", and a count of 0 still reads one line, which
    // may be empty.
    for (long i = 0; i <= n; ++i) {
        if (!zelReadResultLine(in, line, true)) return nullptr;
        if (i > 0) text += '\n';
        text += line;
    }
    return zelNewStr(text.c_str());
}

// Decides which block reader gets the field. Continuous fields are tested apart from this, and a
// type that is neither ends the reading with message 2003.
bool isDiscreteType(long type) {
    return type == ZEL_CATEGORICAL || type == ZEL_DISCRETE_NUMERIC || type == ZEL_NUMERIC ||
           type == ZEL_BINARY;
}

// This test picks the class in newDiscreteField and also the static_cast in readValues. The two
// must keep using the same test, or a field would be cast to a class it does not have.
bool isNumericType(long type) { return type == ZEL_DISCRETE_NUMERIC || type == ZEL_NUMERIC; }

ZELField* newDiscreteField(const char* name, long type) {
    const ZEL_FieldType fieldType = static_cast<ZEL_FieldType>(type);
    if (isNumericType(type)) return new ZELNumericField(name, 0, fieldType);
    return new ZELCategoricalField(name, 0, fieldType);
}

// A discrete field's value count and values, which become its closed value
// range: reals after the count for a numeric field, else the rest of the
// count's line skipped and one whole line per value. False when the stream
// failed.
bool readValues(std::istream& in, ZELField* field, long& nbValues) {
    if (isNumericType(field->type)) {
        if (!readCount(in, nbValues, kTokenBytes)) return false;
        std::unique_ptr<ZELArray<double>> values(readNumbers<double>(in, nbValues));
        if (values == nullptr) return false;
        // The array stays owned by the unique_ptr here and is freed on return, unlike the bucket
        // limits in readContinuousBlock, which are handed over to the field.
        static_cast<ZELNumericField*>(field)->setValueRange(values.get());
        return true;
    }
    if (!readCount(in, nbValues, kLineBytes)) return false;
    // Reading the count stops behind its digits. Without this skip the rest of the count's line
    // would be taken as the first value and every value would move by one.
    zelSkipResultLine(in, kLineSkip);
    ZELArray<char*>* values = readLines(in, nbValues);
    // The values are set only when all of them were read. The texts are freed afterwards in either
    // case, since this function keeps ownership of them.
    if (in) static_cast<ZELCategoricalField*>(field)->setValueRange(values);
    deleteTexts(values);
    return static_cast<bool>(in);
}

// The description count, the rest of its line, and one whole line per
// description. False when the stream failed.
bool readDescriptions(std::istream& in, ZELField* field) {
    long nbDescriptions = 0;
    if (!readCount(in, nbDescriptions, kLineBytes)) return false;
    zelSkipResultLine(in, kLineSkip);
    // A count of 0 leaves the field's descriptions as they are instead of setting an empty list.
    // The count's line has already been passed by then, so the statistics lines follow directly.
    if (nbDescriptions > 0) {
        ZELArray<char*>* descriptions = readLines(in, nbDescriptions);
        if (in) field->setDescriptions(descriptions);
        deleteTexts(descriptions);
    }
    return static_cast<bool>(in);
}

// Statistics line k of a discrete field: its own (k = 0) or partition k - 1's.
// 0, or the status of the statistics that refused the values.
short storeDiscreteStatistics(ZELField* field, long k, const ZELArray<long>* frequencies,
                              long outOfRange, long total,
                              ZELArray<ZELArray<ZELDiscreteStatistics*>*>* lists) {
    // The field keeps its own statistics, while those of a partition become separate objects
    // collected in the list at k - 1. The order in which the fields are read is thus the order
    // inside each partition's list, and saveResultsV6 relies on the same index when it writes.
    if (k == 0) return field->setStatistics(frequencies, outOfRange, total);
    short status = 0;
    auto* statistics = new ZELDiscreteStatistics(status, frequencies, outOfRange, total, field->name);
    // The constructor reports a refusal through status. The object exists all the same and has to
    // be deleted here, because it has not reached a list yet.
    if (status < 0) {
        delete statistics;
        return status;
    }
    partitionList(lists, k - 1)->addAsLast(statistics);
    return 0;
}

// Writes the counted block that readText reads: -1 for null, else the number of line breaks and
// then one line more than that. The text "a\r\nb" becomes the lines "1", "a" and "b" and comes
// back as "a\nb", so the carriage return is not kept. An empty text gives "0" and an empty line,
// which keeps it apart from null.
void writeSettings(std::ostream& out, const char* settings) {
    if (settings == nullptr) {
        zelWriteResultInteger(out, -1);
        zelEndLine(out);
        return;
    }
    long breaks = 0;
    for (const char* p = settings; *p != '\0'; ++p) breaks += *p == '\n';
    zelWriteResultInteger(out, breaks);
    zelEndLine(out);
    const char* start = settings;
    for (;;) {
        const char* end = std::strchr(start, '\n');
        const char* stop = end != nullptr ? end : start + std::strlen(start);
        const char* textEnd = stop;
        // Only a carriage return at the end of a line is dropped. The test against start keeps an
        // empty line from looking at the character in front of it.
        if (textEnd > start && textEnd[-1] == '\r') --textEnd;
        out.write(start, textEnd - start);
        zelEndLine(out);
        // The test stands after the write, so the piece behind the last break is written too, even
        // when it is empty. That makes the number of lines agree with the count written first.
        if (end == nullptr) break;
        start = end + 1;
    }
}

}  // namespace

// ---- writing ---------------------------------------------------------------

short ZELDBasicDescrStatsResult::checkLineBreaks() const {
    // Names, values and descriptions are stored one per line, so a break inside one of them would
    // shift all that follows when the file is read. saveResultsV6 calls this before its first
    // output, so a refused result writes nothing. The first text with a break ends the search.
    if (hasLineBreak(name)) return exceptionMessageNL(name);
    for (long i = 0; partitions != nullptr && i < partitions->size(); ++i) {
        const ZELDBasicPartition* partition = partitions->get(i);
        if (partition != nullptr && hasLineBreak(partition->name)) {
            return exceptionMessageNL(partition->name);
        }
    }
    for (long i = 0; i < countOf(discreteFields); ++i) {
        ZELField* field = discreteFields->get(i);
        if (hasLineBreak(field->name)) return exceptionMessageNL(field->name);
        // The same search runs over the values and then over the descriptions. Each array is a
        // copy that has to be freed before the status is looked at, or an early return would leak
        // it.
        for (int kind = 0; kind < 2; ++kind) {
            ZELArray<char*>* texts =
                kind == 0 ? field->getAllStringValues() : field->getAllDescriptionsOnly();
            short status = 0;
            for (long v = 0; texts != nullptr && v < texts->size() && status == 0; ++v) {
                if (hasLineBreak(texts->get(v))) status = exceptionMessageNL(texts->get(v));
            }
            deleteStringvalArray(texts);
            if (status != 0) return status;
        }
    }
    for (long i = 0; i < countOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        if (hasLineBreak(field->name)) return exceptionMessageNL(field->name);
    }
    return 0;
}

// Writes the sections in the order in which loadResults reads them: name, counts, real value,
// indicators, partition names, frequencies, the discrete fields, the continuous fields, outlier
// treatment and settings. There are no section marks, so an added or moved item must be changed in
// the reader as well. Incomplete statistics or a stream failure give -2.
short ZELDBasicDescrStatsResult::saveResultsV6(std::ostream& out, double realValue,
                                               double formatVersion) const {
    if (!basicStatsComplete(1)) return -2;
    short status = checkLineBreaks();
    if (status != 0) return status;

    const long nbPartitions = partitions != nullptr ? partitions->size() : 0;
    const long nbDiscrete = countOf(discreteFields);
    const long nbContinuous = countOf(continuousFields);

    writeText(out, nameText());
    if (!out) return -2;
    // The count written includes the whole data set as an extra entry: two partitions are written
    // as 3, and readHeadSections takes the 1 off again. Each field later has this same number of
    // statistics entries.
    zelWriteResultInteger(out, nbPartitions + 1);
    out << ' ';
    zelWriteResultInteger(out, nbDiscrete + nbContinuous);
    zelEndLine(out);
    zelWriteResultReal(out, realValue);
    zelEndLine(out);
    writeIndicators(out, continuousIndicators);
    writeIndicators(out, discreteIndicators);
    for (long p = 0; p < nbPartitions; ++p) {
        const ZELDBasicPartition* partition = partitions->get(p);
        // A null partition still gets an empty line, so that the number of names matches the count
        // written above.
        writeText(out, partition != nullptr ? partition->name : nullptr);
    }

    // The total is taken from the first discrete field, else from the first continuous one, and is
    // 0 for a result without fields. It leads the frequencies line, so entry 0 is the whole data
    // set and entry p + 1 is partition p.
    long total = 0;
    if (nbDiscrete > 0) {
        total = discreteFields->get(0)->getDiscrStatistics()->totalFrequency;
    } else if (nbContinuous > 0) {
        total = continuousFields->get(0)->contStatistics->totalFrequency;
    }
    ZELArray<long> frequencies(0, nbPartitions + 1);
    frequencies.addAsLast(total);
    for (long p = 0; p < nbPartitions; ++p) {
        const ZELDBasicPartition* partition = partitions->get(p);
        frequencies.addAsLast(partition != nullptr ? partition->getFrequency() : 0);
    }
    saveFrequencies(out, &frequencies);
    zelEndLine(out);

    for (long i = 0; i < nbDiscrete; ++i) {
        ZELField* field = discreteFields->get(i);
        writeText(out, field->name);
        zelWriteResultInteger(out, field->type);
        zelEndLine(out);
        ZELArray<char*>* values = field->getAllStringValues();
        long nbValues = values != nullptr ? values->size() : 0;
        zelWriteResultInteger(out, nbValues);
        zelEndLine(out);
        // Values of numeric fields are written as text too, one per line. readValues reads those
        // back as reals, for which a line end separates as well as a blank does.
        for (long v = 0; v < nbValues; ++v) writeText(out, values->get(v));
        deleteStringvalArray(values);
        ZELArray<char*>* descriptions = field->getAllDescriptionsOnly();
        long nbDescriptions = descriptions != nullptr ? descriptions->size() : 0;
        zelWriteResultInteger(out, nbDescriptions);
        zelEndLine(out);
        for (long v = 0; v < nbDescriptions; ++v) writeText(out, descriptions->get(v));
        deleteStringvalArray(descriptions);

        // Index 0 holds the field's own statistics and p + 1 those of partition p. A partition
        // without statistics adds null, which is later written as a line of zeros, so the reader
        // finds the same number of lines for each field.
        ZELArray<const ZELDiscreteStatistics*> statistics(nullptr, nbPartitions + 1);
        statistics.addAsLast(field->getDiscrStatistics());
        for (long p = 0; p < nbPartitions; ++p) {
            const ZELDBasicPartition* partition = partitions->get(p);
            statistics.addAtPosition(p + 1, partition != nullptr && partition->discreteStatistics != nullptr
                                                ? partition->discreteStatistics->get(i)
                                                : nullptr);
        }
        saveDiscrField(out, nbValues, &statistics);
    }

    for (long i = 0; i < nbContinuous; ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        const ZELContinuousStatistics* own = field->contStatistics;
        writeText(out, field->name);
        // The constant is written instead of the field's own type, so that the reader is certain
        // to choose the continuous block for the layout that follows.
        zelWriteResultInteger(out, ZEL_CONTINUOUS);
        zelEndLine(out);
        writeLayout(out, *own);
        ZELArray<const ZELContinuousStatistics*> statistics(nullptr, nbPartitions + 1);
        statistics.addAsLast(own);
        for (long p = 0; p < nbPartitions; ++p) {
            const ZELDBasicPartition* partition = partitions->get(p);
            statistics.addAtPosition(p + 1, partition != nullptr && partition->continuousStatistics != nullptr
                                                ? partition->continuousStatistics->get(i)
                                                : nullptr);
        }
        // The bucket count of the whole field is used for the partitions too. The layout is
        // written once per field, and the reader derives the number of columns of each partition
        // from it.
        saveContField(out, own->numberOfBuckets, &statistics);
    }

    // The line is there only from format version 6 on. loadResults decides by the version held in
    // the result, which therefore has to agree with the version the text was written in, or the
    // treatment and the settings would be mixed up.
    if (formatVersion >= 6) {
        zelWriteResultInteger(out, outlierTreatment);
        zelEndLine(out);
    }
    writeSettings(out, miningSettings);
    // The writes in between are not checked one by one. A stream that failed stays failed, so this
    // one test covers them, though part of the text may have been written by then.
    return out ? 0 : -2;
}

void ZELDBasicDescrStatsResult::saveFrequencies(std::ostream& out,
                                                const ZELArray<long>* frequencies) const {
    for (long i = 0; frequencies != nullptr && i < frequencies->size(); ++i) {
        zelWriteResultInteger(out, frequencies->get(i));
        out << ' ';
    }
}

// Writes one line per entry: total, out-of-range frequency, then the value frequencies. A total of
// 10 with 1 out of range and frequencies 6 and 3 becomes "10 1 6 3", and a null entry with two
// values becomes "0 0 0 0". The loop runs to valueCount and not to the size of the list, because
// the reader expects exactly that many numbers.
void ZELDBasicDescrStatsResult::saveDiscrField(
    std::ostream& out, long valueCount, const ZELArray<const ZELDiscreteStatistics*>* statistics) {
    for (long k = 0; statistics != nullptr && k < statistics->size(); ++k) {
        const ZELDiscreteStatistics* s = statistics->get(k);
        zelWriteResultInteger(out, s != nullptr ? s->totalFrequency : 0);
        out << ' ';
        zelWriteResultInteger(out, s != nullptr ? s->outOfRangeFrequency : 0);
        out << ' ';
        const ZELArray<long>* frequencies = s != nullptr ? s->frequencies : nullptr;
        for (long v = 0; v < valueCount; ++v) {
            zelWriteResultInteger(out, frequencies != nullptr ? frequencies->get(v) : 0);
            out << ' ';
        }
        zelEndLine(out);
    }
}

// Gives the same plain text lines as saveDiscrField and adds no markup of its own.
void ZELDBasicDescrStatsResult::saveDiscrFieldXML(
    std::ostream& out, long valueCount, const ZELArray<const ZELDiscreteStatistics*>* statistics) const {
    saveDiscrField(out, valueCount, statistics);
}

// Writes two lines per entry: minimum, maximum, sum and sum of squares on the first, then the
// total, the bucket counts and the optional bucket sums on the second. A null entry is replaced by
// a default-made statistics object, so its lines keep the same form.
void ZELDBasicDescrStatsResult::saveContField(
    std::ostream& out, long nbBuckets, const ZELArray<const ZELContinuousStatistics*>* statistics) {
    const ZELContinuousStatistics empty;
    for (long k = 0; statistics != nullptr && k < statistics->size(); ++k) {
        const ZELContinuousStatistics& s = statistics->get(k) != nullptr ? *statistics->get(k) : empty;
        zelWriteResultReal(out, s.minimumValue);
        out << ' ';
        zelWriteResultReal(out, s.maximumValue);
        out << ' ';
        zelWriteResultReal(out, s.valuesSum);
        out << ' ';
        zelWriteResultReal(out, s.squaresSum);
        zelEndLine(out);

        zelWriteResultInteger(out, s.totalFrequency);
        out << ' ';
        // Statistics that have valid values but no counted histogram yet write -1 and the number
        // of valid values instead of the bucket counts. The reader takes a negative first count as
        // the sign for this form, so the two forms cannot be confused.
        if (!s.complete && s.nbValidValues > 0 && s.getSumOfFrequencies(1) == 0) {
            out << "-1 ";
            zelWriteResultInteger(out, s.nbValidValues);
            out << ' ';
        } else {
            // The loop covers buckets 0 to b + 1, which is b + 2 numbers: a layout of 3 buckets
            // writes 5 counts. The bucket sums below use the same range.
            for (long b = 0; b <= nbBuckets + 1; ++b) {
                zelWriteResultInteger(out, s.getFrequency(b));
                out << ' ';
            }
        }
        for (int kind = 0; kind < 2; ++kind) {
            // Each of the two sums has its own mark: "+" is followed by b + 2 reals and "-" by
            // nothing. The values come first and the squares second, and the reader tells them
            // apart by this order alone.
            const ZELArray<double>* sums = kind == 0 ? s.bucketValuesSums : s.bucketSquaresSums;
            if (sums == nullptr) {
                out << "- ";
                continue;
            }
            out << "+ ";
            for (long b = 0; b <= nbBuckets + 1; ++b) {
                zelWriteResultReal(out, kind == 0 ? s.getValuesSum(b) : s.getSquaresSum(b));
                out << ' ';
            }
        }
        zelEndLine(out);
    }
}

// ---- reading -----------------------------------------------------------------

void ZELDBasicDescrStatsResult::adoptField(ZELField* field, bool continuous) {
    if (ownedFields == nullptr) ownedFields = new ZELArray<ZELField*>(nullptr, 2);
    // The block readers adopt a field before they read its contents. A field whose block breaks
    // off is thus already owned by the result, and the readers can return without deleting it.
    ownedFields->addAsLast(field);
    if (continuous) {
        if (continuousFields == nullptr) continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        // The cast holds because both callers that pass true have just made a ZELNumericField.
        continuousFields->addAsLast(static_cast<ZELNumericField*>(field));
    } else {
        if (discreteFields == nullptr) discreteFields = new ZELArray<ZELField*>(nullptr, 2);
        discreteFields->addAsLast(field);
    }
}

// Reads everything up to the frequencies line, for both layouts. The returned status is 0 even
// when the input is damaged: the failure shows in the stream, and frequencies stays null. Callers
// must go by those two and not by the status. The name arrays and lists made before a failure
// belong to the caller.
short ZELDBasicDescrStatsResult::readHeadSections(std::istream& in, bool versionOne,
                                                  double& realValue,
                                                  ZELArray<char*>*& partitionNames,
                                                  ContinuousStatisticsLists*& continuousStatistics,
                                                  DiscreteStatisticsLists*& discreteStatistics,
                                                  ZELArray<long>*& frequencies, long& fieldCount) {
    partitionNames = nullptr;
    continuousStatistics = nullptr;
    discreteStatistics = nullptr;
    frequencies = nullptr;
    fieldCount = 0;
    std::string line;
    zelSkipResultLine(in, kNameSkip);
    zelReadResultLine(in, line, true);
    delete[] name;
    // An empty line becomes a null name, which is what writeText turned a null name into.
    name = line.empty() ? nullptr : zelNewStr(line.c_str());

    long partitionsAndTotal = 0;
    zelReadResultInteger(in, partitionsAndTotal);
    zelReadResultInteger(in, fieldCount);
    zelReadResultReal(in, realValue);
    if (!in) return 0;
    // The 1 for the whole data set is taken off, so 4 means 3 partitions. Values below 1 become -1
    // without a subtraction, which would overflow for the smallest long, and are refused just
    // below.
    const long nbPartitions = partitionsAndTotal >= 1 ? partitionsAndTotal - 1 : -1;
    if (nbPartitions < 0 || fieldCount < 0 ||
        !zelResultCountFits(in, nbPartitions, kLineBytes) ||
        !zelResultCountFits(in, fieldCount, kTokenBytes)) {
        // The count is cleared because it is handed back to the caller, which must not see a
        // number that was just refused.
        fieldCount = 0;
        refuseCount(in);
        return 0;
    }

    for (ZELArray<long>** indicators : {&continuousIndicators, &discreteIndicators}) {
        // The old list is freed and its pointer cleared before anything is read, so that a return
        // in the middle does not leave a pointer to freed memory in the result.
        delete *indicators;
        *indicators = nullptr;
        long n = 0;
        if (!zelReadResultInteger(in, n)) return 0;
        // In the version-1 layouts a count of 0 or less means that there is no list, and the
        // pointer stays null. In version 2 a count of 0 gives an empty list, and a negative count
        // is refused.
        if (versionOne && n <= 0) continue;
        if (n < 0) {
            refuseCount(in);
            return 0;
        }
        ZELArray<long>* read = readNumbers<long>(in, n);
        if (read == nullptr) return 0;
        *indicators = read;
    }

    // The indicators were read as numbers, which leaves their line end in the stream. It has to go
    // before whole lines are read, or the first partition name would come out empty.
    zelSkipResultLine(in, kNameSkip);
    partitionNames = new ZELArray<char*>(nullptr, nbPartitions);
    for (long p = 0; p < nbPartitions && zelReadResultLine(in, line, true); ++p) {
        partitionNames->addAtPosition(p, zelNewStr(line.c_str()));
    }
    // At least one number is asked for, because the total is always there. After a failure in the
    // names this read fails too and gives null, so frequencies being set proves that the whole
    // head was read.
    frequencies = readNumbers<long>(in, nbPartitions + 1);
    continuousStatistics = new ContinuousStatisticsLists(nullptr, nbPartitions);
    discreteStatistics = new DiscreteStatisticsLists(nullptr, nbPartitions);
    return 0;
}

// The skip takes up what the numbers before this field left on their line, so that the next line
// is the name. A false answer means the stream failed, and it ends the field loop of both load
// methods.
bool ZELDBasicDescrStatsResult::readFieldHead(std::istream& in, std::string& fieldName,
                                              long& type) {
    zelSkipResultLine(in, kLineSkip);
    zelReadResultLine(in, fieldName, true);
    return zelReadResultInteger(in, type);
}

// Reads the head, then one block per field, then the outlier treatment and the settings. A block
// reader may return 0 on a failed stream: the next readFieldHead then answers false, and the check
// at the end gives message 2038. reported is set where a message was already given, so that a
// damaged file does not raise a second one.
short ZELDBasicDescrStatsResult::loadResults(std::istream& in, long, double& realValue,
                                             ZELArray<char*>*& partitionNames,
                                             ContinuousStatisticsLists*& continuousStatistics,
                                             DiscreteStatisticsLists*& discreteStatistics,
                                             long& fieldCount) {
    resetResults();
    ZELArray<long>* frequencies = nullptr;
    short status = readHeadSections(in, false, realValue, partitionNames, continuousStatistics,
                                    discreteStatistics, frequencies, fieldCount);
    // In this layout each statistics line carries its own total, so the frequencies serve only as
    // the sign that the head is complete. The version-1 reader also needs their numbers.
    const bool headRead = frequencies != nullptr;
    delete frequencies;
    bool reported = false;
    if (headRead) {
        const long nbPartitions = partitionNames->size();
        std::string fieldName;
        long type = -1;
        for (long f = 0; f < fieldCount && status == 0 && readFieldHead(in, fieldName, type); ++f) {
            if (isDiscreteType(type)) {
                status = readDiscreteBlock(in, fieldName.c_str(), type, nbPartitions,
                                           discreteStatistics, reported);
            } else if (type == ZEL_CONTINUOUS) {
                status = readContinuousBlock(in, fieldName.c_str(), nbPartitions,
                                             continuousStatistics, reported);
            } else {
                // The length of a block depends on its type, so after an unknown type the next
                // field cannot be found and the loop has to end.
                status = ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2003,
                                                          ZELString::fromInt(type).c_str());
                reported = true;
            }
        }
        // This is the version kept in the result. The version argument has no name here and does
        // not take part in the choice.
        if (status == 0 && in && version >= 6) {
            long treatment = 0;
            if (zelReadResultInteger(in, treatment)) {
                outlierTreatment = static_cast<ZEL_OutlierTreatment>(treatment);
                zelSkipResultLine(in, 1);
            }
        }
        if (status == 0 && in) {
            delete[] miningSettings;
            miningSettings = readText(in);
        }
    }
    // A stream failure comes before the status and gives -2. The test is for fail and not for the
    // end of the input, because a text may well end right behind its last line.
    if (in.fail()) {
        if (!reported) ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, fileText());
        return -2;
    }
    return status < 0 ? status : 0;
}

// Reads what saveResultsV6 wrote behind the type: values, descriptions, and one statistics line
// for the whole field and for each partition. Where it returns 0 on a failed stream, the message
// is left to loadResults; the other read failures name their position and set reported.
short ZELDBasicDescrStatsResult::readDiscreteBlock(std::istream& in, const char* fieldName,
                                                   long type, long nbPartitions,
                                                   DiscreteStatisticsLists* discreteStatistics,
                                                   bool& reported) {
    const bool numeric = isNumericType(type);
    ZELField* field = newDiscreteField(fieldName, type);
    adoptField(field, false);

    long nbValues = 0;
    if (!readValues(in, field, nbValues)) {
        if (!numeric) return 0;
        reported = true;
        return exceptionRead(fileText(), kNumericValues);
    }
    if (!readDescriptions(in, field)) return 0;

    const long position = numeric ? kNumericStatistics : kCategoricalStatistics;
    for (long k = 0; k <= nbPartitions; ++k) {
        long total = 0;
        long outOfRange = 0;
        zelReadResultInteger(in, total);
        zelReadResultInteger(in, outOfRange);
        std::unique_ptr<ZELArray<long>> frequencies;
        // The stream is tested first because a field without values asks for 0 numbers, which
        // could give an empty array even after the totals failed to read. Null then means failure
        // in each case.
        if (in) frequencies.reset(readNumbers<long>(in, nbValues));
        if (frequencies == nullptr) {
            reported = true;
            return exceptionRead(fileText(), position);
        }
        short status = storeDiscreteStatistics(field, k, frequencies.get(), outOfRange, total,
                                               discreteStatistics);
        if (status < 0) return status;
    }
    return 0;
}

// Reads the layout line into one layout object, sets the field from it, and then reads two lines
// for the whole field and for each partition. Each entry starts as a copy of that layout, so all
// of them have the same buckets.
short ZELDBasicDescrStatsResult::readContinuousBlock(std::istream& in, const char* fieldName,
                                                     long nbPartitions,
                                                     ContinuousStatisticsLists* continuousStatistics,
                                                     bool& reported) {
    auto* field = new ZELNumericField(fieldName, 0, ZEL_CONTINUOUS);
    adoptField(field, true);

    // The layout: -n and n limits, b > 0 with the lowest and highest limit,
    // or 0 with the bucket width; then the width unit when not 0.
    long first = 0;
    long nbBuckets = 0;
    double lowest = 0, highest = 0, width = 0;
    std::unique_ptr<ZELArray<double>> limits;
    long unit = 0;
    bool ok = zelReadResultInteger(in, first);
    if (ok && first < 0) {
        // The smallest long has no positive counterpart, so it is kept away from the negation
        // below.
        ok = first > -std::numeric_limits<long>::max();
        if (ok) limits.reset(readNumbers<double>(in, -first));
        ok = limits != nullptr;
        // n limits enclose n - 1 buckets: a first number of -4 means 4 limits and 3 buckets.
        if (ok) nbBuckets = -first - 1;
    } else if (ok && first > 0) {
        nbBuckets = first;
        ok = zelResultCountFits(in, nbBuckets, kLineBytes) && zelReadResultReal(in, lowest) &&
             zelReadResultReal(in, highest);
    } else if (ok) {
        ok = zelReadResultReal(in, width);
    }
    // The writers write finite limits and widths only.
    ok = ok && std::isfinite(lowest) && std::isfinite(highest) && std::isfinite(width);
    for (long i = 0; ok && limits != nullptr && i < limits->size(); ++i) {
        ok = std::isfinite(limits->get(i));
    }
    std::string rest;
    // The rest of the line is taken as a whole and parsed apart from the stream. Reading a number
    // directly would run over the line end when no unit is there, and would take the minimum of
    // the first statistics line as the unit.
    if (ok) ok = zelReadResultLine(in, rest, true);
    if (ok && !rest.empty()) {
        std::istringstream unitText(rest);
        ok = zelReadResultInteger(unitText, unit) && unit >= ZEL_ABSOLUTE && unit <= ZEL_NICE_RANGE;
    }
    if (!ok) {
        // A number may be read well and still be refused, for example an infinite limit or a unit
        // out of range. The stream is good then, so it is failed here to make loadResults return
        // -2.
        in.setstate(std::ios::failbit);
        reported = true;
        return exceptionRead(fileText(), kContinuousLayout);
    }
    const ZEL_WidthUnit widthUnit = static_cast<ZEL_WidthUnit>(unit);
    std::unique_ptr<ZELContinuousStatistics> layout(
        limits != nullptr ? new ZELContinuousStatistics(limits.get(), widthUnit)
                          : new ZELContinuousStatistics(nbBuckets, width, lowest, highest, widthUnit));
    // The statistics lines hold the buckets of the layout as made.
    nbBuckets = layout->numberOfBuckets;
    field->widthUnit = widthUnit;
    field->numberOfBuckets = layout->numberOfBuckets;
    field->bucketWidth = layout->bucketWidth;
    field->lowestLimit = layout->lowestLimit;
    field->highestLimit = layout->highestLimit;
    // The array passes to the field here and is no longer freed by this method. The release must
    // come after the layout was built from the same array.
    if (limits != nullptr) field->bucketLimits = limits.release();

    for (long k = 0; k <= nbPartitions; ++k) {
        double minimum = 0, maximum = 0, sum = 0, squares = 0;
        long total = 0, first = 0, nbValid = 0;
        std::unique_ptr<ZELArray<long>> frequencies;
        std::unique_ptr<ZELArray<double>> sums[2];
        bool ok = zelReadResultReal(in, minimum) && zelReadResultReal(in, maximum) &&
                  zelReadResultReal(in, sum) && zelReadResultReal(in, squares) &&
                  zelReadResultInteger(in, total) && zelReadResultInteger(in, first);
        // A negative first count is the form without a histogram: the number of valid values
        // follows, and frequencies stays null. In the other form the number just read already is
        // bucket 0.
        if (ok && first < 0) {
            ok = zelReadResultInteger(in, nbValid);
        } else if (ok) {
            // Bucket 0 is read; buckets 1 to b + 1 follow.
            std::unique_ptr<ZELArray<long>> others(readNumbers<long>(in, nbBuckets + 1));
            ok = others != nullptr;
            if (ok) {
                frequencies.reset(new ZELArray<long>(0, nbBuckets + 2));
                frequencies->addAsLast(first);
                for (long b = 0; b < others->size(); ++b) frequencies->addAsLast(others->get(b));
            }
        }
        for (int kind = 0; kind < 2 && ok; ++kind) {
            std::string mark;
            ok = zelReadResultToken(in, mark) && (mark == "+" || mark == "-");
            if (ok && mark == "+") {
                sums[kind].reset(readNumbers<double>(in, nbBuckets + 2));
                ok = sums[kind] != nullptr;
            }
        }
        if (!ok) {
            in.setstate(std::ios::failbit);
            reported = true;
            return exceptionRead(fileText(), kContinuousSummary);
        }
        auto* statistics = new ZELContinuousStatistics(*layout);
        // The number of valid values is passed on only when there is no histogram; with one, 0 is
        // passed next to the frequencies. The arrays stay owned here and are freed at the end of
        // each round.
        short status = statistics->set(fieldName, total, frequencies != nullptr ? 0 : nbValid,
                                       minimum, maximum, sum, squares, frequencies.get(),
                                       sums[0].get(), sums[1].get());
        if (status < 0) {
            delete statistics;
            return status;
        }
        // The field gets its statistics by reference and the object is deleted afterwards, while a
        // partition's object is kept in the list and must not be deleted here.
        if (k == 0) {
            field->setStatistics(*statistics);
            delete statistics;
        } else {
            partitionList(continuousStatistics, k - 1)->addAsLast(statistics);
        }
    }
    return 0;
}

// Reads the version-1 layouts, which share the head and the field heads with version 2 but have
// their own blocks and end behind the last field. The block reader returns 0 for a cut input and
// leaves message 2038 to this method, while a status other than 0 ends the loop and gets no second
// message.
short ZELDBasicDescrStatsResult::loadResultsV1(std::istream& in, long version, double& realValue,
                                               ZELArray<char*>*& partitionNames,
                                               ContinuousStatisticsLists*& continuousStatistics,
                                               DiscreteStatisticsLists*& discreteStatistics,
                                               long& fieldCount) {
    // The fields read earlier stay owned; the mining settings stay.
    ZELArray<ZELField*>* keptFields = ownedFields;
    char* keptSettings = miningSettings;
    // Both members are cleared before resetResults, so that it finds neither the old fields nor
    // the settings. They are put back afterwards, and the list it may have made meanwhile is
    // deleted without touching fields.
    ownedFields = nullptr;
    miningSettings = nullptr;
    resetResults();
    delete ownedFields;
    ownedFields = keptFields != nullptr ? keptFields : new ZELArray<ZELField*>(nullptr, 2);
    miningSettings = keptSettings;

    ZELArray<long>* frequencies = nullptr;
    short status = readHeadSections(in, true, realValue, partitionNames, continuousStatistics,
                                    discreteStatistics, frequencies, fieldCount);
    if (frequencies != nullptr) {
        std::string fieldName;
        long type = -1;
        for (long f = 0; f < fieldCount && status == 0 && readFieldHead(in, fieldName, type); ++f) {
            status = readFieldBlockV1(in, version, fieldName.c_str(), type, frequencies,
                                      continuousStatistics, discreteStatistics);
        }
    }
    delete frequencies;
    if (in.fail()) {
        if (status == 0) ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, fileText());
        return -2;
    }
    return status < 0 ? status : 0;
}

// Reads one field of a version-1 file. The frequencies of the head give the number of partitions,
// which is their size less 1 for the total in front, and also stand in as totals where the lines
// carry none of their own.
short ZELDBasicDescrStatsResult::readFieldBlockV1(std::istream& in, long version,
                                                  const char* fieldName, long type,
                                                  const ZELArray<long>* frequencies,
                                                  ContinuousStatisticsLists* continuousStatistics,
                                                  DiscreteStatisticsLists* discreteStatistics) {
    const long nbPartitions = frequencies->size() - 1;
    // From version argument 1 on, each statistics line holds its own total. Below that, the total
    // of entry k comes from entry k of the head's frequencies.
    const bool withTotals = version >= 1;

    if (type == ZEL_CONTINUOUS) {
        auto* field = new ZELNumericField(fieldName, 0, ZEL_CONTINUOUS);
        adoptField(field, true);
        long nbBuckets = 0;
        double lowest = 0, highest = 0;
        if (!readCount(in, nbBuckets, kTokenBytes) || !zelReadResultReal(in, lowest) ||
            !zelReadResultReal(in, highest)) {
            return 0;
        }
        if (!std::isfinite(lowest) || !std::isfinite(highest)) {
            in.setstate(std::ios::failbit);   // the writers write finite limits only
            return 0;
        }
        for (long k = 0; k <= nbPartitions; ++k) {
            double minimum = 0, maximum = 0, sum = 0, squares = 0;
            long total = frequencies->get(k);
            if (!zelReadResultReal(in, minimum) || !zelReadResultReal(in, maximum) ||
                !zelReadResultReal(in, sum) || !zelReadResultReal(in, squares) ||
                (withTotals && !zelReadResultInteger(in, total))) {
                return 0;
            }
            // This layout stores the inner buckets only. The outer ones are added as 0, so that
            // the counts have the b + 2 entries used elsewhere: 4, 5 and 6 become 0, 4, 5, 6, 0.
            std::unique_ptr<ZELArray<long>> inner(readNumbers<long>(in, nbBuckets));
            if (inner == nullptr) return 0;
            ZELArray<long> counts(0, nbBuckets + 2);
            counts.addAsLast(0);
            for (long b = 0; b < nbBuckets; ++b) counts.addAsLast(inner->get(b));
            counts.addAtPosition(nbBuckets + 1, 0);
            short status = 0;
            if (k == 0) {
                status = field->setStatistics(minimum, maximum, sum, nullptr, squares, nullptr,
                                              lowest, highest, nullptr, &counts, total, 0, 1);
                field->lowestLimit = lowest;
                field->highestLimit = highest;
            } else {
                auto* statistics = new ZELContinuousStatistics(
                    status, minimum, maximum, sum, nullptr, squares, nullptr, lowest, highest,
                    nullptr, &counts, total, fieldName, 0, 1);
                // A refused object is deleted at once, and the status returned below ends the
                // reading. Only accepted ones reach the partition's list.
                if (status < 0) {
                    delete statistics;
                } else {
                    partitionList(continuousStatistics, k - 1)->addAsLast(statistics);
                }
            }
            if (status < 0) return status;
        }
        return 0;
    }

    if (!isDiscreteType(type)) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2003,
                                                ZELString::fromInt(type).c_str());
    }
    ZELField* field = newDiscreteField(fieldName, type);
    adoptField(field, false);
    long nbValues = 0;
    if (!readValues(in, field, nbValues) || !readDescriptions(in, field)) return 0;
    for (long k = 0; k <= nbPartitions; ++k) {
        long total = frequencies->get(k);
        if (withTotals && !zelReadResultInteger(in, total)) return 0;
        std::unique_ptr<ZELArray<long>> counts(readNumbers<long>(in, nbValues));
        if (counts == nullptr) return 0;
        // The version-1 lines have no out-of-range frequency, so 0 is stored for it.
        short status = storeDiscreteStatistics(field, k, counts.get(), 0, total, discreteStatistics);
        if (status < 0) return status;
    }
    return 0;
}

// Frees the names, the statistics, the inner lists and the outer lists, in that order. Null is
// accepted at the list levels, since a head that broke off leaves some of them unset. The pointers
// are cleared, so a second call does nothing.
void ZELDBasicDescrStatsResult::cleanup(long, ZELArray<char*>*& partitionNames,
                                        ContinuousStatisticsLists*& continuousStatistics,
                                        DiscreteStatisticsLists*& discreteStatistics) {
    deleteTexts(partitionNames);
    partitionNames = nullptr;
    for (long p = 0; continuousStatistics != nullptr && p < continuousStatistics->size(); ++p) {
        ZELArray<ZELContinuousStatistics*>* list = continuousStatistics->get(p);
        for (long i = 0; list != nullptr && i < list->size(); ++i) delete list->get(i);
        delete list;
    }
    delete continuousStatistics;
    continuousStatistics = nullptr;
    for (long p = 0; discreteStatistics != nullptr && p < discreteStatistics->size(); ++p) {
        ZELArray<ZELDiscreteStatistics*>* list = discreteStatistics->get(p);
        for (long i = 0; list != nullptr && i < list->size(); ++i) delete list->get(i);
        delete list;
    }
    delete discreteStatistics;
    discreteStatistics = nullptr;
}

// A null text is read as an empty one, which fails in the head and gives the same message and
// status as a cut file. The real value of the head is read and dropped. The names and statistics
// gathered in lists are turned into partitions by the last call, which also receives the status of
// the reading.
short ZELDBasicDescrStatsResult::loadFromBuffer(const char* text) {
    ZELBuffer::clearAuxBuffer();
    std::istringstream in(text != nullptr ? text : "", std::ios::in | std::ios::binary);
    double realValue = 0;
    SectionLists lists;
    short status = loadResults(in, 2, realValue, lists);
    return lists.makePartitions<ZELDBasicPartition>(this, status);
}
