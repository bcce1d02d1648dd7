// engines/neural/zel_neural_agent.h
// The agent base of every neural engine, the library error handler, and the
// per-engine hooks.
//
// ZELNeuralAgent is a library agent (type 1122) that restores its contained
// objects from a network stream, holds the record input chain that feeds the
// network, and links to its model container. Every library error of the agent
// and its objects goes through zelNeuralErrorHandler.
//
// Ownership: the agent owns its contained objects (through the library agent)
// and the filters that buildInputChain created; not its base input.
// Threads: an agent, its objects and its filters belong to one engine handle.
//
// Hooks. Each scoring library implements zelNeuralRestoreAgentFromStream,
// zelNeuralBindAgent, zelNeuralLoadAgentFromPMML and
// zelNeuralLoadAgentFromModel for its own agent, under those names, and
// publishes them as one ZELNeuralHooks table. The shared code calls the
// hooks only through a table, so the libraries' bodies live side by side in
// one process and in one test program.
#ifndef ZEL_NEURAL_AGENT_H
#define ZEL_NEURAL_AGENT_H

#include <istream>
#include <memory>
#include <type_traits>

#include "engines/neural/zel_neural_model.h"
#include "engines/neural/zel_neural_normalize_filter.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/foundation/zel_dom_document.h"
#include "platform/tvk/tvk_object.h"

// Reports the library's error as message number (severity -2, component 2)
// with the five texts as its first five arguments, then frees the texts.
void zelNeuralErrorHandler(long number, char* text1, char* text2, char* text3, char* text4,
                           char* text5);

class BackPropNetwork;

class ZELNeuralAgent : public TVKAgent {
public:
    // Library agent of the name and type 1122 with zelNeuralErrorHandler,
    // object state 1 and no base input: a training run takes its data source
    // from the parameters when it reads them, a scoring handle sets its feeder,
    // so a scoring handle never looks at a training run's data source.
    explicit ZELNeuralAgent(const IString& name);
    // Deletes the filters that buildInputChain created.
    ~ZELNeuralAgent() override;

    // 0 for a failed stream. Reads the agent's own record, then object
    // records until the end of the stream, appending each to the table. 0
    // when anything fails: a record, an unknown type, an eleventh object;
    // else 1. An agent record without parameters (a stream written before
    // the agent registered any) is read too; the parameters keep their
    // defaults.
    int restore(std::istream& in) override;

    virtual ZELNeuralModel* getModel() = 0;

    void setInputFields(const ZELArray<ZELField*>* inputs, int normalization);
    void setInputAndTargetFields(const ZELArray<ZELField*>* inputs, int normalization,
                                 ZELField* target, int targetFlag);

    // Without normalisation, every categorical input (types 0 and 5) with
    // three or more categories raises 4442 (name, count) and the answer is
    // -2. With normalisation a ZELNeuralNormalizeFilter goes over the base
    // input and becomes the chain head. With a working directory a
    // lookaside buffer over the numeric (types 1, 2, 4) and categorical
    // input fields and the target follows; with a positive out-fraction an
    // in-sample filter alternating in-fraction and out-fraction records.
    // Then the chain head is opened and its status returned; -2 without a
    // base input. A second call replaces the filters of the first.
    [[nodiscard]] short buildInputChain();

    // The model's PMML document as the whole file at path (zelReplaceFile:
    // on any failure the file that was there stays as it was, and no part
    // of the document is left behind): the writePMML status; -2 after 2023
    // (the path) when the file cannot be made or written. The engines'
    // fault point "convert" lies after the document is written.
    [[nodiscard]] short writeResultFile(const char* path);
    // Appends the agent's save to the file, with CR LF line ends: 1; -2
    // when the file cannot be opened or written.
    [[nodiscard]] short appendToFile(const char* path);

    // A new list (the caller deletes it, not the fields): numeric, then others.
    static ZELArray<ZELField*>* concatFields(const ZELArray<ZELField*>* numeric,
                                             const ZELArray<ZELField*>* others);
    // Sorts the fields into continuous and discrete lists with usage
    // indicators (inputs 0, outputs -1, target targetIndicator) and
    // initialises the result with them; its status.
    [[nodiscard]] static short initResultStatistics(ZELDBasicDescrStatsResult* result,
                                      const ZELArray<ZELField*>* numericInputs,
                                      const ZELArray<ZELField*>* categoricalInputs,
                                      const ZELArray<ZELField*>* outputs, ZELField* target,
                                      long targetIndicator);

    // Waits until the given number of seconds has passed on the steady clock,
    // sleeping (never spinning); 0 or less returns at once.
    static void wait(long seconds);

    // Lets the contained-object table take an object (tests and builders).
    int addObject(TVKObject* object) { return appendTVKObject(object); }

    ZELDataInput* baseInput = nullptr;
    long recordCount = -1;
    ZELNeuralNormalizeFilter* normalizeFilter = nullptr;   // owned
    ZELLookasideBuffer* lookasideBuffer = nullptr;         // owned
    ZELInSampleFilter* sampleFilter = nullptr;             // owned
    long inFraction = 0;
    long outFraction = 0;
    ZELDataInput* chainHead = nullptr;
    const char* workingDirectory = nullptr;                // not owned
    const char* optionText = nullptr;                      // not owned

protected:
    // Deletes the filters, the last built first; the chain head becomes the
    // base input.
    void deleteFilters();

private:
    // Whether the agent's record at the stream's position holds no
    // parameter while the agent registered some; the position is kept.
    bool recordWithoutParameters(std::istream& in) const;
};

