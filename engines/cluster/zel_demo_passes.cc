// engines/cluster/zel_demo_passes.cc
// Pieces of a demographic training run between and around its passes:
// value mappings as similarity matrices, the first cluster, the convergence
// test, the cluster trace and the homogeneity of a cluster.
#include <cmath>
#include <cstring>
#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_value_mapping.h"
#include "kernel/results/zel_value_similarity.h"

namespace {

using zeldemo::sizeOf;

// Compares names exactly, including case, and returns the first match or -1. Unlike the lookups by
// nameOf in the loading code, it needs a non-null field and name in each entry.
long positionOf(const ZELArray<ZELField*>* fields, const char* name) {
    for (long i = 0; i < sizeOf(fields); ++i) {
        if (std::strcmp(fields->get(i)->name, name) == 0) return i;
    }
    return -1;
}

// A separate overload is needed because arrays of the two pointer types do not convert into each
// other.
long positionOf(const ZELArray<ZELNumericField*>* fields, const char* name) {
    for (long i = 0; i < sizeOf(fields); ++i) {
        if (std::strcmp(fields->get(i)->name, name) == 0) return i;
    }
    return -1;
}

// Value similarity of two values of a discrete numeric field with a cycle:
// the nearest of y, y - c and y + c is compared (as the kernel's matrices).
double cycledSimilarity(double x, double y, double cycle, double unit) {
    // With a cycle of 24, the values 23 and 1 are compared as 23 and 25, a distance of 2 instead
    // of 22. One shift reaches the nearest point as long as the two values lie within one cycle of
    // each other. The strict comparisons keep y itself on a tie.
    if (cycle > 0) {
        double nearest = y;
        if (std::fabs(x - (y - cycle)) < std::fabs(x - nearest)) nearest = y - cycle;
        if (std::fabs(x - (y + cycle)) < std::fabs(x - nearest)) nearest = y + cycle;
        y = nearest;
    }
    return zelDemoValueSimilarity(x, y, unit);
}

}  // namespace

