// engines/cluster/zel_demo_kernel.h
// ZELDemoClusteringKernel: one demographic clustering model while it is
// scored, converted or trained: the model's fields sorted into lists, the
// clusters, the per-field similarity structures, the weights, and the
// bookkeeping of a training run. No base class, nothing virtual.
//
// Members keep their design order. Lists are ZELArray objects held by
// pointer; the kernel owns the lists, the clusters, the population
// cluster, the similarity matrices and tables, the value-weighting objects,
// the imported matrices and its copies of texts; it owns no field and no
// statistics of a field (the fields belong to the loaded result). Members
// marked (training) stay empty outside a training run.
//
// Threads: a kernel, its clusters and their statistics belong to one
// engine handle and are used by one thread at a time; scoring writes the
// best/second block, the clusters' last values and noClusterWarnings.
// Nothing here is process-wide.
#ifndef ZEL_DEMO_KERNEL_H
#define ZEL_DEMO_KERNEL_H

#include <cstdint>
#include <istream>

#include "engines/cluster/zel_demo_cluster.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/results/zel_dmatrix.h"
#include "kernel/results/zel_result_type.h"

class ZELField;
class ZELNumericField;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;
class ZELDataInput;
class ZELLookasideBuffer;
class ZELOutputCursor;
class ZELDValueMapping;
class ZELDClusteringResult;
struct ZELLangContext;
class ZELDemoCluster;
class ZELDemoSimilarityMatrix;
class ZELDemoValueWeights;
class ZELDNormalizedField;

struct ZELModelAssignedCluster;
struct ZELDMemData;
template <class T>
class ZELArray;

class ZELDemoClusteringKernel {
public:
    // Use mode: 0 training, 1 test, 2 application. status is 0.
    ZELDemoClusteringKernel(short& status, long mode);
    ~ZELDemoClusteringKernel();
    ZELDemoClusteringKernel(const ZELDemoClusteringKernel&) = delete;
    ZELDemoClusteringKernel& operator=(const ZELDemoClusteringKernel&) = delete;

    // ---- training (zel_demo_training.cc, zel_demo_passes.cc)
    // The kernel of a training, test or application run, built from the
    // mining parameter holders (read them first): settings, input chain,
    // statistics passes or the input result, similarities, the population.
    // SINGLE-THREADED BY CONTRACT: one run per process at a time (the basic
    // statistics model it drives is process-wide). It reads the holders
    // only here and never touches a scoring handle. What the holders own
    // (data source input, result, value mappings, lists) is never released
    // by the kernel; it keeps copies of the lists and texts it frees.
    // status: 0, 1 (3142, 3137), or the first negative status of a step.
    explicit ZELDemoClusteringKernel(short& status);
    short setUpLookasideBuffer();
    void setUpStatisticsFilter();
    // Value mappings of the parameters as similarity matrices (see the .cc).
    void applySimilarityValueMappings();
    void weightValueSimilarities();
    // The first record of currentInput as the only record of cluster 0:
    // 3101, 3102 or 3103 (-2) when the input gives no record.
    short startFirstCluster();
    short createSingleCluster();
    // 1 when the passes may stop: the relative gain of the global quality
    // is below accuracy (a drop counts). A quality of 0 answers 1 only when
    // the previous one was 0 too.
    int hasConverged();
    // Trace 3022 (level 2) per cluster and field: the Condorcet value.
    void traceClusters();
    // Homogeneity of a cluster from its statistics: numerator, denominator
    // and their ratio (0 when the denominator is 0).
    void homogeneity(const ZELDemoCluster& cluster, double& numerator, double& denominator, double& ratio) const;

