// engines/cluster/kohonen/zel_segmentation_training.cc
// The training road of SegmentationAgent: parameters, a new map trained for
// the maximum number of passes (or a map restored from an input result),
// and the clustering result with the serialised agent appended.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engines/cluster/kohonen/zel_kohonen_hooks.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "engines/cluster/kohonen/zel_segmentation_trace.h"
#include "engines/neural/zel_neural_import.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_clustering_result.h"

namespace {

using zelsegtrain::realNLS;
using zelsegtrain::status;
using zelsegtrain::trace;

// Turns a parameter file and a data source into a trained Kohonen map. readParameters copies the
// static parameter values into the agent, initialize builds a fresh model, links data source,
// import object and map into one chain and calls train, and train runs the passes over that chain.
// restoreInputResult is the other way to a usable map: it takes the agent from a result file and
// links the chain around it again. The steps share the agent's members, so readParameters has to
// run first: the others use the names, sizes and options it leaves there.
const char* const kBuildStamp = "zel Kohonen clustering 2026-12-18 00:00";


// The number after an option word of the text, as atof reads it; found is
// 0 when the text does not contain the word.
double optionValue(const char* text, const char* word, int& found) {
    // A plain substring search, so the first occurrence counts, wherever it stands in the text.
    const char* at = text != nullptr ? std::strstr(text, word) : nullptr;
    found = at != nullptr;
    // For the word "-sigma" in "-sigma 1.5 -winner 2", reading starts right behind the word and
    // gives 1.5. A missing word gives 0.0, which could also be a given value, so callers test
    // found instead of the number.
    return at != nullptr ? zelStrtodC(at + std::strlen(word), nullptr) : 0.0;
}

}  // namespace

int SegmentationAgent::readParameters(long argc, char** argv) {
    if (ZELNeuralClusteringParameters::readParameterFile(argc, argv, kBuildStamp) < 0) return 2;
    traceLevel = ZELMiningParameters::pcvTraceLevel;
    useMode = ZELClusPredParameters::cvUseMode;
    workingDirectory = ZELMiningParameters::pcvWorkingDirectory;
    optionText = ZELMiningParameters::pcvOptions;
    // An option that is absent leaves sigma or winner at the value it had before.
    if (optionText != nullptr) {
        int found = 0;
        const double s = optionValue(optionText, "-sigma", found);
        if (found) {
            sigma = s;
            trace(1, "option sigma = " + realNLS(sigma));
        }
        const double w = optionValue(optionText, "-winner", found);
        if (found) {
            winner = w;
            trace(1, "option winner = " + realNLS(winner));
        }
    }
    outlierTreatment = static_cast<long>(ZELClusteringParameters::cvOutlierTreatment);
    // Reaches a model that exists already; without one the value waits in outlierTreatment until
    // initialize makes the model.
    if (model != nullptr) model->outlierMode = static_cast<int>(outlierTreatment);
    resultFileName = ZELClusteringParameters::pcvResultFile;
    inputResultFileName = ZELClusteringParameters::pcvInputResultFile.load();
    // A limit below 1 counts as not given and becomes 9 clusters here and 10 passes below, so
    // train can rely on both being at least 1.
    maxClusters = ZELClusteringParameters::cvMaxNumberOfClusters < 1 ? 9 : ZELClusteringParameters::cvMaxNumberOfClusters;
    maxPasses = ZELClusteringParameters::cvMaxNumberOfPasses < 1 ? 10 : ZELClusteringParameters::cvMaxNumberOfPasses;
    networkModel = ZELNeuralClusteringParameters::cvNetworkModel;
    setNormalizeData(ZELNeuralClusteringParameters::cvNormalizeData);
    rows = ZELNeuralClusteringParameters::cvNbOfNetworkRows;
    columns = ZELNeuralClusteringParameters::cvNbOfNetworkColumns;
    // Zero rows ask train to derive both sides of the map from maxClusters; the column count read
    // above is then overwritten.
    deriveMapSize = rows == 0 ? 1 : 0;
    trace(1, "Parms -- UseMode: " + std::to_string(static_cast<long>(useMode)) + "  Max segs: " +
                 std::to_string(maxClusters) + "  Max passes: " + std::to_string(maxPasses) + "  Normalize: " +
                 std::to_string(getNormalizeData()) + "  ModelType: " + std::to_string(static_cast<long>(networkModel)));
    baseInput = ZELMiningParameters::pcvDataSourceInput.load();
    chainHead = baseInput;
    activeFieldNames = ZELClusPredParameters::pcvActiveFields;
    supplementaryFieldNames = ZELClusPredParameters::pcvSupplementaryFields;
    outputFieldNames = ZELClusPredParameters::pcvOutputFields;
    // The agent owns this list. It is freed and set to null first, so that a second call neither
    // leaks it nor leaves an old list behind when there is no data source or no supplementary
    // name.
    delete supplementaryFields;
    supplementaryFields = nullptr;
    if (baseInput != nullptr && supplementaryFieldNames != nullptr) {
        supplementaryFields = baseInput->getFields(*supplementaryFieldNames);
    }
    return 0;
}