// Turns the user's value mappings into similarity matrices. Mapping k belongs to the active field
// name k, and the name decides which list the field is in. Matrices of categorical fields are made
// anew, while those of discrete numeric fields must already exist and are overwritten pair by
// pair.
void ZELDemoClusteringKernel::applySimilarityValueMappings() {
    delete categoricalMatrixFlags;
    categoricalMatrixFlags = new ZELArray<long>(0, sizeOf(categoricalFields));
    for (long c = 0; c < sizeOf(categoricalFields); ++c) categoricalMatrixFlags->addAsLast(0);
    zeldemo::deleteEach(categoricalSimilarityMatrices);
    categoricalSimilarityMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, sizeOf(categoricalFields));
    // Each field gets an entry before any mapping is read, so a matrix can be put at its field's
    // position in whatever order the mappings come. Null stays for fields without a mapping.
    for (long c = 0; c < sizeOf(categoricalFields); ++c) categoricalSimilarityMatrices->addAsLast(nullptr);

    for (long k = 0; k < sizeOf(valueMappings) && k < sizeOf(activeFieldNames); ++k) {
        ZELDValueMapping* mapping = valueMappings->get(k);
        if (mapping == nullptr) continue;
        const char* name = activeFieldNames->get(k);
        ZELField* field = nullptr;
        ZELNumericField* numeric = nullptr;
        ZELDemoSimilarityMatrix* matrix = nullptr;
        long d = -1;
        const long c = positionOf(categoricalFields, name);
        if (c >= 0) {
            field = categoricalFields->get(c);
            categoricalMatrixFlags->replaceAtPosition(c, 1);
            auto made = std::make_unique<ZELDemoSimilarityMatrix>();
            const long n = field->getNbValues() > 0 ? field->getNbValues() : 0;
            if (made->create(n) < 0) continue;
            // The diagonal starts at full similarity; a mapping record that pairs a value with
            // itself can still change it.
            for (long i = 0; i < n; ++i) made->set(i, i, 1.0);
            // The plain pointer is taken before ownership moves to the list, because the records
            // below are still written into this matrix.
            matrix = made.get();
            delete categoricalSimilarityMatrices->replaceAtPosition(c, made.release());
        } else {
            d = positionOf(discreteNumericFields, name);
            // A field that is neither categorical nor discrete numeric has no
            // value matrix: its mapping is skipped, the later ones apply.
            if (d < 0 || discreteNumericMatrices == nullptr) continue;
            numeric = discreteNumericFields->get(d);
            field = numeric;
            matrix = discreteNumericMatrices->get(d);
            if (matrix == nullptr) continue;
        }

        ZELDataInput* source = nullptr;
        ZELArray<ZELField*>* arguments = nullptr;
        ZELField* value = nullptr;
        mapping->get(source, arguments, value);
        // open() is tested last, so the source is opened only when the mapping is otherwise
        // complete, and each opened source reaches the close() after the loop.
        if (source == nullptr || sizeOf(arguments) < 2 || value == nullptr || source->open() < 0) continue;
        ZELField* first = arguments->get(0);
        ZELField* second = arguments->get(1);
        std::unique_ptr<ZELArray<double>> values(numeric != nullptr ? numeric->getAllRealValues() : nullptr);
        const double unit = numeric != nullptr && discreteDistanceUnits != nullptr ? discreteDistanceUnits->get(d) : 1.0;
        const double cycle = numeric != nullptr ? numeric->getCycleLength() : 0.0;
        while (source->getNextRecord() == 1) {
            // Indexes of the mapping's values in the kernel field's dictionary
            // (nothing is inserted into it).
            const long a = field->getIndexValue(first);
            const long b = field->getIndexValue(second);
            double similarity = 0.0;
            // A negative index means the field does not know the value, and 0 from getRealValue
            // means the record has no similarity. Such a record is skipped and the reading goes
            // on.
            if (a < 0 || b < 0 || value->getRealValue(similarity) == 0) continue;
            // Indexes 1 and 4 give row 4 and column 1 in either order, so the pairs (1, 4) and (4,
            // 1) share one entry and the record read last decides.
            const long row = a > b ? a : b;
            const long column = a > b ? b : a;
            if (row >= matrix->getSize()) {
                const long old = matrix->getSize();
                if (matrix->grow(row + 1) < 0) continue;
                // If the size is 3 and row is 5, the matrix grows to 6 and rows 3, 4 and 5 are
                // filled. For a numeric field the new rows get computed similarities first, so
                // that only the mapped pair differs from the normal comparison.
                for (long i = old; i <= row; ++i) {
                    matrix->set(i, i, 1.0);
                    if (numeric == nullptr) continue;
                    for (long j = 0; j < i; ++j) {
                        matrix->set(i, j, cycledSimilarity(values->get(i), values->get(j), cycle, unit));
                    }
                }
            }
            matrix->set(row, column, similarity);
        }
        source->close();
    }
}

// Multiplies the similarities by the probability weights in place, so it must run once for each
// time the matrices are built; another run would multiply again. Fields without a matrix or
// without such weights are left as they are.
void ZELDemoClusteringKernel::weightValueSimilarities() {
    auto scale = [](ZELDemoSimilarityMatrix* matrix, long n, const ZELDemoValueWeights* weights) {
        if (matrix == nullptr || weights == nullptr || weights->probabilityWeights == nullptr) return;
        for (long j = 0; j < n; ++j) {
            // The pair takes the weight of its smaller index k: a similarity of 0.8 and a weight
            // of 0.5 give 0.4. The diagonal is weighted as well.
            for (long k = 0; k <= j; ++k) matrix->set(j, k, matrix->get(j, k) * weights->probabilityWeights->get(k));
        }
    };
    for (long i = 0; i < sizeOf(categoricalFields); ++i) {
        if (categoricalMatrixFlags == nullptr || categoricalMatrixFlags->get(i) != 1) continue;
        scale(categoricalSimilarityMatrices->get(i), categoricalFields->get(i)->getNbValues(),
              categoricalValueWeighting != nullptr ? categoricalValueWeighting->get(i) : nullptr);
    }
    for (long i = 0; i < sizeOf(discreteNumericFields) && discreteNumericMatrices != nullptr; ++i) {
        std::unique_ptr<ZELArray<double>> values(discreteNumericFields->get(i)->getAllRealValues());
        scale(discreteNumericMatrices->get(i), sizeOf(values.get()),
              discreteNumericValueWeighting != nullptr ? discreteNumericValueWeighting->get(i) : nullptr);
    }
}

