/*
 * Assembles the record inputs that feed a neural network, restores an agent and its contained
 * objects from a stream, and writes the model or the agent to a file. buildInputChain stacks up to
 * three filters on the base input, each reading from the one before it, and chainHead names the
 * topmost. It takes the fields and normalisation settings from the model, so those are set first.
 * The free functions at the end turn a file, a text in memory or a parsed document into a
 * classic-locale stream and pass it to an engine's hook; zelNeuralStartScoring then builds the
 * chain and readies the network.
 */
#include "engines/neural/zel_neural_agent.h"

#include <chrono>
#include <climits>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engines/neural/zel_neural_fields.h"
#include "engines/neural/zel_neural_import.h"
#include "engines/neural/zel_neural_stream.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "platform/tvk/tvk_backprop.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"

void zelNeuralErrorHandler(long number, char* text1, char* text2, char* text3, char* text4,
                           char* text5) {
    // A null text becomes an empty string, so the five arguments keep their positions in the
    // message.
    auto text = [](const char* t) { return t != nullptr ? t : ""; };
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(2), number, text(text1),
                                     text(text2), text(text3), text(text4), text(text5), nullptr);
    // The lambda hands out the same pointers, so the texts can be freed only after iexception has
    // returned. They must come from new[]; deleting a null one does nothing.
    delete[] text1;
    delete[] text2;
    delete[] text3;
    delete[] text4;
    delete[] text5;
}

ZELNeuralAgent::ZELNeuralAgent(const IString& name) : TVKAgent(name, ZEL_NEURAL_TYPE_AGENT) {
    setErrHandler(zelNeuralErrorHandler);
    // Setting the input fields later moves the state to 2.
    setObjectState(1);
    baseInput = nullptr;
    chainHead = nullptr;
}

ZELNeuralAgent::~ZELNeuralAgent() { deleteFilters(); }

// Each filter was built over the one below it, so deletion runs from the top of the chain down.
// The pointers are cleared because both the destructor and every buildInputChain call come through
// here, often with some filters never made.
void ZELNeuralAgent::deleteFilters() {
    delete sampleFilter;
    sampleFilter = nullptr;
    delete lookasideBuffer;
    lookasideBuffer = nullptr;
    delete normalizeFilter;
    normalizeFilter = nullptr;
    // Without this the head would still point at a deleted filter.
    chainHead = baseInput;
}

int ZELNeuralAgent::restore(std::istream& in) {
    if (in.fail()) return 0;
    // The look-ahead puts the stream back where it was, so either branch reads the agent's record
    // from its start.
    if (recordWithoutParameters(in)) {
        // A stream written before the agent registered its parameters: the
        // record is read by a bare object and the parameters keep their
        // defaults.
        TVKObject bare(getName(), getType());
        // The bare object reports through the agent's handler, so a failure in this older form of
        // record raises the same messages.
        bare.setErrHandler(getErrHandler());
        if (!bare.restore(in)) return 0;
    } else if (!TVKObject::restore(in)) {
        return 0;
    }
    // The agent's own record has been consumed by now, so the stream stands at the first contained
    // object.
    return zelNeuralRestoreObjects(
        in, [this](TVKObject* object) { return appendTVKObject(object); }, this);
}

bool ZELNeuralAgent::recordWithoutParameters(std::istream& in) const {
    if (getParameterCount() == 0) return false;
    // A stream that cannot tell its position cannot be rewound either, so nothing is read from it
    // and the record takes the normal route.
    const std::streampos start = in.tellg();
    if (start == std::streampos(-1)) return false;
    std::string word;
    long count = -1;
    in >> std::setw(TVK_MAX_WORD + 1) >> word >> count;
    // A record that starts with "TVKObject 0" matches; a count of 3, or a count that is not a
    // number, does not. The width set above bounds how much of a long unbroken word is read.
    const bool without = !in.fail() && word == "TVKObject" && count == 0;
    // The trial read may have left the fail or end-of-file flag set, and seekg does not move a
    // failed stream, so the flags are cleared first.
    in.clear();
    in.seekg(start);
    return without;
}

void ZELNeuralAgent::setInputFields(const ZELArray<ZELField*>* inputs, int normalization) {
    getModel()->setInputFields(inputs, normalization);
    setObjectState(2);
}

void ZELNeuralAgent::setInputAndTargetFields(const ZELArray<ZELField*>* inputs,
                                             int normalization, ZELField* target,
                                             int targetFlag) {
    getModel()->setInputAndTargetFields(inputs, normalization, target, targetFlag);
    setObjectState(2);
}

