// kernel/params/zel_time_series_parameters.h
// Parameters of a time-series run (section "time-series" of a parameter
// file), after the common part:
//
//   sequence-id-field <line>   a categorical field of the data source (2032)
//   time-field <line>          a discrete numeric field of it (2033)
//   value-field <line>         a continuous field of it (2011)
//   time-format <word>
//   epsilon <real>  gap <integer>  window-size <real>  matching-fraction <real>
//   result-file <line>
//   <line>                     replaces the common option text, even when
//                              empty ("" then, not null)
//
// Ownership: the holder owns its texts until the next reset. Threads:
// single-threaded by contract, like every parameter holder: a read, a reset
// and any use of the statics must not overlap.
#ifndef ZEL_TIME_SERIES_PARAMETERS_H
#define ZEL_TIME_SERIES_PARAMETERS_H

#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_mining_parameters.h"

class ZEL_EXPORT ZELTimeSeriesParameters : public ZELMiningParameters {
public:
    // Opens argv[1] (-2 when it cannot be opened), reads it with the stream
    // form and nested flag 0, and closes it on every path.
    static short readParameterFile(long argc, char** argv);
    // Reads a "time-series" file from the stream; nested is handed to the
    // common part. 0 on success; the common part's negative status as it
    // comes; the status of 2032, 2033 or 2011 (arguments: the data source's
    // name, "" without a data source, and the field name) when a field is not
    // of its kind; -2 after a missing keyword (2001) or a failed line. Every
    // failure after the common part resets this holder and the common one.
    static short readParameterFile(std::istream& in, int nested);

    // Take over text (new[]) and free the previous one, unless it is the
    // same pointer. Null clears the static.
    static void setSequenceIdField(char* text);
    static void setTimeField(char* text);
    static void setValueField(char* text);

    // The common show, then this section's lines ("Sequence id field:     " ...
    // "Result file:           "), as one more text
    // through zelDiagnostic.
    static void show();

    static const char* getSequenceIdField() { return pcvSequenceIdField; }
    static const char* getTimeField() { return pcvTimeField; }
    static const char* getTimeFormat() { return pcvTimeFormat; }
    static const char* getValueField() { return pcvValueField; }
    static long getGap() { return cvGap; }
    static double getEpsilon() { return cvEpsilon; }
    static double getMatchingFraction() { return cvMatchingFraction; }
    static double getWindowSize() { return cvWindowSize; }
    static const char* getResultFile() { return pcvResultFile; }

protected:
    // The common reset, then every static of this holder back to 0 or null.
    static void reinitStaticVars();
    static std::string sectionText();

    static char* pcvSequenceIdField;
    static char* pcvTimeField;
    static char* pcvValueField;
    static char* pcvTimeFormat;
    static double cvEpsilon;
    static long cvGap;
    static double cvWindowSize;
    static double cvMatchingFraction;
    static char* pcvResultFile;
};

#endif
