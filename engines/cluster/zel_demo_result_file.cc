// engines/cluster/zel_demo_result_file.cc
// Old demographic clustering result files: loading one into the kernel, the
// value-similarity part that files of version 6.2 may carry behind the
// clustering section, and the set-up that the import runs before the model
// is written as PMML.
//
// The value-similarity part comes from the user's file and is read as
// untrusted text (numbers in the C convention, lines ending in LF or CR LF):
//   the section count n, then the rest of its line; where the count is
//     missing or no number, or n is not above 0, the file has no part;
//   per section: the field name on a line of its own (blanks trimmed, empty
//     lines before it skipped), the size m, then for each row i < m the
//     i + 1 numbers of columns 0..i and the rest of the line.
// Once the count is read, every section must read whole: a name line missing
// at the end of the file, a size that is no number or below 0, or a number
// that cannot be read ends the load with 2038 (the file and the byte
// position). A section of a field that is no active discrete field is read
// and dropped, and so are the elements beyond the field's number of values;
// the reading never allocates by m.
#include <climits>
#include <fstream>
#include <memory>
#include <string>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_lookups.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_result_text.h"

namespace {

using zeldemo::sizeOf;

// 2038 for the file at the stream's position.
short partUnreadable(std::istream& in, const char* file) {
    in.clear();
    const std::streamoff position = in.tellg();
    const std::string argument = std::string(file != nullptr ? file : "") + "  (" +
                                 ZELString::fromInt(static_cast<long>(position)).c_str() + ")";
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, argument.c_str());
}

// The next line that holds more than blanks, trimmed; false at the end.
bool readNameLine(std::istream& in, std::string& name) {
    std::string line;
    while (zelReadLine(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const size_t last = line.find_last_not_of(" \t");
        name = line.substr(first, last - first + 1);
        return true;
    }
    return false;
}

// The line of the first embedded data sample, or LONG_MAX without one.
long firstDataSampleLine(const ZELDClusteringResult& result) {
    if (result.dataSampleOffsets == nullptr || result.dataSampleOffsets->size() == 0) return LONG_MAX;
    long line = 0;
    if (__builtin_add_overflow(result.dataSampleOffsets->get(0), result.dataSampleOffsetBase, &line)) {
        return LONG_MAX;
    }
    return line;
}

template <class F>
void storeAt(ZELArray<ZELDSymmMatrix<double>*>*& list, const ZELArray<F*>* fields, long position,
             ZELDSymmMatrix<double>* matrix) {
    if (list == nullptr) list = new ZELArray<ZELDSymmMatrix<double>*>(nullptr, sizeOf(fields) > 2 ? sizeOf(fields) : 2);
    // At the field's own position, whatever the order of the sections.
    delete list->replaceAtPosition(position, matrix);
}

}  // namespace

short ZELDemoClusteringKernel::loadResultFile(const char* path, ZELDClusteringResult*& loaded, int withImportSetUp) {
    loaded = nullptr;
    delete[] inputResultFile;
    inputResultFile = zelNewStr(path != nullptr ? path : "");
    modelText = nullptr;
    modelTextLength = 0;
    short status = readResult(loaded);
    if (status < 0) return status;
    status = zelWorseStatus(status, setUp(loaded));
    if (withImportSetUp && status >= 0) status = zelWorseStatus(status, importSetUp(loaded));
    return status;
}

short ZELDemoClusteringKernel::importSetUp(ZELDClusteringResult* loaded) {
    miningSettings = nullptr;
    passNumber = static_cast<long>(loaded->nbOfPasses) + 1;
    accuracy = loaded->accuracy;
    computeClusterSimilarities();
    computeGlobalQuality(sumClusterQualityA, sumClusterQualityB, globalCondorcetValue);
    // The population's per-field Condorcet values become the model's.
    double similarity = 0.0;
    double comparison = 0.0;
    if (populationCluster != nullptr) populationCluster->quality1(similarity, comparison);
    resultType = loaded->resultType;
    resultName = loaded->name;
    return 0;
}

short ZELDemoClusteringKernel::readValueSimilarities(std::istream& in, const ZELDClusteringResult& loaded) {
    if (!in.good()) return 0;
    if (ZELUFile::tellgLine(in) >= firstDataSampleLine(loaded)) return 0;
    long sections = 0;
    if (!zelReadResultInteger(in, sections) || sections <= 0) return 0;
    zelSkipResultLine(in, LONG_MAX);
    for (long k = 0; k < sections; ++k) {
        std::string name;
        if (!readNameLine(in, name)) return partUnreadable(in, inputResultFile);
        long m = 0;
        if (!zelReadResultInteger(in, m) || m < 0) return partUnreadable(in, inputResultFile);
        zelSkipResultLine(in, LONG_MAX);
        const long a = zelDemoFieldPosition(categoricalFields, name.c_str());
        const long b = a < 0 ? zelDemoFieldPosition(discreteNumericFields, name.c_str()) : -1;
        std::unique_ptr<ZELDSymmMatrix<double>> matrix;
        const ZELField* field = a >= 0 ? categoricalFields->get(a) : b >= 0 ? discreteNumericFields->get(b) : nullptr;
        if (field != nullptr) matrix = std::make_unique<ZELDSymmMatrix<double>>(field);
        for (long i = 0; i < m; ++i) {
            for (long j = 0; j <= i; ++j) {
                double value = 0.0;
                if (!zelReadResultReal(in, value)) return partUnreadable(in, inputResultFile);
                if (matrix != nullptr) matrix->setElement(i, j, value);   // nothing outside the field
            }
            zelSkipResultLine(in, LONG_MAX);
        }
        if (a >= 0) storeAt(importedCategoricalMatrices, categoricalFields, a, matrix.release());
        if (b >= 0) storeAt(importedDiscreteNumericMatrices, discreteNumericFields, b, matrix.release());
    }
    return 0;
}
