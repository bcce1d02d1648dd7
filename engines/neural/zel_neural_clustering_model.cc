// engines/neural/zel_neural_clustering_model.cc
#include "engines/neural/zel_neural_clustering_model.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Builds a separate object that the result can own while the container keeps its own list. A
// categorical field is rebuilt from its category link alone, a numeric one point by point in the
// original order, so three map points give three setNumMap calls.
ZELDNormalizedField* copyOf(const ZELDNormalizedField* field) {
    auto* copy = new ZELDNormalizedField();
    copy->setField(field->field);
    if (field->category != nullptr) {
        copy->linkToCategory(field->category);
    } else {
        for (long i = 0; i < field->nbPoints; ++i)
            copy->setNumMap(field->origValues.get(i), field->normValues.get(i));
    }
    return copy;
}

// The unit a cluster stands for: the number its name gives when that is a
// unit of the map, else its position; -1 beyond the map.
long unitOf(const ZELDCluster* cluster, long position, long units) {
    const char* name = cluster->name;
    if (name != nullptr && *name != '\0') {
        const char* end = name + std::strlen(name);
        long unit = -1;
        auto r = std::from_chars(name, end, unit);
        // The whole name must be a number: "12a" stops before the end and "+3" is not accepted by
        // from_chars. On a map of 9 units "7" gives unit 7, while "9" and "-1" are out of range
        // and fall back to the position.
        if (r.ec == std::errc() && r.ptr == end && unit >= 0 && unit < units) return unit;
    }
    return position < units ? position : -1;
}

}  // namespace

ZELNeuralClusteringModel::ZELNeuralClusteringModel() = default;
ZELNeuralClusteringModel::~ZELNeuralClusteringModel() = default;

short ZELNeuralClusteringModel::writePMML(ZELUXMLostream& out) {
    if (networkResult == nullptr) return -2;
    if (normalizedInputs != nullptr) {
        // A new list is built on each call because the result takes ownership of it and of the
        // copies.
        auto* centreFields = new ZELArray<ZELDNormalizedField*>(nullptr, normalizedInputs->size());
        for (long i = 0; i < normalizedInputs->size(); ++i)
            centreFields->addAsLast(copyOf(normalizedInputs->get(i)));
        networkResult->setAndManageCenterFields(centreFields);
    }
    const KohonenMapNetwork* map = getKohonenNetwork();
    const ZELArray<ZELDCluster*>* clusters = networkResult->clustersForApplication;
    // Without a map or a cluster list the document is still written, with the centre vectors the
    // clusters already have.
    if (map != nullptr && clusters != nullptr) {
        const long inputs = map->getInputCount();
        for (long i = 0; i < clusters->size(); ++i) {
            ZELDCluster* cluster = clusters->get(i);
            if (cluster == nullptr) continue;
            const double* weights = map->getUnitWeights(unitOf(cluster, i, map->getUnitCount()));
            if (weights == nullptr) continue;
            // The second argument is room to grow into, kept at 1 or more; the number of values
            // still equals the inputs added below.
            ZELArray<double> centre(0.0, inputs > 0 ? inputs : 1);
            for (long k = 0; k < inputs; ++k) centre.addAsLast(weights[k]);
            cluster->setCenterVector(&centre);
        }
    }
    const short status = networkResult->writeClusteringPMML(out);
    // Both flushes must come before the stream is tested, since buffered text that cannot be
    // written shows as a failure only once it is flushed. A negative writer status is returned
    // unchanged.
    out.flushPendingStuff(0);
    out.getStream().flush();
    // A disk that fills late must not pass for a whole document.
    return status >= 0 && out.getStream().fail() ? short(-2) : status;
}

short zelNeuralReadClusteringPMML(ZELDNeuralClusteringResult* result, ZELDOMDocument& doc) {
    return result != nullptr ? result->loadResults(doc) : short(-2);
}

short zelNeuralBindClusteringModel(ZELNeuralClusteringModel& model, TVKAgent* agent,
                                   ZELDNeuralClusteringResult* result) {
    // The comparison keeps a result that is bound again from being deleted. The container keeps
    // the new result even when -2 follows, so the caller must not free it.
    if (model.result != result) delete model.result;
    model.result = result;
    model.networkResult = result;
    model.agent = agent;
    // Cleared before the checks, so a failed bind leaves no pointers to the objects of an earlier
    // agent.
    model.importObject = nullptr;
    model.network = nullptr;
    if (result == nullptr || agent == nullptr) return -2;
    result->model = &model;
    model.outlierMode = static_cast<int>(result->outlierTreatment);
    auto* import = dynamic_cast<Import*>(agent->getTVKObject(IString("Import"), ZEL_NEURAL_TYPE_IMPORT));
    auto* map = dynamic_cast<KohonenMapNetwork*>(agent->getTVKObject(IString("KMapNetwork"), TVK_TYPE_KOHONEN));
    // Both objects are tested before either is stored, so the container ends up with both or
    // neither.
    if (import == nullptr || map == nullptr) return -2;
    model.importObject = import;
    model.network = map;
    return 0;
}

double zelNeuralClusteringConfidence(double s1, double s2, long n) {
    const double width = static_cast<double>(n);
    // Written as a negated condition because comparisons with NaN are false; testing for negative
    // scores instead would let NaN through.
    if (!(width > 0.0 && s1 >= 0.0 && s2 >= 0.0)) return 0.0;
    // With n = 4, s1 = 1 and s2 = 2.25 this gives ((1.5 - 1) / 2 + 1) x 0.5 = 0.625. Equal scores
    // give 0.5, and a larger gap moves the value towards 1. With s2 = 9 the last line applies: 1 -
    // 1 / 2 = 0.5.
    if (s2 < width) return ((std::sqrt(s2) - std::sqrt(s1)) / std::sqrt(width) + 1.0) * 0.5;
    return 1.0 - std::sqrt(s1) / std::sqrt(width);
}

void zelNeuralClusteringScoreRecord(Import* import, KohonenMapNetwork* map,
                                    ZELModelAssignedCluster& record) {
    import->process();
    // The map must run after the Import object, which prepares the current record's input.
    map->process();
    const bool found = map->winnerUnit >= 0;
    record.clusterId1 = found ? static_cast<int32_t>(map->winnerUnit) : -1;
    record.score1 = found ? map->winnerScore : 0.0;
    record.clusterId2 = found ? static_cast<int32_t>(map->secondUnit) : -1;
    record.score2 = found ? map->secondScore : 0.0;
    record.confidence =
        found ? zelNeuralClusteringConfidence(map->winnerScore, map->secondScore, import->inputSize()) : 0.0;
    record.clusterId1Set = record.score1Set = record.clusterId2Set = record.score2Set = found ? 1 : 0;
    // Set apart from the other flags because the confidence counts as delivered even when no unit
    // was found.
    record.confidenceSet = 1;
}
