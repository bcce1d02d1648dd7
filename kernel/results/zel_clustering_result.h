// kernel/results/zel_clustering_result.h
// ZELDClusteringResult: the kernel's clustering model (demographic result
// types 10 to 12, "distributionBased" in PMML; Kohonen 13 to 15,
// "centerBased"). It holds the descriptive statistics of the model's fields
// and one ZELDCluster per cluster (the partitions of the base), and what
// records are compared with: field weights, distance units, value weighting
// types, Condorcet values, the cluster similarity matrix, the comparison
// matrices of table-compared discrete fields and the normalized centre
// fields.
//
// Per-field arrays hold one value per active field (usage indicator 0 or
// more) of their kind, at the field's position among the active fields of
// that kind; the discrete distance units one per active discrete numeric
// (type 2) field. Writer and reader of PMML index them alike: an inactive
// field that is written gets no fieldWeight, similarityScale or
// x-weightingType, and no value of it is read.
//
// PMML (zel_clustering_pmml.cc): saveResultsXML writes the document
// (declaration, PMML 1.1, Header, DataDictionary, ClusteringModel with
// MiningSchema, ModelStats, ComparisonMeasure, ClusteringField elements,
// CenterFields, Cluster elements); loadResults reads one.
//
// Ownership: the result owns its arrays, the centre fields with their
// elements, the comparison matrices, and every cluster: the partition list
// owns the listed clusters, and the clusters that removeEmptyClusters takes
// out of it stay in both cluster lists and are deleted with the result.
// The two cluster lists are owned as lists only.
// Threads: a result is used by one thread at a time; results on different
// threads are independent (nothing on the reading road is process-wide).
#ifndef ZEL_CLUSTERING_RESULT_H
#define ZEL_CLUSTERING_RESULT_H

#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_dmatrix.h"
#include "kernel/results/zel_matrix.h"

class ZELDNormalizedField;
class ZELDClusteringResult;

// Value weighting of a field: 0 none (the arrays' default), 1 info, 2 prob,
// 3 compInfo, 4 compProb.
enum ZEL_WeightingType : int32_t {
    ZEL_WEIGHTING_NONE = 0,
    ZEL_WEIGHTING_INFO = 1,
    ZEL_WEIGHTING_PROB = 2,
    ZEL_WEIGHTING_COMP_INFO = 3,
    ZEL_WEIGHTING_COMP_PROB = 4,
};

// In which cluster lists a cluster stands: 1 visualization only, 2
// application only, any other value (0 in practice) both.
enum ZEL_ClusterUseMode : int32_t {
    ZEL_CLUSTER_BOTH = 0,
    ZEL_CLUSTER_VISUALIZATION = 1,
    ZEL_CLUSTER_APPLICATION = 2,
};

// Reads an integer and stores it as the weighting type (failbit when the
// next token is no integer).
ZEL_EXPORT std::istream& operator>>(std::istream& in, ZEL_WeightingType& type);

class ZEL_EXPORT ZELDCluster : public ZELDBasicPartition {
public:
    // Attached to no result: no statistics, no arrays, value 0.0, use mode 0.
    ZELDCluster();
    // A partition with empty statistics shaped like the result's fields, or
    // with copies of the given statistics (the caller keeps its own), then
    // empty Condorcet arrays and the use mode. When status is not negative
    // afterwards the cluster enters the result's cluster lists by use mode.
    ZELDCluster(short& status, const char* name, ZELDClusteringResult* result, ZEL_ClusterUseMode useMode);
    ZELDCluster(short& status, const char* name, ZELDClusteringResult* result,
                const ZELArray<ZELContinuousStatistics*>* contStats,
                const ZELArray<ZELDiscreteStatistics*>* discrStats, ZEL_ClusterUseMode useMode);
    ~ZELDCluster() override;

    // Each stores a copy of a non-empty array, else none.
    void setCenterVector(const ZELArray<double>* vector);
    short setDiscrFieldCondorcetValues(const ZELArray<double>* values);   // 0
    short setContFieldCondorcetValues(const ZELArray<double>* values);    // 0
    // The centre vector as an Array of reals: 0; 1 without a centre vector.
    short saveCenterVector(ZELUXMLostream& out) const;

    double clusterValue;                          // old result files only
    ZELArray<double>* centerVector;               // owned, or null
    ZELArray<double>* discrFieldCondorcetValues;  // owned
    ZELArray<double>* contFieldCondorcetValues;   // owned
    ZEL_ClusterUseMode useMode;
    int32_t stateTag;                             // 3838, -3 once destroyed

private:
    void enter(short status, ZELDClusteringResult* result);
};

class ZEL_EXPORT ZELDClusteringResult : public ZELDBasicDescrStatsResult {
public:
    ZELDClusteringResult();
    ZELDClusteringResult(short& status, const char* name, const char* resultFile);
    // Read an old clustering result file (loadResultsV6): from the named
    // file, then its rest text and embedded data samples; from the stream
    // that the base opens on the file; from the caller's stream.
    ZELDClusteringResult(short& status, const char* resultFile);
    ZELDClusteringResult(short& status, const char* resultFile, std::ifstream& in);
    ZELDClusteringResult(short& status, std::istream& in, const char* resultFile);
    ~ZELDClusteringResult() override;

