// engines/neural/zel_neural_clustering_model.h
// The model container of a Kohonen-map clustering model, its reader, and the
// scoring of one record by the map.
//
// A neural clustering model travels as a PMML 1.1 ClusteringModel
// (modelClass "centerBased", result types 13 to 15) written by the clustering
// result, followed by the result's Extension with the serialised agent
// ("X-ZELCheckSection", engines/neural/zel_neural_results.h). The agent holds
// the objects "Import" and "KMapNetwork" (a KohonenMapNetwork). Scoring
// reads the clusters' fields and statistics from the ClusteringModel and the
// map itself from the stream; the centres in the ClusteringModel are for
// outside PMML consumers.
//
// writePMML:
//   - the result takes copies of the container's normalized inputs as its
//     centre fields (CenterFields: NormContinuous with the LinearNorm points
//     (lo, 0), (m, 0.5), (hi, 1) of a numeric field, NormDiscrete of the
//     indicator of a categorical one; see zel_neural_model.h);
//   - each cluster for application gets the weights of its unit as its
//     centre vector (as many values as the map has inputs). A cluster's unit
//     is the number its name gives ("0", "1", ... as the training writer
//     names them, so a model whose empty clusters were left out still gets
//     the right centres); a cluster whose name is no unit of the map takes
//     the unit at its position in the list; a cluster beyond the map keeps
//     its centre vector;
//   - the clustering result writes the document and its Extension.
//
// Ownership: as for every container (zel_neural_model.h): the container owns
// the result; the result owns the centre fields it was given.
// Threads: a container belongs to one engine handle.
#ifndef ZEL_NEURAL_CLUSTERING_MODEL_H
#define ZEL_NEURAL_CLUSTERING_MODEL_H

#include "engines/neural/zel_neural_model.h"
#include "engines/neural/zel_neural_results.h"
#include "kernel/results/zel_result_records.h"
#include "platform/tvk/tvk_kohonen.h"

class ZELNeuralClusteringModel : public ZELNeuralModel {
public:
    ZELNeuralClusteringModel();
    ~ZELNeuralClusteringModel() override;

    // The document (see the top): the clustering result's status; -2
    // without a clustering result, or when the output stream has failed by
    // the end of the document (a late write failure is no success).
    [[nodiscard]] short writePMML(ZELUXMLostream& out) override;
    TVKObject* getNetwork() const override { return network; }
    // The network as a Kohonen map; null when it is none.
    KohonenMapNetwork* getKohonenNetwork() const { return dynamic_cast<KohonenMapNetwork*>(network); }

    ZELDNeuralClusteringResult* networkResult = nullptr;   // the result, typed
};

// Reads the ClusteringModel document into the result
// (ZELDClusteringResult::loadResults): its status; -2 without a result.
[[nodiscard]] short zelNeuralReadClusteringPMML(ZELDNeuralClusteringResult* result, ZELDOMDocument& doc);

// Links container, agent and result both ways and takes the agent's
// "Import" (an Import object) and "KMapNetwork" (a Kohonen map) as the
// container's objects; the result's outlier treatment becomes the
// container's outlier mode. The container takes the result in every case
// (the result it held is deleted). 0; -2 when either object is missing or
// of another type.
[[nodiscard]] short zelNeuralBindClusteringModel(ZELNeuralClusteringModel& model, TVKAgent* agent,
                                   ZELDNeuralClusteringResult* result);

// The confidence of a record from the winner's score s1, the second
// unit's score s2 and the input width n: when n > 0, s1 >= 0 and s2 >= 0,
// ((sqrt s2 - sqrt s1) / sqrt n + 1) x 0.5 if s2 < n, else 1 - sqrt s1 /
// sqrt n; otherwise 0 (also for NaN scores).
double zelNeuralClusteringConfidence(double s1, double s2, long n);

// Scores the current record: process on the Import object, then on the
// map, then the record from the map: cluster 1 the winning unit with its
// score, cluster 2 the second unit with its score, and the confidence with
// the Import object's input width; every flag 1. When the map found no unit
// (no score was a number) the record holds no cluster: both ids -1, their
// and the scores' flags 0, confidence 0 with its flag 1.
void zelNeuralClusteringScoreRecord(Import* import, KohonenMapNetwork* map,
                                    ZELModelAssignedCluster& record);

#endif