// The per-library hooks (see the top).
struct ZELNeuralHooks {
    short (*restoreAgentFromStream)(ZELNeuralAgent* agent, std::istream& in, const char* path);
    short (*bindAgent)(ZELNeuralAgent* agent, ZELDBasicDescrStatsResult* result, std::istream& in);
    short (*loadAgentFromPMML)(ZELNeuralAgent* agent, const void* text, long byteLength,
                               int reserved, const ZELLangContext* context);
    short (*loadAgentFromModel)(ZELNeuralAgent* agent, const void* text, long byteLength,
                                int reserved, const ZELLangContext* context);
};

// Readies an opened agent for scoring: builds its input chain, then puts
// the network into apply mode and begins an epoch of the model's Import
// object and of the network. The chain's status when it fails, else 0.
[[nodiscard]] short zelNeuralStartScoring(ZELNeuralAgent* agent, ZELNeuralModel* model, BackPropNetwork* network);

// Reports 4405 naming what could not be read (a file or an element; null
// as empty) and returns -2.
short zelNeuralReportUnreadable(const char* what);
// Reports 4002 for an agent (agentName) that the old result file (null as
// empty) could not restore, and returns -2.
short zelNeuralReportUnrestorable(const char* agentName, const char* file);

// Parses the text of a stored model (the hooks' loadAgentFromPMML) into doc,
// validation off, with the context's code pages: the parser's status; -2
// for a null text or a length outside 0 .. 2^32 - 1.
[[nodiscard]] short zelNeuralParseModelText(const void* text, long byteLength, const ZELLangContext* context,
                                            ZELDOMDocument& doc);

// The bind of a back-propagation library (its bindAgent after the type
// checks): restores the agent from the stream, takes its "Import" object and
// the back-propagation network networkName, and replaces the agent's
// container by a new one (Agent::model's type) linked both ways with the
// agent and the result, which it takes over from owned. The container's
// target is the result's field targetName, its outlier mode the result's
// outlier treatment, its normalization mode the agent's normalize-data
// setting. 0; unrestorable()'s status when the stream fails or either object
// is missing (the result is deleted, the agent keeps its container).
template <class Agent, class Result>
[[nodiscard]] short zelNeuralBindBackPropAgent(Agent& agent, std::unique_ptr<ZELDBasicDescrStatsResult> owned,
                                               Result& result, const char* targetName, std::istream& in,
                                               const char* networkName, short (*unrestorable)()) {
    if (agent.restore(in) == 0) return unrestorable();
    auto* import = dynamic_cast<Import*>(agent.getTVKObject(IString("Import"), ZEL_NEURAL_TYPE_IMPORT));
    auto* network = dynamic_cast<BackPropNetwork*>(agent.getTVKObject(IString(networkName), TVK_TYPE_BACKPROP));
    if (import == nullptr || network == nullptr) return unrestorable();
    delete agent.model;
    agent.model = new std::remove_pointer_t<decltype(agent.model)>();
    auto* model = agent.model;
    model->agent = &agent;
    model->result = owned.release();
    model->networkResult = &result;
    result.model = model;
    model->target = const_cast<ZELField*>(result.findFieldByName(targetName));
    model->importObject = import;
    model->network = network;
    model->outlierMode = static_cast<int>(result.outlierTreatment);
    model->normalizationMode = agent.getNormalizeData();
    return 0;
}

// A hook's restoreAgentFromStream: reads the old result file of type Result
// from the stream (4405 naming path and -2 when it fails), then hands it to
// bind with the rest of the stream.
template <class Result>
[[nodiscard]] short zelNeuralRestoreResultAndBind(ZELNeuralAgent* agent, std::istream& in, const char* path,
                                                  short (*bind)(ZELNeuralAgent*, ZELDBasicDescrStatsResult*,
                                                                std::istream&)) {
    short status = 0;
    auto result = std::make_unique<Result>(status, in, path);
    if (status < 0) return zelNeuralReportUnreadable(path);
    return bind(agent, result.release(), in);
}

// Opens the file (binary, so CR LF stays as it is) and calls the table's
// restoreAgentFromStream with it and the path; -2 after message 4405 when
// the file cannot be opened.
[[nodiscard]] short zelNeuralRestoreAgentFromFile(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                    const char* path);
// The same over a text held in memory.
[[nodiscard]] short zelNeuralRestoreAgentFromBuffer(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                      const char* text, const char* path);
// Calls the table's bindAgent (which takes over result) with a stream over
// the text of the document's X-ZELCheckSection, an empty one without it
// (the bind then reports its restore failure). The stream reads numbers in
// the classic locale; the process's locale is never switched.
[[nodiscard]] short zelNeuralBindAgentFromPMML(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                               ZELDBasicDescrStatsResult* result, ZELDOMDocument& doc);

#endif