    // ---- loading (zel_demo_loading.cc)
    // Loads a PMML ClusteringModel from its text (kept, not copied: it must
    // live while the kernel loads) and sets the kernel up. On a status that
    // is not negative, result receives the loaded result, which the caller
    // owns and which owns the fields that the kernel's lists hold: it must
    // live as long as the kernel. With importSetUp, importSetUp runs too.
    short loadModel(ZELDMemData text, ZELLangContext* context, ZELDClusteringResult*& result, int importSetUp);
    // The result from the model text, the outlier treatment, the field
    // lists, distance units, field weights and weighting types.
    short readResult(ZELDClusteringResult*& result);
    // readResult of a training run (mode 0): the statistics of the input
    // result file checked against the input's fields; result receives it
    // when it is a clustering result, else null.
    short readTrainingInputResult(ZELDClusteringResult*& result);
    // The set-up after loading: matrices, tables, value weights, clusters,
    // the population cluster. 0, or the first error (3150, 3113, a cluster
    // that cannot be built).
    short setUp(ZELDClusteringResult* result);
    short setFieldLists(ZELDClusteringResult* result);
    void setOutlierFlags();
    short buildValueSimilarities();
    short buildDiscreteNumericSimilarities();
    short applyModelMatrices(ZELDClusteringResult* result);
    void setUpValueWeighting();
    short clustersFromResult(ZELDClusteringResult* result);
    void collectFieldStatistics();
    void createPopulationCluster();

    // ---- old result files (zel_demo_result_file.cc)
    // Loads an old demographic clustering result file (kept as a copy of
    // the path) and sets the kernel up; with importSetUp also runs
    // importSetUp. result as for loadModel.
    short loadResultFile(const char* path, ZELDClusteringResult*& result, int importSetUp);
    // The import's set-up: passes, accuracy, the clusters' and the
    // population's quality, the cluster similarities, type and name. 0.
    short importSetUp(ZELDClusteringResult* result);
    // The value-similarity part of a 6.2 file from its start in the file:
    // the matrices of the active discrete fields (see the .cc). 0, or -2
    // after 2038 (the file and the byte position) for a part that does not
    // read completely.
    short readValueSimilarities(std::istream& in, const ZELDClusteringResult& result);

    // ---- PMML output (zel_demo_pmml_output.cc)
    // The similarity of c1 to c2: c1's values scored against c2 with the
    // Condorcet sums of record scoring. sum is B, rest is B - 2Q.
    double clusterSimilarity(const ZELDemoCluster& c1, const ZELDemoCluster& c2, double& sum, double& rest) const;
    void computeClusterSimilarities();
    double computeGlobalQuality(double& sumA, double& sumB, double& ratio);
    // Makes `result` (owned) from the kernel's fields; the constructor's status.
    short buildClusteringResult();
    // One result cluster per cluster that is not empty (named by its
    // position); the Condorcet values and centre vectors. 0 or the first error.
    short exportClusters(long useMode);
    // Sets passes, cluster similarities, distance units, weights, weighting
    // types and value similarity matrices on `result` and saves it whole as
    // PMML at its file name (ZELDClusteringResult::save).
    short saveResultXML();
    // The three steps above for the output path (copied to outputFile).
    short writePMMLFile(const char* path);
    short getFieldWeights(ZELArray<double>*& continuous, ZELArray<double>*& discreteNumeric,
                          ZELArray<double>*& categorical) const;
    short getValueWeighting(ZELArray<ZELDemoValueWeights*>*& continuous,
                            ZELArray<ZELDemoValueWeights*>*& discreteNumeric,
                            ZELArray<ZELDemoValueWeights*>*& categorical) const;
    // kind 1 continuous, 2 discrete numeric: the unit at index (the list's
    // default outside it); any other kind: -1.0 after error 3109.
    double getDistanceUnit(long kind, long index) const;

    // ---- centre fields (zel_demo_centers.cc)
    // New list (the caller's) of normalized fields: continuous (population
    // range), discrete numeric (range of the values), one per category.
    ZELArray<ZELDNormalizedField*>* normalizedCenterFields() const;
    // New list (the caller's), parallel to normalizedCenterFields.
    ZELArray<double>* clusterCenterVector(const ZELDemoCluster& cluster) const;

