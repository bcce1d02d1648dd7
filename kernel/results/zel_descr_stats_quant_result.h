// kernel/results/zel_descr_stats_quant_result.h
// The result of the basic statistics run: descriptive statistics of a set of
// fields per partition of the records (ZELDPartition), quantiles and extreme
// values of chosen numeric fields (ZELDQuantileResult), and optionally the
// field used for bivariate statistics. It exists only as an old text result
// file, written with "\r\n" line ends (LF read as well):
//
//   common header of old result files (result type 20 or 29)
//   "ZEL-DESCR-STATS-QUANT-RESULTS 2.0"
//   the statistics sections (see ZELDBasicDescrStatsResult, version 2.0: no
//     outlier treatment line), reals with 16 significant digits
//   bivariate line: "0", or "1 <field name>"
//   the number m of quantile blocks, then m blocks of five lines: the field
//     name; the quantile limits, quantile values, lowest values and highest
//     values, each "-1" when absent, else "<count> <default> <elements...>"
//   the result's rest text and embedded data samples
//
// Ownership: the result owns its partitions, its quantile results and the
// bivariate field name, and frees them when it is destroyed. A quantile
// result leaves its result's list when it is deleted first. A quantile result
// whose construction failed belongs to no result; the caller deletes it.
// Errors have component 0 ("Data Access API"). Used by one thread at a time.
#ifndef ZEL_DESCR_STATS_QUANT_RESULT_H
#define ZEL_DESCR_STATS_QUANT_RESULT_H

#include <istream>
#include <ostream>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_basic_descr_stats_result.h"

class ZELDDescrStatsQuantResult;

class ZEL_EXPORT ZELDQuantileResult {
public:
    // Checks the parameters (below), then copies the name and every given
    // array that has elements, and adds itself to the result. The status is
    // that of the first failing step, else 0:
    //   2150 no result, 2026 the result's statistics incomplete, 2151 no
    //   field name; limits: 2152 negative, 2153 not above the previous one
    //   (the first is compared with -1); values: 2154 not as many as limits,
    //   2155 below the previous one; with the result's continuous field of
    //   that name known (else the range checks are skipped): values 2156
    //   below its minimum, 2157 above its maximum, lowest and highest values
    //   2158 and 2159 likewise; 2160 the result has the field's quantiles
    //   already.
    ZELDQuantileResult(short& status, ZELDDescrStatsQuantResult* result, const char* fieldName,
                       const ZELArray<double>* quantileLimits,
                       const ZELArray<double>* quantileValues,
                       const ZELArray<double>* lowestValues,
                       const ZELArray<double>* highestValues);
    // Frees what it owns and leaves its result's list.
    ~ZELDQuantileResult();

    ZELDQuantileResult(const ZELDQuantileResult&) = delete;
    ZELDQuantileResult& operator=(const ZELDQuantileResult&) = delete;

    ZELDDescrStatsQuantResult* result;   // the result listing it; null when none
    char* fieldName;
    ZELArray<double>* quantileLimits;    // each null when absent
    ZELArray<double>* quantileValues;
    ZELArray<double>* lowestValues;
    ZELArray<double>* highestValues;

private:
    ZELDQuantileResult();
    // Reads one quantile block; the checks and the adding as above; -2 with
    // 2038 (the result file) for a damaged block.
    ZELDQuantileResult(short& status, ZELDDescrStatsQuantResult* result, std::istream& in);
    short save(std::ostream& out) const;
    static short checkParameters(ZELDDescrStatsQuantResult* result, const char* fieldName,
                                 const ZELArray<double>* limits, const ZELArray<double>* values,
                                 const ZELArray<double>* lows, const ZELArray<double>* highs,
                                 long& nbLimits, long& nbValues, long& nbLows, long& nbHighs);
    // Checks, copies and adds (both public and reading constructors).
    short build(const char* name, const ZELArray<double>* limits, const ZELArray<double>* values,
                const ZELArray<double>* lows, const ZELArray<double>* highs);

    friend class ZELDDescrStatsQuantResult;
};

class ZEL_EXPORT ZELDDescrStatsQuantResult : public ZELDBasicDescrStatsResult {
public:
    // An empty result with a name and a result file name (2024 without a file
    // name); no quantile results, no bivariate field.
    ZELDDescrStatsQuantResult(short& status, const char* name, const char* resultFile);
    // Reads a result file: 2024 without a file name, 2038 when it cannot be
    // opened or is damaged, 2001 for a wrong keyword or version, and the
    // errors of the partitions and quantile blocks read.
    ZELDDescrStatsQuantResult(short& status, const char* resultFile);
    ~ZELDDescrStatsQuantResult() override;

    // Writes the result file whole: a new file in its directory, renamed over
    // the old one only when everything was written. 2024 without a file name;
    // the errors of the statistics sections (2025, 2213); 2023 when the file
    // cannot be written. On any failure the old file is unchanged.
    short save();

    // The quantile result of that field (exact name), or null.
    const ZELDQuantileResult* getQuantileResult(const char* fieldName) const;
    // Names a continuous, else discrete, field of the result; 2161 when it
    // has none of that name.
    short setBivarStatsField(const char* fieldName);
    // Adds the current record to partition index; an index equal to the
    // number of partitions first creates that partition (empty statistics),
    // a larger one is 2162.
    short updateStatsWithCreate(const char* partitionName, long index);

    ZELArray<ZELDQuantileResult*>* quantileResults;   // in the order added; or null
    char* bivarStatsField;                            // or null

protected:
    ZELDDescrStatsQuantResult();

    using ZELDBasicDescrStatsResult::loadResults;
    // The file body after the common header, and its reader (which also reads
    // the common header).
    short saveResults(std::ostream& out) const;
    short loadResults(std::istream& in);

    // 0 for null; 2160 for a second result of a field; else appended.
    short addQuantileResult(ZELDQuantileResult* quantileResult);
    void removeQuantileResult(ZELDQuantileResult* quantileResult);

    friend class ZELDQuantileResult;
};

#endif