// Returns 0 after a complete training, 2 when the data source or its statistics are not usable, 1
// when the map or the input chain cannot be linked, and -2 when training fails.
int SegmentationAgent::initialize() {
    deleteFilters();
    delete model;
    deleteTVKObjects();
    model = new ZELNeuralClusteringModel();
    model->agent = this;
    model->importObject = new Import(IString("Import"));
    model->network = new KohonenMapNetwork(IString("KMapNetwork"));
    // Kept from readParameters: the container made here is new.
    model->outlierMode = static_cast<int>(outlierTreatment);
    auto* map = static_cast<KohonenMapNetwork*>(model->network);
    if (workingDirectory != nullptr) trace(1, std::string(" Use LookasideBuffer in work directory: ") + workingDirectory);
    // Sigma replaces the map's own value only when it is positive, whereas the winner factor is
    // always handed over.
    if (sigma > 0) map->sigma = sigma;
    map->winnerFactor = winner;
    status(4420, 0, 0.0, -1.0, 4420);

    // Active and supplementary names share one list because loadStatistics checks both kinds of
    // field; only the active ones become map inputs further down.
    ZELArray<char*> names(nullptr, 2);
    for (const auto* list : {activeFieldNames, supplementaryFieldNames}) {
        for (long i = 0; list != nullptr && i < list->size(); ++i) names.addAsLast(list->get(i));
    }
    if (baseInput == nullptr) return 2;
    std::unique_ptr<ZELArray<ZELField*>> fields(baseInput->getFields(names));
    recordCount = model->importObject->computeStatistics(baseInput);
    if (recordCount < 0) return 2;
    if (inputResultFileName != nullptr && loadStatistics(inputResultFileName, fields.get()) < 0) return 2;

    ZELArray<char*> none(nullptr, 2);
    const ZELArray<char*>& active = activeFieldNames != nullptr ? *activeFieldNames : none;
    std::unique_ptr<ZELArray<ZELNumericField*>> continuous(baseInput->getContinuousFields(active));
    std::unique_ptr<ZELArray<ZELField*>> discrete(baseInput->getDiscreteFields(active));
    ZELArray<ZELField*> numeric(nullptr, 4);
    // The continuous fields are copied into a list of base pointers so that they can be joined
    // with the discrete ones. restoreInputResult also passes numeric before discrete; the two
    // places have to agree for a restored map to find its inputs in the trained positions.
    for (long i = 0; continuous != nullptr && i < continuous->size(); ++i) numeric.addAsLast(continuous->get(i));
    std::unique_ptr<ZELArray<ZELField*>> inputs(concatFields(&numeric, discrete.get()));
    setInputFields(inputs.get(), getNormalizeData());
    model->importObject->setInputFields(inputs.get(), getNormalizeData(), nullptr);
    // The map takes its input straight from the import object's output buffer, which is why train
    // can call process on both without passing any values.
    if (map->linkInputBuffer(model->importObject->getOutputBuffer()) != 0) return 1;
    chainHead = baseInput;
    if (buildInputChain() == -2) return 1;
    const int trained = train();
    if (trained != 0) {
        // Built after train has returned, because train may have derived rows and columns itself.
        const std::string architecture = std::to_string(model->importObject->inputSize()) + " " +
                                         std::to_string(rows) + " " + std::to_string(columns);
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4408, architecture.c_str());
        return -2;
    }
    return 0;
}

short SegmentationAgent::loadStatistics(const char* path, const ZELArray<ZELField*>* fields) {
    trace(1, std::string("Load stats from input result: ") + path);
    ZELDBasicDescrStatsResult* loaded = nullptr;
    ZEL_ResultType type = static_cast<ZEL_ResultType>(0);
    const short read = ZELDBasicDescrStatsResult::load(path, loaded, type);
    // Takes ownership before the status is looked at, so an object handed over by a failing load
    // is freed too.
    std::unique_ptr<ZELDBasicDescrStatsResult> result(loaded);
    if (read < 0 || result == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4405);
    // The loaded result is freed on return, so whatever is needed from it must be taken over
    // during this check.
    return result->checkFieldsForStatistic(fields);
}