    // ---- run operations (zel_demo_run_fields.cc, zel_demo_run_output.cc)
    // useFieldWeights and useValueWeighting set by the parameters' field
    // weights (one other than 1.0) and weighting flags (non-zero; 3 or 4
    // also weight the field).
    void weightsInUseFromParameters();
    void dedupeFieldNames();
    void fieldListsFromInput();
    short distanceUnitsFromParameters(const ZELArray<char*>& names, const ZELArray<double>& units);
    void extendHistogramLimits(const ZELArray<ZELNumericField*>* fields);
    void weightsFromParameters(const ZELArray<long>& weightingFlags);
    short createOutputFields(const char* scoreName, const char* clusterName, const char* secondScoreName,
                             const char* secondClusterName, const char* confidenceName);
    short writeOutputRecord();
    void reportPass();
    short writeTypicalRecords();

    // ---- scoring (zel_demo_scoring.cc)
    // Scores the record in the model's fields against every cluster into
    // out: best and second cluster (positions in clusters), their scores
    // B / D and the confidence (A1 / D1 - A2 / D2 + 1) / 2, D = 2B - A.
    // With threshold 0.5 the confidence is 0.5 + score1 - score2, in
    // [0, 1.5] for weights that are not negative. A record that no cluster
    // can compare gets no cluster (every flag 0). Always 0; allocates nothing.
    short scoreRecord(ZELModelAssignedCluster& out);
    // Compares the record with every cluster of the kernel and keeps the
    // best and the second (a later cluster with an equal Condorcet value
    // becomes the best). 0, or 1 when the record has no comparable field.
    // assignMode 1 assign (scoring), 2 assign without making clusters, 4
    // like 1 for a pre-assigned record; the mining branches (new clusters,
    // moves, the lookaside buffer) run in training kernels only.
    short scoreClusters(int assignMode, int* newClusterMade);
    // The mining part of scoreClusters after the best cluster is known: a
    // new cluster, a move between clusters, the record counts and the
    // lookaside buffer's updatable field.
    short placeRecord(ZELArray<ZELDemoCluster*>* working, int assignMode, bool preAssigned, int& newCluster,
                      int* newClusterMade);
    bool haveBestCluster() const { return bestClusterIndex >= 0; }

    // Weight of field i of a weight list: its element (the list's default
    // beyond its end), or 1 without field weights.
    double fieldWeight(const ZELArray<double>* weights, long i) const {
        return useFieldWeights && weights != nullptr ? weights->get(i) : 1.0;
    }

