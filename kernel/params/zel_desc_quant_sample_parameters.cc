/*
 * Reads the "desc-quant-sample" parameters from a stream into static members and can print them
 * back as text. readParameterFile hands readSections and reinitStaticVars to runReader;
 * readSections takes the entries in a fixed order, so the order of its calls is the file format.
 * Text and list holders are emptied with reinit before their new values are read. The list given
 * to setStatisticsFields shares its texts with pcvStatsFields and pcvBivarStatField, which ties
 * their lifetimes together. The last step builds pcvResult from the settings name and the result
 * file just read.
 */
#include "kernel/params/zel_desc_quant_sample_parameters.h"

#include <istream>
#include <memory>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_descr_stats_quant_result.h"

ZELArray<char*>* ZELDescQuantSampleParameters::pcvStatsFields = nullptr;
char* ZELDescQuantSampleParameters::pcvBivarStatField = nullptr;
int ZELDescQuantSampleParameters::cvComputeFTest = 0;
ZELArray<char*>* ZELDescQuantSampleParameters::pcvQuantileFields = nullptr;
ZELArray<double>* ZELDescQuantSampleParameters::pcvQuantileLimits = nullptr;
long ZELDescQuantSampleParameters::cvNbExtremeValues = 0;
ZELArray<char*>* ZELDescQuantSampleParameters::pcvOutputFields = nullptr;
ZELArray<char*>* ZELDescQuantSampleParameters::pcvSampleFields = nullptr;
long ZELDescQuantSampleParameters::cvSampleSize = 0;
ZEL_SampleType ZELDescQuantSampleParameters::cvSampleType = ZEL_NO_SAMPLING;
int ZELDescQuantSampleParameters::cvComplementOfSample = 0;
char* ZELDescQuantSampleParameters::pcvResultFile = nullptr;
ZELDDescrStatsQuantResult* ZELDescQuantSampleParameters::pcvResult = nullptr;

namespace {

// Entry i here pairs with entry i of kSampleTypeValues: "random-percent-rep" at index 5 goes with
// 5. A new word needs a value in the same position, because the count is taken from the values
// array alone.
const char* const kSampleTypeWords[] = {
    "no-sampling",           "first-records",         "last-records",
    "first-last-records",    "every-nth-record",      "random-percent-rep",
    "random-percent-nonrep", "random-nth-rep",        "random-nth-nonrep",
    "random-fixed-size-rep", "random-fixed-size-nonrep", "browse-sample",
    "explore-sample",
};
const long kSampleTypeValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr long kSampleTypeCount = sizeof kSampleTypeValues / sizeof kSampleTypeValues[0];

// Copies of the names of every field of the input, in its field order; an
// empty list without an input.
ZELArray<char*>* allFieldNames(const ZELDataSourceInput* source) {
    ZELArray<char*>* names = new ZELArray<char*>(nullptr, 2);
    if (source == nullptr) return names;
    std::unique_ptr<ZELArray<ZELField*>> fields(source->getFields());
    for (long i = 0; fields && i < fields->size(); ++i) {
        const ZELField* field = fields->get(i);
        // A null field or one without a name still adds an empty text, so position i in the result
        // matches field i of the input.
        names->addAsLast(zelNewStr(field && field->name ? field->name : ""));
    }
    return names;
}

}  // namespace

short ZELDescQuantSampleParameters::readParameterFile(long argc, char** argv, const char*) {
    return runReader(argc, argv, &readSections, &reinitStaticVars);
}