int SegmentationAgent::train() {
    Import* import = model->importObject;
    auto* map = static_cast<KohonenMapNetwork*>(model->network);
    status(4421, 0, 0.0, 0.0, 4421);
    trace(1, "Training the neural network ");
    // The root is cut to a whole number, so the map never has more cells than maxClusters: 9 gives
    // 3 by 3, and 10 gives 3 by 3 as well.
    if (deriveMapSize) rows = columns = static_cast<long>(std::sqrt(static_cast<double>(maxClusters)));
    const std::string architecture =
        std::to_string(import->inputSize()) + " " + std::to_string(rows) + " " + std::to_string(columns);
    trace(1, "Creating Kohonen Map with architecture : " + architecture);
    // The text lists inputs, rows and columns; 5 inputs with a limit of 9 clusters give "5 3 3". A
    // nonzero code ends training before any record is read.
    const long set = map->setNetArchitecture(architecture.c_str());
    if (set != 0) return static_cast<int>(set);
    map->maxEpochs = maxPasses;
    map->initialize();
    // A map learns only outside apply mode (writeResults sets it back).
    map->applyMode = 0;
    if (appendTVKObject(import) != 0 || appendTVKObject(map) != 0) return -2;
    // Runs all maxPasses passes; no test of the quality ends the loop sooner.
    for (long pass = 1; pass <= maxPasses; ++pass) {
        // Each pass needs the cursor back at the first record, otherwise the second pass would
        // find no records to read.
        chainHead->rewind();
        import->beginEpoch();
        map->beginEpoch();
        while (chainHead->getNextRecord()) {
            import->process();
            // Must follow the import step, which fills the buffer read here; the other way round
            // the map would learn from the previous record.
            map->process();
        }
        import->endEpoch();
        map->endEpoch();
        ZELMsg::updateStatusIteration(pass, static_cast<double>(pass) / static_cast<double>(maxPasses));
        ZELMsg::updateStatusQuality(4448, map->quality);
        // The level is tested here as well as in trace, which saves formatting the text when it
        // would not be written.
        if (ZELMsg::cvTraceLevel.load() >= 2) trace(2, "Epoch " + std::to_string(pass) + " quality = " + realNLS(map->quality));
    }
    trace(1, "Number of Epochs = " + std::to_string(map->epochCount));
    return 0;
}

int SegmentationAgent::restoreInputResult() {
    status(4436, -1, 0.0, -1.0, 4436);
    const char* path = inputResultFileName != nullptr ? inputResultFileName : "";
    trace(1, std::string("Load input results file: ") + path);
    const short restored = zelNeuralRestoreAgentFromFile(zelNeuralClusteringHooks, this, path);
    // The code below needs the model and its result, so a restored agent without either one counts
    // as a failure.
    if (restored < 0 || model == nullptr || model->result == nullptr) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4405);
        return -2;
    }
    ZELArray<char*> none(nullptr, 2);
    std::unique_ptr<ZELArray<ZELField*>> fields(
        baseInput != nullptr ? baseInput->getFields(activeFieldNames != nullptr ? *activeFieldNames : none) : nullptr);
    ZELArray<ZELField*>* discrete = nullptr;
    ZELArray<ZELNumericField*>* numeric = nullptr;
    const short checked = model->result->checkFieldsForApplication(fields.get(), discrete, numeric, 1, 0);
    // Both lists are owned from here on, before the status is tested, so the early return frees
    // them. The raw pointers stay usable until the method ends.
    std::unique_ptr<ZELArray<ZELField*>> discreteOwned(discrete);
    std::unique_ptr<ZELArray<ZELNumericField*>> numericOwned(numeric);
    fields.reset();
    if (checked < 0) return checked;
    trace(1, std::string("TVKAgent restored from result file: ") + path);
    ZELArray<ZELField*> numericFields(nullptr, 4);
    for (long i = 0; numeric != nullptr && i < numeric->size(); ++i) numericFields.addAsLast(numeric->get(i));
    std::unique_ptr<ZELArray<ZELField*>> inputs(concatFields(&numericFields, discrete));
    setInputFields(inputs.get(), getNormalizeData());
    model->importObject->setInputFields(inputs.get(), getNormalizeData(), nullptr);
    KohonenMapNetwork* map = model->getKohonenNetwork();
    if (map == nullptr || map->linkInputBuffer(model->importObject->getOutputBuffer()) != 0) return 1;
    chainHead = baseInput;
    if (buildInputChain() == -2) return 1;
    // The map size comes from the restored network and replaces the one read from the parameters.
    rows = map->mapRows;
    columns = map->mapColumns;
    recordCount = chainHead->getInputSize();
    return 0;
}