// When a later step fails, the filters made so far stay in their members, and the next call or the
// destructor deletes them.
short ZELNeuralAgent::buildInputChain() {
    ZELNeuralModel* model = getModel();
    // This also resets chainHead to the current baseInput, so a base input exchanged since the
    // last call is picked up here.
    deleteFilters();
    if (baseInput == nullptr) return -2;
    if (model->normalizationMode == 0) {
        short status = 0;
        const long n = model->inputFields != nullptr ? model->inputFields->size() : 0;
        for (long i = 0; i < n; ++i) {
            const ZELField* field = model->inputFields->get(i);
            if (field->type != ZEL_CATEGORICAL && field->type != ZEL_BINARY) continue;
            const long categories = zelNeuralCategoryCount(field);
            // Two categories pass, three do not.
            if (categories < 3) continue;
            ZELString count = ZELString::fromInt(categories);
            ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(2), 4442,
                                             (field->name != nullptr ? field->name : ""), count.c_str(), nullptr,
                                             nullptr, nullptr, nullptr);
            // The loop goes on after a failure, so one run reports all offending fields and not
            // just the first.
            status = -2;
        }
        if (status != 0) return status;
    } else {
        normalizeFilter = new ZELNeuralNormalizeFilter(baseInput);
        normalizeFilter->setOutlierMode(model->outlierMode);
        normalizeFilter->setFields(model->inputFields, model->normalizationMode,
                                   model->targetField, model->targetFlag);
        // From here on the next filter reads normalised records instead of the base input.
        chainHead = normalizeFilter;
    }
    if (workingDirectory != nullptr) {
        ZELArray<ZELNumericField*> numeric(nullptr, 4);
        ZELArray<ZELCategoricalField*> categorical(nullptr, 4);
        // Sorts one field into the numeric or the categorical list. A null field, such as the
        // target of a model without one, is skipped, and so is a field that is neither numeric by
        // type nor a ZELCategoricalField.
        auto add = [&](ZELField* field) {
            if (field == nullptr) return;
            if (field->type == ZEL_CONTINUOUS || field->type == ZEL_DISCRETE_NUMERIC ||
                field->type == ZEL_NUMERIC) {
                numeric.addAsLast(static_cast<ZELNumericField*>(field));
            } else if (auto* c = dynamic_cast<ZELCategoricalField*>(field)) {
                categorical.addAsLast(c);
            }
        };
        const long n = model->inputFields != nullptr ? model->inputFields->size() : 0;
        for (long i = 0; i < n; ++i) add(model->inputFields->get(i));
        add(model->targetField);
        // The buffer goes over the normalise filter when there is one. It is stored in its member
        // before the fields are set, so the early return does not leak it.
        lookasideBuffer = new ZELLookasideBuffer(chainHead);
        if (lookasideBuffer->setInputBufferFields(&numeric, &categorical) < 0) return -2;
        chainHead = lookasideBuffer;
    }
    // Sampling comes last, so it works on what the filters below deliver. An outFraction of 0
    // leaves the filter out whatever inFraction is.
    if (outFraction > 0) {
        sampleFilter = new ZELInSampleFilter(chainHead);
        if (sampleFilter->setSampleAlternate(inFraction, outFraction) < 0) return -2;
        chainHead = sampleFilter;
    }
    return chainHead->open();
}

namespace {

short resultFileFailure(const char* path) {
    ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, path != nullptr ? path : "");
    return -2;
}

}  // namespace

short ZELNeuralAgent::writeResultFile(const char* path) {
    short status = 0;
    bool streamFailed = false;
    // The lambda's answer tells zelReplaceFile whether the new document may take the place of the
    // old file.
    const bool written = zelReplaceFile(path, [&](std::ostream& file) {
        {
            // The inner block destroys the XML stream before the flush, so anything it writes at
            // its end is covered by the check of the file's state.
            ZELUXMLostream out(file);
            status = getModel()->writePMML(out);
        }
        // Write errors can stay hidden in the buffer until it is flushed, so the state is taken
        // afterwards.
        file.flush();
        streamFailed = !file;
        zelEngineFaultPoint("convert");
        return status >= 0 && !streamFailed;
    });
    if (written) return status;
    // A document the model refused keeps its own status; a file that could
    // not be made or written names the path.
    if (status < 0 && !streamFailed) return status;
    return resultFileFailure(path);
}

// The agent is saved to memory first, so a failed save leaves the file untouched. A write that
// fails later may leave part of the text appended. Success is 1 here, not 0.
short ZELNeuralAgent::appendToFile(const char* path) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    if (!save(text)) return -2;
    std::ofstream file;
    // A null path leaves the file unopened and so ends in the same failure as a path that cannot
    // be opened.
    if (path != nullptr) file.open(path, std::ios::binary | std::ios::app);
    if (!file.is_open()) return resultFileFailure(path);
    const std::string saved = text.str();
    size_t start = 0;
    // Copies the text piece by piece, with zelEndLine in place of each newline: "a\nb" gives a, a
    // line end, and then b from the write after the loop. That last write is empty when the text
    // ends in a newline.
    for (size_t end = saved.find('\n'); end != std::string::npos; end = saved.find('\n', start)) {
        file.write(saved.data() + start, static_cast<std::streamsize>(end - start));
        file << zelEndLine;
        start = end + 1;
    }
    file.write(saved.data() + start, static_cast<std::streamsize>(saved.size() - start));
    file.flush();
    return file ? 1 : resultFileFailure(path);
}

void ZELNeuralAgent::wait(long seconds) {
    if (seconds <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The time left is worked out anew on each pass, so a sleep that ends early is followed by
    // another for the remainder.
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(until - now);
    }
}