short ZELDescQuantSampleParameters::readSections(std::istream& in) {
    short status = ZELMiningParameters::readParameterFile(in, "desc-quant-sample", 0);
    if (status < 0) return status;

    setStatisticsFields(nullptr);   // it shares the texts freed here
    reinit(pcvStatsFields);
    pcvStatsFields = readArrayOfStrings("statistics-fields", in);
    // The run's statistics fields share the texts of this holder; they are
    // published whole.
    std::unique_ptr<ZELArray<char*>> statistics(zelCopyArray(pcvStatsFields));
    reinit(pcvBivarStatField);
    pcvBivarStatField = readOptionalString("bivar-stat-field", in, 1);
    // From here the run's list also borrows the text of pcvBivarStatField, so that holder, too,
    // may be freed only after setStatisticsFields(nullptr).
    if (pcvBivarStatField) statistics->addAsLast(pcvBivarStatField);
    // A bivariate field already named under statistics-fields would otherwise stand twice: reading
    // A, B and then B gives A, B, B before this call.
    removeDublicateStrings(statistics.get());
    setStatisticsFields(statistics.release());
    cvComputeFTest = readOptionalBoolean("compute-ftest", in, 0);

    reinit(pcvQuantileFields);
    pcvQuantileFields = readArrayOfStrings("quantile-fields", in);
    reinit(pcvQuantileLimits);
    pcvQuantileLimits = readArrayOfReals("quantiles", in);
    cvNbExtremeValues = readInteger("nb-extreme-values", in);

    reinit(pcvOutputFields);
    pcvOutputFields = readArrayOfStrings("output-fields", in);
    // The output-fields list is read in either case, since it precedes this optional word. With
    // "allcolumns" it is dropped for the names of all input fields; without it,
    // completeOutputFields works on the list as read.
    if (ZELBuffer::checkOptionalToken(in, "allcolumns")) {
        reinit(pcvOutputFields);
        pcvOutputFields = allFieldNames(pcvDataSourceInput.load());
    } else {
        completeOutputFields(pcvOutputFields);
    }

    reinit(pcvSampleFields);
    pcvSampleFields = readArrayOfStrings("sample-fields", in);
    cvSampleSize = readInteger("sample-size", in);
    cvSampleType = static_cast<ZEL_SampleType>(
        readEnumeration("sample-type", in, kSampleTypeCount, kSampleTypeWords, kSampleTypeValues));
    cvComplementOfSample = readOptionalBoolean("sample-complement", in, 0);

    reinit(pcvResultFile);
    pcvResultFile = readString("result-file", in, 1);

    delete pcvResult;
    short resultStatus = 0;
    pcvResult = new ZELDDescrStatsQuantResult(resultStatus, pcvSettingsName, pcvResultFile);
    pcvResult->resultType = cvResultType;
    // A failed result leaves by exception, while a failure of the first read above returns its
    // status. pcvResult is already set here, so reinitStaticVars can still delete it.
    if (resultStatus < 0) throw ParamError();
    return resultStatus;
}

// Returns the statics to the values of their definitions. A parameter added to readSections needs
// its reset here as well, or it would carry over into the next run.
void ZELDescQuantSampleParameters::reinitStaticVars() {
    ZELMiningParameters::reinitStaticVars();
    reinit(pcvStatsFields);
    reinit(pcvBivarStatField);
    cvComputeFTest = 0;
    reinit(pcvQuantileFields);
    reinit(pcvQuantileLimits);
    cvNbExtremeValues = 0;
    reinit(pcvOutputFields);
    reinit(pcvSampleFields);
    cvSampleSize = 0;
    cvSampleType = ZEL_NO_SAMPLING;
    cvComplementOfSample = 0;
    reinit(pcvResultFile);
    delete pcvResult;
    pcvResult = nullptr;
}

// Covers this class's own parameters, without pcvResult. Flags and the sample type go out as long,
// so first-records is shown as 1.
std::string ZELDescQuantSampleParameters::sectionText() {
    std::string text;
    showParam(text, "Stats fields:        ", pcvStatsFields);
    showLine(text, "Bivar stat field:      ", pcvBivarStatField);
    showLine(text, "Compute FTest:         ", static_cast<long>(cvComputeFTest));
    showParam(text, "Quantile fields: ", pcvQuantileFields);
    showParam(text, "QuantileLimits: ", pcvQuantileLimits);
    showLine(text, "Nb extreme values:     ", cvNbExtremeValues);
    showParam(text, "Output fields: ", pcvOutputFields);
    showParam(text, "Sample fields: ", pcvSampleFields);
    showLine(text, "Sample size:            ", cvSampleSize);
    showLine(text, "Sample type:            ", static_cast<long>(cvSampleType));
    showLine(text, "Complement of sample:   ", static_cast<long>(cvComplementOfSample));
    showLine(text, "result file:            ", pcvResultFile);
    return text;
}

void ZELDescQuantSampleParameters::show() {
    ZELMiningParameters::show();
    zelDiagnostic(sectionText());
}