// Starts a training run from the first record. The cluster is built from the field definitions and
// then takes the record that the fields currently hold, so nothing may read from the input between
// getNextRecord and addRecord.
short ZELDemoClusteringKernel::startFirstCluster() {
    if (currentInput == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3101);
    const short rewound = currentInput->rewind();
    if (rewound < 0) return rewound;
    if (currentInput->getNextRecord() != 1) {
        // The state tells why there was no record: the data are empty, reading failed, or the
        // input is closed. Each has its own message.
        switch (currentInput->getState()) {
        case ZEL_STATE_END_OF_DATA:
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3101);
        case ZEL_STATE_ERROR:
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3102);
        case ZEL_STATE_CLOSED:
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3103);
        default:
            return rewound;
        }
    }
    short status = 0;
    auto cluster = std::make_unique<ZELDemoCluster>(status, continuousFields, discreteNumericFields, categoricalFields,
                                                    suppContinuousFields, suppDiscreteNumericFields,
                                                    suppCategoricalFields, continuousDistanceUnits,
                                                    discreteDistanceUnits, this);
    if (status < 0) return status;
    ZELDemoCluster* made = cluster.get();
    if (clusters->size() > 0) {
        // Replaces the cluster at position 0 and deletes the previous one; clusters at later
        // positions are not touched.
        delete clusters->replaceAtPosition(0, cluster.release());
    } else {
        clusters->addAsLast(cluster.release());
    }
    status = made->addRecord(continuousFields, discreteNumericFields, categoricalFields, suppContinuousFields,
                             suppDiscreteNumericFields, suppCategoricalFields);
    if (scoringVariant == 2 && updatableField != nullptr && lookasideBuffer != nullptr) {
        // Notes 0.0 for the first record, the position of the cluster that has just taken it, and
        // marks the value as valid before the record is written.
        updatableField->value = 0.0;
        updatableField->setValidity(1);
        status = lookasideBuffer->writeRecordToUpdatableBuffer();
    }
    return status;
}

// Makes a cluster of all the data from the statistics of the fields, without reading a record. It
// differs from the population cluster in that it becomes the entry at position 0 of the cluster
// list.
short ZELDemoClusteringKernel::createSingleCluster() {
    collectFieldStatistics();
    short status = 0;
    auto cluster = std::make_unique<ZELDemoCluster>(
        status, continuousStatistics, discreteNumericStatistics, categoricalStatistics, suppContinuousStatistics,
        suppDiscreteNumericStatistics, suppCategoricalStatistics, discreteNumericFields, suppDiscreteNumericFields,
        continuousDistanceUnits, discreteDistanceUnits, this);
    if (status < 0) return status;
    if (clusters->size() > 0) {
        delete clusters->replaceAtPosition(0, cluster.release());
    } else {
        clusters->addAsLast(cluster.release());
    }
    return status;
}

// Tests the relative gain in quality since the last pass. With 0.500 before, 0.505 now and an
// accuracy of 0.02, the gain is 0.005 / 0.505, about 0.0099, and the run has converged. Call it
// once per pass: a second call would compare the quality with itself.
int ZELDemoClusteringKernel::hasConverged() {
    const double a = previousQuality;
    const double b = globalCondorcetValue;
    // Stored before the early return, so that the first pass leaves a value for the second to
    // compare with.
    previousQuality = b;
    if (passNumber <= 1) return 0;
    // A global quality of 0 gives no relative gain: converged only when it
    // did not change.
    if (b == 0.0) return a == 0.0 ? 1 : 0;
    return (b - a) / b < accuracy ? 1 : 0;
}

// Writes one trace line per cluster and active field. The value lists of a cluster run parallel to
// the kernel's field lists; a list that is missing is traced as 0.
void ZELDemoClusteringKernel::traceClusters() {
    ZELMsg& msg = ZELMsg::getInstance();
    for (long c = 0; c < sizeOf(clusters); ++c) {
        const ZELDemoCluster* cluster = clusters->get(c);
        const ZELString index = ZELString::fromInt(c);
        auto trace = [&](const char* name, const ZELArray<double>* values, long i) {
            const double v = values != nullptr ? values->get(i) : 0.0;
            const ZELString text = ZELString::fromRealCDecimal(v, 6);
            msg.itrace(ZEL_PROCESSING_LIBRARY, 2, 3022, name, index.c_str(), text.c_str());
        };
        for (long i = 0; i < sizeOf(categoricalFields); ++i) {
            trace(categoricalFields->get(i)->name, cluster->categoricalCondorcetValues, i);
        }
        for (long i = 0; i < sizeOf(discreteNumericFields); ++i) {
            trace(discreteNumericFields->get(i)->name, cluster->discreteNumericCondorcetValues, i);
        }
        for (long i = 0; i < sizeOf(continuousFields); ++i) {
            trace(continuousFields->get(i)->name, cluster->continuousCondorcetValues, i);
        }
    }
}