ZELArray<ZELField*>* ZELNeuralAgent::concatFields(const ZELArray<ZELField*>* numeric,
                                                  const ZELArray<ZELField*>* others) {
    auto* list = new ZELArray<ZELField*>(nullptr, 4);
    for (const ZELArray<ZELField*>* part : {numeric, others}) {
        // A null list counts as empty; with both null the caller still gets a list to delete.
        if (part == nullptr) continue;
        for (long i = 0; i < part->size(); ++i) list->addAsLast(part->get(i));
    }
    return list;
}

short ZELNeuralAgent::initResultStatistics(ZELDBasicDescrStatsResult* result,
                                           const ZELArray<ZELField*>* numericInputs,
                                           const ZELArray<ZELField*>* categoricalInputs,
                                           const ZELArray<ZELField*>* outputs,
                                           ZELField* target, long targetIndicator) {
    ZELArray<ZELNumericField*> continuous(nullptr, 4);
    ZELArray<ZELField*> discrete(nullptr, 4);
    ZELArray<long> continuousUse(0, 4);
    ZELArray<long> discreteUse(0, 4);
    // Each field and its indicator are added together, so position i of a usage list belongs to
    // position i of its field list. The cast is unchecked: a field sent here as continuous must be
    // a ZELNumericField.
    auto add = [&](ZELField* field, long indicator, bool asContinuous) {
        if (asContinuous) {
            continuous.addAsLast(static_cast<ZELNumericField*>(field));
            continuousUse.addAsLast(indicator);
        } else {
            discrete.addAsLast(field);
            discreteUse.addAsLast(indicator);
        }
    };
    if (numericInputs != nullptr)
        for (long i = 0; i < numericInputs->size(); ++i) add(numericInputs->get(i), 0, true);
    if (categoricalInputs != nullptr)
        for (long i = 0; i < categoricalInputs->size(); ++i)
            add(categoricalInputs->get(i), 0, false);
    // Inputs are sorted by the list they came in, outputs and target by type, so a discrete
    // numeric target goes to the discrete list. Two numeric inputs, one categorical input and a
    // continuous target with indicator 1 give continuous usage 0, 0, 1 and discrete usage 0.
    if (outputs != nullptr)
        for (long i = 0; i < outputs->size(); ++i)
            add(outputs->get(i), -1, outputs->get(i)->type == ZEL_CONTINUOUS);
    if (target != nullptr) add(target, targetIndicator, target->type == ZEL_CONTINUOUS);
    // The four lists are locals and end with this call.
    return result->initialize(&continuous, &discrete, &continuousUse, &discreteUse);
}

short zelNeuralStartScoring(ZELNeuralAgent* agent, ZELNeuralModel* model, BackPropNetwork* network) {
    const short status = agent->buildInputChain();
    // A chain that fails leaves the network's mode and epochs untouched.
    if (status < 0) return status;
    network->applyMode = 1;
    model->importObject->beginEpoch();
    network->beginEpoch();
    return 0;
}

short zelNeuralReportUnreadable(const char* what) {
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(2), 4405, what != nullptr ? what : "",
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    return -2;
}

short zelNeuralReportUnrestorable(const char* agentName, const char* file) {
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(2), 4002, "", agentName,
                                     file != nullptr ? file : "", nullptr, nullptr, nullptr);
    return -2;
}

short zelNeuralParseModelText(const void* text, long byteLength, const ZELLangContext* context,
                              ZELDOMDocument& doc) {
    // The length is narrowed to unsigned int below, so a value that would not fit is refused here.
    // A length of 0 goes on to the parser.
    if (text == nullptr || byteLength < 0 || byteLength > static_cast<long>(UINT_MAX)) return -2;
    ZELDMemData data{static_cast<const char*>(text), static_cast<unsigned int>(byteLength), nullptr};
    return ZELDOMDocument::parseDocument(data, 0, context, doc);
}

short zelNeuralRestoreAgentFromFile(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                    const char* path) {
    // A null path is opened as an empty name, fails, and is reported as unreadable.
    std::ifstream in(path != nullptr ? path : "", std::ios::binary);
    if (!in) return zelNeuralReportUnreadable(path);
    // The numbers in the stream use a decimal point, whatever the global locale says.
    in.imbue(std::locale::classic());
    return hooks.restoreAgentFromStream(agent, in, path);
}

short zelNeuralRestoreAgentFromBuffer(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                      const char* text, const char* path) {
    std::istringstream in(text != nullptr ? text : "");
    in.imbue(std::locale::classic());
    return hooks.restoreAgentFromStream(agent, in, path);
}

short zelNeuralBindAgentFromPMML(const ZELNeuralHooks& hooks, ZELNeuralAgent* agent,
                                 ZELDBasicDescrStatsResult* result, ZELDOMDocument& doc) {
    // The section is a new[] array owned here. The string stream keeps its own copy of the text.
    std::unique_ptr<char[]> section(getnewV6Section(doc));
    std::istringstream in(section != nullptr ? section.get() : "");
    in.imbue(std::locale::classic());
    return hooks.bindAgent(agent, result, in);
}