    ZELArray<char*>* activeFieldNames;         // (training)
    ZELArray<char*>* supplementaryFieldNames;  // (training)
    ZELArray<char*>* fieldNames;               // (training)
    ZELArray<char*>* outputFieldNames;         // (training)
    ZELArray<ZELNumericField*>* continuousFields;
    ZELArray<ZELNumericField*>* discreteNumericFields;
    ZELArray<ZELField*>* categoricalFields;
    ZELArray<ZELNumericField*>* suppContinuousFields;
    ZELArray<ZELNumericField*>* suppDiscreteNumericFields;
    ZELArray<ZELField*>* suppCategoricalFields;
    ZELArray<ZELField*>* outputFields;         // (training)
    ZELArray<ZELDiscreteStatistics*>* categoricalStatistics;
    ZELArray<ZELDiscreteStatistics*>* discreteNumericStatistics;
    ZELArray<ZELContinuousStatistics*>* continuousStatistics;
    ZELArray<ZELDiscreteStatistics*>* suppCategoricalStatistics;
    ZELArray<ZELDiscreteStatistics*>* suppDiscreteNumericStatistics;
    ZELArray<ZELContinuousStatistics*>* suppContinuousStatistics;
    ZELNumericField* updatableField;           // (training)
    ZELArray<ZELField*>* updatableFields;      // (training)
    ZELArray<long>* categoricalMatrixFlags;
    ZELArray<ZELDemoSimilarityMatrix*>* categoricalSimilarityMatrices;
    ZELArray<ZELDemoSimilarityMatrix*>* discreteNumericMatrices;
    ZELArray<double*>* continuousSimilarityTables;   // 703 doubles each (new[])
    ZELDemoSimilarityMatrix* clusterSimilarityA;
    ZELDemoSimilarityMatrix* clusterSimilarityB;
    ZELArray<long>* clusterRecordCounts;       // (training)
    ZELArray<long>* clusterMoveCounts;         // (training)
    long outlierTreatment;
    double similarityThreshold;
    long maxNumberOfClusters;
    long mode;
    long scoringVariant;
    long maxNumberOfPasses;                    // (training)
    double accuracy;
    double previousQuality;                    // (training)
    long passNumber;
    long outliersTreated;
    long outliersUntreated;
    ZELArray<ZELDemoCluster*>* clusters;
    ZELArray<ZELDemoCluster*>* newClusters;    // (training)
    ZELDemoCluster* populationCluster;
    ZELArray<double>* categoricalWeights;
    ZELArray<double>* discreteNumericWeights;
    ZELArray<double>* continuousWeights;
    ZELArray<ZELDemoValueWeights*>* categoricalValueWeighting;
    ZELArray<ZELDemoValueWeights*>* discreteNumericValueWeighting;
    ZELArray<ZELDemoValueWeights*>* continuousValueWeighting;
    ZELArray<double>* continuousDistanceUnits;
    ZELArray<double>* discreteDistanceUnits;
    ZELArray<double>* paramDistanceUnits;      // (training) not owned
    ZELArray<long>* widthUnits;                // (training)
    ZELArray<ZELDValueMapping*>* valueMappings;   // (training)
    char* inputResultFile;
    ZELDClusteringResult* result;
    const char* modelText;                     // UTF-16 big-endian; not owned
    long modelTextLength;                      // bytes
    long modelTextReserved;
    char* outputFile;
    ZEL_ResultType resultType;
    char* resultName;                          // not owned
    ZELArray<ZELDSymmMatrix<double>*>* importedCategoricalMatrices;
    ZELArray<ZELDSymmMatrix<double>*>* importedDiscreteNumericMatrices;
    ZELLangContext* langContext;               // not owned
    double resultVersion;
    char* miningSettings;                      // not owned
    long useFieldWeights;
    long useValueWeighting;
    double sumClusterQualityA;
    double sumClusterQualityB;
    double globalCondorcetValue;
    long statusPhase;
    long statusIteration;
    long statusQualityMeasure;
    long statusMessage;
    double statusProgress;
    double statusQuality;
    ZELDataInput* currentInput;                // (training)
    ZELDataInput* sourceInput;                 // (training)
    ZELDataInput* statisticsFilter;            // (training)
    ZELLookasideBuffer* lookasideBuffer;       // (training)
    ZELOutputCursor* outputCursor;             // (training)
    ZELField* scoreField;                      // (training)
    ZELField* clusterField;
    ZELField* secondScoreField;
    ZELField* secondClusterField;
    ZELField* confidenceField;
    double bestCondorcetValue;
    double bestSimilarity;
    long bestClusterIndex;
    double secondCondorcetValue;
    double secondSimilarity;
    long secondClusterIndex;
    long totalRecords;
    long noClusterWarnings;
    ZELArray<double>* paramFieldWeights;       // (training) not owned
    ZELArray<long>* paramWeightingFlags;       // (training)
    ZELArray<long>* continuousWeightingTypes;
    ZELArray<long>* discreteNumericWeightingTypes;
    ZELArray<long>* categoricalWeightingTypes;
    char* workingDirectory;                    // (training) not owned
    char* options;                             // (training) not owned
    long clusterSkipped;
    long unbufferedOutputField;                // (training)
    // The run's output state: the cursor was opened by writeOutputRecord,
    // and the texts that the two cluster fields hold (kept by the kernel,
    // so that every run in the process starts afresh).
    long outputOpened;
    char clusterText[24];
    char secondClusterText[24];
    // Training: 0 when sourceInput belongs to the parameter holders.
    long ownsSourceInput;
    // Training: the input result read by readResult in modes 0 and 1.
    ZELDClusteringResult* inputResult;
    // 0.5 x the number of active fields, set when a mining pass starts.
    double halfFieldCount;
    // The current record's values, read once per row for all clusters.
    ZELDemoRecordValues recordValues;
    // 1 in a kernel of the training constructor: scoreClusters with a pass
    // number above 0 runs the mining branches.
    long trainingRun;
};

#endif
