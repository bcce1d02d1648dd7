// tests/engines/predict/zel_rbf_setup_support.h
// The parameter holders of an RBF run set by hand over a small in-memory
// data source, and put back as they were when the object ends.
#ifndef ZEL_RBF_SETUP_SUPPORT_H
#define ZEL_RBF_SETUP_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "kernel/foundation/zel_array.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "tests/kernel/data/zel_test_source.h"

namespace rbfsetup {

// A test source whose size is unknown (-1).
class UnsizedSource : public TestSource {
public:
    using TestSource::TestSource;
    // The rows are still delivered; just their number is withheld, so a user of the source has to
    // find it out by reading.
    long getInputSize() override { return -1; }
};

// A test source that announces a given size (-1: unknown).
class AnnouncedSource : public TestSource {
public:
    // Has one column and no rows, so the announced size is independent of what can be read.
    explicit AnnouncedSource(long size) : TestSource({"x"}, {}), announced(size) {}
    long getInputSize() override { return announced; }
    long announced;
};

class RunParameters {
public:
    // Saves the four plain values, then sets the source and training mode with fractions 200 and
    // 100. The accuracy is saved but left as it is, for tests that change it. The pointer holders
    // are not saved, so only one RunParameters may exist at a time, and the source must outlive
    // it.
    explicit RunParameters(ZELDataSourceInput* source) {
        saved.useMode = ZELClusPredParameters::cvUseMode;
        saved.inFraction = ZELPredictionParameters::cvInFraction;
        saved.outFraction = ZELPredictionParameters::cvOutFraction;
        saved.accuracy = ZELValuePredictionParameters::cvAccuracy;
        ZELMiningParameters::pcvDataSourceInput.store(source);
        ZELClusPredParameters::cvUseMode = ZEL_USE_TRAINING;
        ZELPredictionParameters::cvInFraction = 200;
        ZELPredictionParameters::cvOutFraction = 100;
    }
    // Sets the pointer holders to null, whatever they held before. This body runs before the
    // members are destroyed, so no holder points at freed names or texts.
    ~RunParameters() {
        ZELMiningParameters::pcvDataSourceInput.store(nullptr);
        ZELClusPredParameters::pcvActiveFields = nullptr;
        ZELClusPredParameters::pcvSupplementaryFields = nullptr;
        ZELClusPredParameters::pcvOutputFields = nullptr;
        ZELPredictionParameters::pcvPredictedField = nullptr;
        ZELMiningParameters::pcvOptions = nullptr;
        ZELMiningParameters::pcvWorkingDirectory = nullptr;
        ZELClusPredParameters::cvUseMode = saved.useMode;
        ZELPredictionParameters::cvInFraction = saved.inFraction;
        ZELPredictionParameters::cvOutFraction = saved.outFraction;
        ZELValuePredictionParameters::cvAccuracy = saved.accuracy;
    }
    RunParameters(const RunParameters&) = delete;
    RunParameters& operator=(const RunParameters&) = delete;

    void active(std::vector<std::string> names) { ZELClusPredParameters::pcvActiveFields = list(activeNames, names); }
    void supplementary(std::vector<std::string> names) {
        ZELClusPredParameters::pcvSupplementaryFields = list(suppNames, names);
    }
    void output(std::vector<std::string> names) { ZELClusPredParameters::pcvOutputFields = list(outputNames, names); }
    // The holder takes a writable char pointer, so the name is copied into a member that lives as
    // long as this object. A second call replaces the text and sets the pointer anew.
    void predicted(const char* name) {
        target = name;
        ZELPredictionParameters::pcvPredictedField = target.data();
    }
    void workingDirectory(const std::string& path) {
        directory = path;
        ZELMiningParameters::pcvWorkingDirectory = directory.data();
    }
    void options(const char* text) {
        optionText = text;
        ZELMiningParameters::pcvOptions = optionText.data();
    }

private:
    // The array holds pointers into texts, so the two have to be kept and replaced together.
    struct Names {
        std::vector<std::string> texts;
        std::unique_ptr<ZELArray<char*>> array;
    };
    // The strings are moved to their final place before their addresses are taken. Short strings
    // keep their characters inside the string object, so pointers taken earlier could end up in
    // the wrong place. Another call for the same Names frees the previous array.
    static ZELArray<char*>* list(Names& n, std::vector<std::string> names) {
        n.texts = std::move(names);
        n.array = std::make_unique<ZELArray<char*>>(nullptr, 4);
        for (std::string& s : n.texts) n.array->addAsLast(s.data());
        return n.array.get();
    }

    struct {
        ZEL_UseMode useMode;
        long inFraction;
        long outFraction;
        double accuracy;
    } saved{};
    Names activeNames, suppNames, outputNames;
    std::string target, optionText, directory;
};

// Copies the names into strings so that they can be compared by content and not by address. A null
// list gives an empty vector.
inline std::vector<std::string> names(const ZELArray<char*>* list) {
    std::vector<std::string> out;
    for (long i = 0; list != nullptr && i < list->size(); ++i) out.emplace_back(list->get(i));
    return out;
}

}  // namespace rbfsetup

#endif
