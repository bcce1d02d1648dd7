// kernel/params/zel_desc_quant_sample_parameters.h
// Parameters of a descriptive-statistics, quantile and sampling run (section
// "desc-quant-sample" of a parameter file), after the common part:
//
//   statistics-fields <string list>      also become the run's statistics
//   [bivar-stat-field <line>]            fields (ZELMiningParameters), the
//                                        bivariate field appended, no repeats
//   [compute-ftest <boolean>]
//   quantile-fields <string list>
//   quantiles <list of reals>
//   nb-extreme-values <integer>
//   output-fields <string list> [allcolumns]
//                                        allcolumns: every field name of the
//                                        data source instead (none without one)
//   sample-fields <string list>
//   sample-size <integer>
//   sample-type <one of the ZEL_SampleType words>
//   [sample-complement <boolean>]
//   result-file <line>
//
// The reader then creates the (empty) result object of the run. The
// statistics library copies these statics when it starts a run.
//
// Ownership: the holder owns every static below (lists with their texts, the
// result object) until the next reset. Threads: single-threaded by contract,
// like every parameter holder: a read, a reset and any use of the statics
// must not overlap.
#ifndef ZEL_DESC_QUANT_SAMPLE_PARAMETERS_H
#define ZEL_DESC_QUANT_SAMPLE_PARAMETERS_H

#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_mining_parameters.h"

class ZELDDescrStatsQuantResult;

// Sampling methods, in the order of their words in the parameter file.
enum ZEL_SampleType {
    ZEL_NO_SAMPLING = 0,              // "no-sampling"
    ZEL_FIRST_RECORDS = 1,            // "first-records"
    ZEL_LAST_RECORDS = 2,             // "last-records"
    ZEL_FIRST_LAST_RECORDS = 3,       // "first-last-records"
    ZEL_EVERY_NTH_RECORD = 4,         // "every-nth-record"
    ZEL_RANDOM_PERCENT_REP = 5,       // "random-percent-rep"
    ZEL_RANDOM_PERCENT_NONREP = 6,    // "random-percent-nonrep"
    ZEL_RANDOM_NTH_REP = 7,           // "random-nth-rep"
    ZEL_RANDOM_NTH_NONREP = 8,        // "random-nth-nonrep"
    ZEL_RANDOM_FIXED_SIZE_REP = 9,    // "random-fixed-size-rep"
    ZEL_RANDOM_FIXED_SIZE_NONREP = 10,   // "random-fixed-size-nonrep"
    ZEL_BROWSE_SAMPLE = 11,           // "browse-sample"
    ZEL_EXPLORE_SAMPLE = 12,          // "explore-sample"
};

class ZEL_EXPORT ZELDescQuantSampleParameters : public ZELMiningParameters {
public:
    // Reads the file named by argv[1]. -2 when it cannot be opened; the
    // common part's negative status; -2 after a missing keyword (2001), a
    // sample-type word outside the list (2002), a failed line or a failed
    // result object, with every static reset. On success the construction
    // status of the result object. The stream is closed on every path. The
    // third argument is not used.
    static short readParameterFile(long argc, char** argv, const char* unused = nullptr);

    // The common show, then this section's lines ("Stats fields:        " ...
    // "result file:            "), as one more text
    // through zelDiagnostic.
    static void show();

    static const ZELArray<char*>* getStatsFields() { return pcvStatsFields; }
    static const char* getBivarStatField() { return pcvBivarStatField; }
    static int getComputeFTest() { return cvComputeFTest; }
    static const ZELArray<char*>* getQuantileFields() { return pcvQuantileFields; }
    static const ZELArray<double>* getQuantileLimits() { return pcvQuantileLimits; }
    static long getNbExtremeValues() { return cvNbExtremeValues; }
    static const ZELArray<char*>* getOutputFields() { return pcvOutputFields; }
    static const ZELArray<char*>* getSampleFields() { return pcvSampleFields; }
    static long getSampleSize() { return cvSampleSize; }
    static ZEL_SampleType getSampleType() { return cvSampleType; }
    static int getComplementOfSample() { return cvComplementOfSample; }
    static const char* getResultFile() { return pcvResultFile; }
    static ZELDDescrStatsQuantResult* getResult() { return pcvResult; }

protected:
    // The common reset, then every static of this holder back to 0 or null.
    static void reinitStaticVars();
    // The common part and this section from the stream; throws ParamError.
    static short readSections(std::istream& in);
    static std::string sectionText();

    static ZELArray<char*>* pcvStatsFields;
    static char* pcvBivarStatField;
    static int cvComputeFTest;
    static ZELArray<char*>* pcvQuantileFields;
    static ZELArray<double>* pcvQuantileLimits;
    static long cvNbExtremeValues;
    static ZELArray<char*>* pcvOutputFields;
    static ZELArray<char*>* pcvSampleFields;
    static long cvSampleSize;
    static ZEL_SampleType cvSampleType;
    static int cvComplementOfSample;
    static char* pcvResultFile;
    static ZELDDescrStatsQuantResult* pcvResult;
};

#endif