    // ---- old result files (zel_clustering_text.cc)
    // Reads versions 1.0 and 1.1 (no common header) and 2.0, 6.1, 6.2 (any
    // other version token reads as 6.2; the weighting block is read when the
    // token sorts after "2.0" as text). The result is emptied first. 0, or
    // -2: 2038 (file name and format step) for an unreadable stream, a
    // damaged or cut file, a count below -1 or beyond what the file can
    // hold; 2001 without "ZEL-CLUSTERING-RESULTS" after the common header;
    // 2002 for a short-form version other than 1.0 and 1.1; the statuses of
    // the common header, the statistics sections and the cluster
    // constructor. Clusters read before a failure stay.
    short loadResultsV6(std::istream& in);
    // Writes the version 6.2 form with the stream's precision; lines end
    // with CR LF. 0, -2 when the stream fails, or the statistics sections'
    // error.
    short saveResultsV6(std::ostream& out) const;

    // ---- setters: each releases the array it replaces and stores a copy of
    // a non-empty argument (else none); 0.
    short setContFieldDistanceUnits(const ZELArray<double>* values);
    short setDiscrFieldDistanceUnits(const ZELArray<double>* values);
    short setDiscrFieldCondorcetValues(const ZELArray<double>* values);
    short setContFieldCondorcetValues(const ZELArray<double>* values);
    short setDiscrFieldWeights(const ZELArray<double>* values);
    short setContFieldWeights(const ZELArray<double>* values);
    short setDiscrValueWeightingTypes(const ZELArray<ZEL_WeightingType>* values);
    short setContValueWeightingTypes(const ZELArray<ZEL_WeightingType>* values);
    // Stores a copy of the matrix (the result keeps its own); 0. Used by the
    // training paths; the PMML reader fills the comparison matrices itself.
    short setComparisonMatrix(long activeDiscretePosition, const ZELDSymmMatrix<double>* matrix);

    short setAccuracy(double value);   // 0
    // n below 1: error 2079 (n, the result's name), nothing changes.
    short setNbOfPasses(long n);
    // Error 2080 (name) for a matrix without elements, 2081 (columns, name,
    // clusters for visualization) for fewer columns than such clusters;
    // nothing changes then. Else a copy of m; 0.
    short setClusterSimilarities(const ZELMatrix<double>& m);
    // Takes the array and its fields; the earlier ones are deleted. 0.
    short setAndManageCenterFields(ZELArray<ZELDNormalizedField*>* fields);
    // Takes every partition whose frequency is not above 0 out of the
    // partition list; they stay in the cluster lists and the result deletes
    // them when it is destroyed.
    void removeEmptyClusters();
    long getResultSize() const { return ZELDBasicDescrStatsResult::getResultSize(); }

    // ---- PMML
    // The document into the result file, with 16 significant digits, then
    // the rest text and the embedded data: written whole into a new file
    // that replaces the old one only when everything succeeded. 2024
    // without a file name, 2023 when the file cannot be written; else the
    // document's status.
    short save() const;
    // The document alone into path (the stream's default precision, 6
    // digits), replaced whole like save; the writer's status, -2 when the
    // file cannot be written.
    short saveResultsXMLFile(const char* path) const;
    short writePMMLFooterExtensions(ZELUXMLostream& out) const override;   // 0, nothing written

    // Parses the document (no validation) and reads it.
    short loadResults(ZELDMemData data, const ZELLangContext* context);
    // Reads DataDictionary, MiningSchema, ModelStats and the ClusteringModel:
    // the status of the Cluster reading, or the first error before it (-2
    // without ClusteringModel, -2 with 2515 without modelClass).
    short loadResults(ZELDOMDocument doc);
    short loadResultsXMLold(ZELDMemData) { return 0; }

    // ---- members, read by the engines
    ZELMatrix<double> clusterSimilarities;
    ZELArray<double>* contFieldDistanceUnits;
    ZELArray<double>* discrFieldDistanceUnits;
    ZELArray<double>* discrFieldCondorcetValues;
    ZELArray<double>* contFieldCondorcetValues;
    ZELArray<ZELDCluster*>* clustersForApplication;     // list owned, clusters not
    ZELArray<ZELDCluster*>* clustersForVisualization;   // list owned, clusters not
    int32_t nbOfPasses;
    double accuracy;
    double statisticsValue;
    ZELArray<ZELDMatrix<double>*>* comparisonMatrices;  // owned with its matrices
    ZELArray<ZELDNormalizedField*>* centerFields;       // owned with its fields
    ZELArray<double>* discrFieldWeights;
    ZELArray<double>* contFieldWeights;
    ZELArray<ZEL_WeightingType>* discrValueWeightingTypes;
    ZELArray<ZEL_WeightingType>* contValueWeightingTypes;
    int32_t stateTag;   // 890, -3 once destroyed

protected:
    friend class ZELDCluster;
    // Create the list when absent and append; a null cluster is ignored.
    void addToClustersForApplication(ZELDCluster* cluster);
    void addToClustersForVisualization(ZELDCluster* cluster);

    short saveResultsXML(ZELUXMLostream& out) const;
    short saveComparisonMeasure(ZELUXMLostream& out) const;
    short saveClusteringFields(ZELUXMLostream& out) const;
    short saveCenterFields(ZELUXMLostream& out) const;
    short saveClusters(ZELUXMLostream& out, const ZELArray<ZELDCluster*>* clusters) const;

    short loadResultsV1(std::istream& in, long versionIndex);

    short readComparisonMeasure(ZELDOMDocument doc);
    short readClusteringFields(ZELDOMDocument doc);
    short readClustersXML(ZELDOMDocument doc);

private:
    void initClusteringMembers();
    void deleteFieldNorm();
    void releaseClusteringMembers();
    void readComparisonMatrix(ZELDOMDocument& doc, const DOM_Node& clusteringField, const ZELField* field,
                              long position);
    // Statistics of the fields before writing the document body.
    long activeDiscretePosition(long index) const;
    long activeContinuousPosition(long index) const;

    // Clusters taken out of the partition list, deleted with the result.
    ZELArray<ZELDCluster*>* removedClusters;
};

#endif
