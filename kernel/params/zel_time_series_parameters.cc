/*
 * Reads the "time-series" section of a parameter file into class-wide statics, and resets or
 * prints them again. The path form opens the stream and passes it to the stream form, which lets
 * the common reader run first and then takes the section's entries in a fixed order. Each text
 * goes into its static through zelParamTake, so the reset can free whatever was stored before a
 * failure. Errors inside the section travel as two exception types that are turned back into a
 * status at the end of the read.
 */
#include "kernel/params/zel_time_series_parameters.h"

#include <istream>
#include <memory>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_param_words.h"

char* ZELTimeSeriesParameters::pcvSequenceIdField = nullptr;
char* ZELTimeSeriesParameters::pcvTimeField = nullptr;
char* ZELTimeSeriesParameters::pcvValueField = nullptr;
char* ZELTimeSeriesParameters::pcvTimeFormat = nullptr;
double ZELTimeSeriesParameters::cvEpsilon = 0.0;
long ZELTimeSeriesParameters::cvGap = 0;
double ZELTimeSeriesParameters::cvWindowSize = 0.0;
double ZELTimeSeriesParameters::cvMatchingFraction = 0.0;
char* ZELTimeSeriesParameters::pcvResultFile = nullptr;

namespace {

// Signals a failed field check out of the typed reads with its status.
struct FieldError {
    short status;
};

}  // namespace

short ZELTimeSeriesParameters::readParameterFile(long argc, char** argv) {
    ParamStream stream(argc, argv);
    if (!stream.get()) return -2;
    return readParameterFile(*stream.get(), 0);
}

short ZELTimeSeriesParameters::readParameterFile(std::istream& in, int nested) {
    short status = ZELMiningParameters::readParameterFile(in, "time-series", nested);
    if (status < 0) return status;

    try {
        // Fetched only after the common part has been read, since the three fields below are
        // checked against this data source.
        const ZELDataSourceInput* source = pcvDataSourceInput.load();
        struct Entry {
            const char* keyword;
            char** target;
            ZELParamFieldKind kind;
        };
        const Entry fields[] = {
            {"sequence-id-field", &pcvSequenceIdField, ZEL_PARAM_CATEGORICAL},
            {"time-field", &pcvTimeField, ZEL_PARAM_DISCRETE_NUMERIC},
            {"value-field", &pcvValueField, ZEL_PARAM_CONTINUOUS},
        };
        for (const Entry& e : fields) {
            // Stored before it is checked: if the check fails, the name already belongs to the
            // static and the reset in the handler frees it.
            zelParamTake(*e.target, readString(e.keyword, in, 1));
            short check = zelParamCheckField(source, *e.target, e.kind);
            if (check < 0) throw FieldError{check};
        }

        if (!ZELBuffer::checkToken(in, "time-format", -2)) throw ParamError();
        char* word = nullptr;
        // The word still belongs to this method here, so the failure path has to delete it itself;
        // from zelParamTake on, the reset does that.
        if (ZELBuffer::readToken(in, word) < 0) {
            delete[] word;
            throw ParamError();
        }
        zelParamTake(pcvTimeFormat, word);

        cvEpsilon = readReal("epsilon", in);
        cvGap = readInteger("gap", in);
        cvWindowSize = readReal("window-size", in);
        cvMatchingFraction = readReal("matching-fraction", in);
        zelParamTake(pcvResultFile, readString("result-file", in, 1));

        // The next line is the option text of the run, even when empty.
        char* options = nullptr;
        ZELBuffer::getLine(in, options, 0, 0);
        zelParamTake(pcvOptions, options);
        return 0;
    } catch (const ParamError&) {
        reinitStaticVars();
        return -2;
    } catch (const FieldError& e) {
        // Same clean-up as for a ParamError, but the status of the field check is kept instead of
        // being flattened to -2.
        reinitStaticVars();
        return e.status;
    }
}

void ZELTimeSeriesParameters::setSequenceIdField(char* text) { zelParamTake(pcvSequenceIdField, text); }
void ZELTimeSeriesParameters::setTimeField(char* text) { zelParamTake(pcvTimeField, text); }
void ZELTimeSeriesParameters::setValueField(char* text) { zelParamTake(pcvValueField, text); }

void ZELTimeSeriesParameters::reinitStaticVars() {
    // The common statics are reset as well, so a failed section read also discards the common part
    // that had been read successfully.
    ZELMiningParameters::reinitStaticVars();
    reinit(pcvSequenceIdField);
    reinit(pcvTimeField);
    reinit(pcvValueField);
    reinit(pcvTimeFormat);
    cvEpsilon = 0.0;
    cvGap = 0;
    cvWindowSize = 0.0;
    cvMatchingFraction = 0.0;
    reinit(pcvResultFile);
}

std::string ZELTimeSeriesParameters::sectionText() {
    std::string text;
    showLine(text, "Sequence id field:     ", pcvSequenceIdField);
    showLine(text, "Time field:            ", pcvTimeField);
    showLine(text, "Value field:           ", pcvValueField);
    showLine(text, "Time format:           ", pcvTimeFormat);
    showLine(text, "Epsilon:               ", cvEpsilon);
    showLine(text, "Gap:                   ", cvGap);
    showLine(text, "Window size:           ", cvWindowSize);
    showLine(text, "Matching fraction:     ", cvMatchingFraction);
    showLine(text, "Result file:           ", pcvResultFile);
    return text;
}

void ZELTimeSeriesParameters::show() {
    ZELMiningParameters::show();
    zelDiagnostic(sectionText());
}