// Measures how alike the records of a cluster are, as the sum of similarities over all pairs of
// records divided by the number of pairs. It works from frequencies instead of records, and pools
// the sums of all active fields before dividing.
void ZELDemoClusteringKernel::homogeneity(const ZELDemoCluster& cluster, double& numerator, double& denominator,
                                          double& ratio) const {
    double n1 = 0.0, d1 = 0.0, n2 = 0.0, d2 = 0.0, n3 = 0.0, d3 = 0.0;
    for (long i = 0; i < sizeOf(cluster.categoricalStats); ++i) {
        const ZELArray<long>* g = cluster.categoricalStats->get(i)->statistics.frequencies;
        if (sizeOf(g) == 0) break;
        double total = 0.0;
        for (long j = 0; j < g->size(); ++j) {
            // Only equal values count as similar here: frequencies 3 and 1 give 9 + 1 = 10 out of
            // 4 * 4 = 16 pairs, or 0.625. The factors are converted before multiplying because a
            // product of two large counts may not fit in a long.
            n1 += static_cast<double>(g->get(j)) * static_cast<double>(g->get(j));
            total += static_cast<double>(g->get(j));
        }
        d1 += total * total;
    }
    for (long i = 0; i < sizeOf(cluster.discreteNumericStats); ++i) {
        const ZELArray<long>* g = cluster.discreteNumericStats->get(i)->statistics.frequencies;
        const ZELDemoSimilarityMatrix* m = discreteNumericMatrices != nullptr ? discreteNumericMatrices->get(i) : nullptr;
        for (long j = 0; j < sizeOf(g); ++j) {
            for (long k = 0; k < g->size(); ++k) {
                const double f = static_cast<double>(g->get(j)) * static_cast<double>(g->get(k));
                // Unequal values count in part: frequencies 3 and 1 with a similarity of 0.5
                // between them give 9 + 1 + 2 * 1.5 = 13 out of 16. Without a matrix the result is
                // the same as for a categorical field.
                n2 += f * (m != nullptr ? m->get(j, k) : (j == k ? 1.0 : 0.0));
                d2 += f;
            }
        }
    }
    for (long i = 0; i < sizeOf(cluster.continuousStats); ++i) {
        const ZELContinuousStatistics& s = cluster.continuousStats->get(i)->statistics;
        const double u = continuousDistanceUnits != nullptr ? continuousDistanceUnits->get(i) : 1.0;
        // The outlier flags move the bounds: buckets 0 and numberOfBuckets + 1 take part only when
        // outliers are untreated.
        const long first = outliersTreated;
        const long last = s.numberOfBuckets + outliersUntreated;
        for (long j = first; j <= last; ++j) {
            const long fj = s.getFrequency(j);
            // Empty buckets add no pairs, and skipping them keeps the mean below from dividing by
            // zero.
            if (fj <= 0) continue;
            const double mj = s.getValuesSum(j) / static_cast<double>(fj);
            for (long k = first; k <= last; ++k) {
                const long fk = s.getFrequency(k);
                if (fk <= 0) continue;
                const double mk = s.getValuesSum(k) / static_cast<double>(fk);
                const double f = static_cast<double>(fj) * static_cast<double>(fk);
                const double z = (mj - mk) / u;
                const double exponent = z * z;
                // Each bucket is represented by its mean. Means of 10 and 12 with a unit of 2 give
                // z = 1 and a similarity of 0.5; two units apart give 0.0625. A very large or
                // non-finite exponent counts as no similarity, but its pairs still enter the
                // denominator.
                n3 += exponent > 307.0 || !std::isfinite(exponent) ? 0.0 : f * std::exp2(-exponent);
                d3 += f;
            }
        }
    }
    numerator = n1 + n2 + n3;
    denominator = d1 + d2 + d3;
    // A cluster without any frequencies has a denominator of 0 and gets the ratio 0.
    ratio = denominator != 0.0 ? numerator / denominator : 0.0;
}
