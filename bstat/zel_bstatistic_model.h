// bstat/zel_bstatistic_model.h
// ZELBStatisticModel: the basic statistics model of the library zelstats.
// Over one record input it computes descriptive statistics of fields
// (optionally one partition per value or bucket of a split field),
// quantiles with extreme values, a data sample and a copy of selected
// output fields, and saves the outcome as a ZELDDescrStatsQuantResult.
//
// A run, as a driver makes it:
//   1. read a "desc-quant-sample" parameter file
//      (ZELDescQuantSampleParameters::readParameterFile);
//   2. initialize(): takes the parameters, decides the tasks, validates and
//      builds the field lists and the filter chain over the data source;
//   3. open pivDataInput, then doPrepass() while ivLastStatPass is 0 (or
//      doPassWithoutStats() when no statistics are wanted); the pass that
//      completes the statistics saves the result file and appends the data
//      sample to it;
//   4. close pivDataInput and release().
// The demographic clustering training sets pivDataInput, pivStatFilter,
// pivStatFldNames, ivStat and ivTotalNumRecords itself and calls doPass(1)
// and, while ivLastStatPass is 0, doPass(2).
//
// ONE RUN PER PROCESS: every member is a process-wide static without locks.
// Only one thread of a process may run the model at a time, and nothing on a
// scoring road touches it. The model never calls srand or rand: seeds from
// the clock are taken from the current time and handed to the sample
// filter, which draws from a generator of its own.
//
// Ownership: the model owns what it creates (filters, its copies of the name
// lists, field and indicator arrays, extreme-value arrays, the partition
// array and the data sample); initialize() first releases what an earlier
// initialize() created, and release() does the same at the end of a run.
// Partitions and quantile results belong to pivResult, which belongs to the
// parameter holder. Members set from outside (as the clustering training
// sets pivDataInput, pivStatFilter and pivStatFldNames) are never freed by
// the model, and the parameter holder's lists are never changed.
//
// Statuses: 0, 1 warning, negative error; messages of component 2.
#ifndef ZEL_BSTATISTIC_MODEL_H
#define ZEL_BSTATISTIC_MODEL_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_desc_quant_sample_parameters.h"

class ZELDataInput;
class ZELDataSourceInput;
class ZELOutputCursor;
class ZELInStatisticsFilter;
class ZELInSampleFilter;
class ZELInSortFilter;
class ZELDDescrStatsQuantResult;
class ZELDDataSample;
class ZELDPartition;
class ZELField;
class ZELNumericField;

class ZEL_EXPORT ZELBStatisticModel {
public:
    ZELBStatisticModel() = delete;

    // ---- set-up --------------------------------------------------------------
    // Reads the parameter holders, decides the four tasks, validates them
    // (7603, 7605 to 7608, 7613, 7611, 7610; warning 7604 for "-explore"
    // without sample fields), builds the field lists and the filter chain
    // (an explore sample below the statistics filter, the sort filter for
    // quantiles, any other sample on top) and the extreme-value arrays.
    static short initialize();
    // The discrete and continuous statistics fields of pivDataInput named in
    // pivStatFldNames, and the split field.
    static void retrieveFields();
    // Hands pivResult the statistics fields; the split field's indicator is
    // -3 (group).
    static short initializeResult();
    // Frees what initialize() and the passes created (nothing set from
    // outside, nothing of the parameter holders) and sets the members they
    // held back to null. Call it at the end of a run.
    static void release();

    // ---- passes ------------------------------------------------------------------
    // One full pass: partitions, sample, output fields and extreme values;
    // the pass that completes the statistics saves the result.
    static short doPrepass();
    // One pass that only drives the statistics filter; the number is not used.
    static short doPass(long passNumber);
    // One pass writing output fields and sample records only.
    static short doPassWithoutStats();
    // Updates the extreme values of the quantile fields from the current record.
    static void keepExtremeValues();
    // Builds the partition and quantile results and saves pivResult.
    static short printResult();
    // The input's end state as a status: 7614 no record in the pass, 7600
    // error state, 7601 closed.
    static short checkState();
    static void handleProgressIndication();
    // Writes the current record through the output cursor: 0, or -2.
    static short writeOutputFields();

    // ---- state -------------------------------------------------------------------
    static ZELDataSourceInput* pivDataSourceInput;   // the record source (parameter)
    static ZELDataInput* pivDataInput;               // top of the filter chain
    static ZELOutputCursor* pivOutputCursor;         // parameter
    static ZELInStatisticsFilter* pivStatFilter;
    static ZELInSampleFilter* pivSampleFilter;
    static ZELInSortFilter* pivSortFilter;
    static const char* pivMiningSettings;            // parameter texts, not owned
    static const char* pivSettingsName;
    static const char* pivResultFileName;
    static const char* pivOptions;
    static ZELDDescrStatsQuantResult* pivResult;     // parameter
    static ZELDDataSample* pivSampleResult;
    static ZELArray<char*>* pivOutputFldNames;
    static ZELArray<char*>* pivStatFldNames;
    static ZELArray<char*>* pivSampleFldNames;
    static ZELArray<char*>* pivQuantFldNames;
    static const char* pivSplitFldName;              // parameter text, not owned
    static ZELArray<ZELField*>* pivDiscFields;
    static ZELArray<ZELNumericField*>* pivContFields;
    static ZELArray<ZELField*>* pivOutputFields;
    static ZELArray<ZELField*>* pivSampleFields;
    static ZELArray<ZELNumericField*>* pivQuantFields;
    static ZELField* pivSplitField;
    static ZELArray<long>* pivContInd;
    static ZELArray<long>* pivDiscInd;
    static ZELArray<ZELDPartition*>* pivSegments;
    static const ZELArray<double>* pivQuantLimits;   // parameter, in percent
    static ZELArray<ZELArray<double>*>* pivHighValues;
    static ZELArray<ZELArray<double>*>* pivLowValues;
    static ZELArray<int>* pivValidValues;
    static int ivStat;
    static int ivSampl;
    static int ivQuant;
    static int ivOutput;
    static ZEL_SampleType ivSampleType;              // 1 at load
    static long ivSampleSize;
    static long ivSeed;                              // never set by the model
    static int ivNumExtrValues;
    static int ivLastStatPass;
    static long ivRecNumber;
    static long ivTotalNumRecords;                   // set by the caller
    static double ivProgress;
};

#endif
