/*
 * Reads the association and sequential-pattern section of a parameter file into static members and
 * turns it into the option text for the mining kernel. Both readParameterFile forms end in
 * runReader, which receives readSections to read and reinitStaticVars to reset. readSections lets
 * the common holder read its part first, because the working directory, memory size and common
 * options go into the text that readSection builds. The sequence flag is read first in the
 * section, since it decides which later keywords are expected and which options are written.
 * sectionText and show present the same statics for diagnosis.
 */
#include "kernel/params/zel_assoc_seq_pat_parameters.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_param_words.h"

int ZELAssocSeqPatParameters::cvSeqPattern = 0;
ZELArray<const ZELDNameMapping*>* ZELAssocSeqPatParameters::pcvNameMappings = nullptr;
ZELArray<long>* ZELAssocSeqPatParameters::pcvNmpHierarchyLevels = nullptr;
ZELArray<ZELDTaxonomyPath*>* ZELAssocSeqPatParameters::pcvTaxPaths = nullptr;
char* ZELAssocSeqPatParameters::pcvCustomerIdField = nullptr;
char* ZELAssocSeqPatParameters::pcvTransactionIdField = nullptr;
char* ZELAssocSeqPatParameters::pcvItemIdField = nullptr;
char* ZELAssocSeqPatParameters::pcvTimeFormat = nullptr;
ZELDItemConstraints* ZELAssocSeqPatParameters::pcvItemConstraints = nullptr;
double ZELAssocSeqPatParameters::cvMinSupport = 0.0;
double ZELAssocSeqPatParameters::cvMinConfidence = 0.0;
long ZELAssocSeqPatParameters::cvMaxRuleSize = 0;
char* ZELAssocSeqPatParameters::pcvResultFile = nullptr;

namespace {

// Frees the path objects as well as the array, since the array holds plain pointers that this
// holder owns. A null array skips the loop through its condition, and the reference parameter lets
// the caller's static end as null.
void deletePaths(ZELArray<ZELDTaxonomyPath*>*& paths) {
    for (long i = 0; paths && i < paths->size(); ++i) delete paths->get(i);
    delete paths;
    paths = nullptr;
}

// An option word and its value, each followed by a blank.
void addOption(std::string& options, const char* word, const std::string& value) {
    // The trailing blank lets calls follow one another directly: "-sup" with 0.05 and then
    // "-maxpasses" with 3 give "-sup 0.05 -maxpasses 3 ".
    options += word;
    options += ' ';
    options += value;
    options += ' ';
}

}  // namespace

short ZELAssocSeqPatParameters::readParameterFile(long argc, char** argv, const char*) {
    return runReader(argc, argv, &readSections, &reinitStaticVars);
}

short ZELAssocSeqPatParameters::readSections(std::istream& in) {
    short status = ZELMiningParameters::readParameterFile(in, "assoc-seqpat", 0);
    if (status < 0) return status;

    std::string options = "-lit ";
    status = readSection(in, options);
    if (status < 0) {
        // Entries stored before the failure would otherwise remain as a half-filled section, so
        // the reset covers both this holder and the common one.
        reinitStaticVars();
        return status;
    }
    // The old option text may be released only now: readSection has already copied it to the end
    // of options. Releasing it earlier would lose the common options.
    reinit(pcvOptions);
    pcvOptions = zelNewStr(options.c_str());
    return 0;
}

short ZELAssocSeqPatParameters::readParameterFile(const char* path, const char* second,
                                                  const char* third) {
    // The strings must outlive the call and the vector must not change size after this point,
    // because argv points into their storage. A null argument becomes an empty word, so the count
    // stays at 4 and the path stays at argv[1].
    std::vector<std::string> words = {"dummy-exec", path ? path : "", second ? second : "",
                                      third ? third : ""};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return readParameterFile(4, argv.data());
}

short ZELAssocSeqPatParameters::readSection(std::istream& in, std::string& options) {
    // An integer other than 1 selects associations; the stored flag is normalised to 0 or 1.
    cvSeqPattern = readInteger("sequential-patterns", in) == 1 ? 1 : 0;
    if (cvSeqPattern) options += "-seq ";

    // Lists grow as entries arrive: a count never sizes an allocation, and
    // the end of the input ends the list with 2018 for the empty name.
    long count = readInteger("name-mappings", in);
    delete pcvNameMappings;
    pcvNameMappings = new ZELArray<const ZELDNameMapping*>(nullptr, 2);
    // The levels run parallel to the mappings: entry i of one list belongs to entry i of the
    // other, so both are rebuilt together and extended together below.
    reinit(pcvNmpHierarchyLevels);
    pcvNmpHierarchyLevels = new ZELArray<long>(0, 2);
    // A zero or negative count reads no entries and leaves both lists present but empty.
    for (long i = 0; i < count; ++i) {
        long level = zelParamReadWordInteger(in);
        char* name = nullptr;
        ZELBuffer::getLine(in, name, 1, 1);
        // Releases the line at the end of the pass and on the error return, where the name is
        // still needed for the message.
        std::unique_ptr<char[]> owned(name);
        const ZELDNameMapping* mapping = ZELDNameMapping::get(name);
        if (mapping == nullptr) {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2018, name);
        }
        pcvNameMappings->addAsLast(mapping);
        pcvNmpHierarchyLevels->addAsLast(level);
    }

    count = readInteger("taxonomy-paths", in);
    deletePaths(pcvTaxPaths);
    pcvTaxPaths = new ZELArray<ZELDTaxonomyPath*>(nullptr, 2);
    for (long i = 0; i < count; ++i) {
        short pathStatus = 0;
        // The constructor reports failure through pathStatus, so the object exists even then; the
        // unique_ptr deletes it on the early return, and release hands a good path to the list.
        std::unique_ptr<ZELDTaxonomyPath> path(new ZELDTaxonomyPath(pathStatus, in));
        if (pathStatus < 0) return pathStatus;
        pcvTaxPaths->addAsLast(path.release());
    }

    if (cvSeqPattern) zelParamTake(pcvCustomerIdField, readString("customer-id-field", in, 1));
    zelParamTake(pcvTransactionIdField, readString("transaction-id-field", in, 1));
    zelParamTake(pcvItemIdField, readString("item-id-field", in, 1));
    const ZELDataSourceInput* source = pcvDataSourceInput.load();
    // Associations have no customer field, so its place is null and the loop passes over it. The
    // check runs after the three names are read and stops at the first negative status.
    const char* const checked[] = {cvSeqPattern ? pcvCustomerIdField : nullptr,
                                   pcvTransactionIdField, pcvItemIdField};
    for (const char* name : checked) {
        if (name == nullptr) continue;
        short check = zelParamCheckField(source, name, ZEL_PARAM_CATEGORICAL);
        if (check < 0) return check;
    }
    if (cvSeqPattern) zelParamTake(pcvTimeFormat, readString("time-format", in, 1));

    delete pcvItemConstraints;
    // Set to null before reading, so that neither a missing definition nor a failed one leaves a
    // pointer to the deleted object.
    pcvItemConstraints = nullptr;
    if (ZELBuffer::checkOptionalToken(in, "item-constraints")) {
        short constraintStatus = 0;
        std::unique_ptr<ZELDItemConstraints> constraints(new ZELDItemConstraints(constraintStatus, in));
        if (constraintStatus < 0) return -2;
        // A definition without entries is dropped, so a null pointer is the single sign for "no
        // constraints" that sectionText relies on.
        if (constraints->size() > 0) pcvItemConstraints = constraints.release();
    }

    cvMinSupport = readOptionalReal("min-support", in, cvMinSupport);
    // Zero counts as a given value here and is written as an option, while a negative value
    // suppresses it. The maximum rule size below differs: there 0 means no option.
    if (cvMinSupport >= 0) addOption(options, "-sup", zelParamRealText(cvMinSupport));
    cvMinConfidence = readOptionalReal("min-confidence", in, cvMinConfidence);
    // The confidence is read and stored for sequential patterns too, but only associations pass it
    // on.
    if (!cvSeqPattern && cvMinConfidence >= 0) {
        addOption(options, "-conf", zelParamRealText(cvMinConfidence));
    }
    cvMaxRuleSize = readOptionalInteger("max-rule-size", in, cvMaxRuleSize);
    if (cvMaxRuleSize > 0) addOption(options, "-maxpasses", zelParamIntText(cvMaxRuleSize));

    zelParamTake(pcvResultFile, readString("result-file", in, 1));
    addOption(options, "-out", pcvResultFile ? pcvResultFile : "");
    if (pcvWorkingDirectory && *pcvWorkingDirectory) addOption(options, "-space", pcvWorkingDirectory);
    if (cvMemorySize > 0) addOption(options, "-mem", zelParamIntText(cvMemorySize));
    // The common options come last, after the pieces built here.
    if (pcvOptions) {
        options += ' ';
        options += pcvOptions;
    }
    return 0;
}

int ZELAssocSeqPatParameters::taxonomyPresent() { return pcvTaxPaths && pcvTaxPaths->size() > 0; }

int ZELAssocSeqPatParameters::nameMappingsPresent() {
    return pcvNameMappings && pcvNameMappings->size() > 0;
}

void ZELAssocSeqPatParameters::reinitStaticVars() {
    ZELMiningParameters::reinitStaticVars();
    // Only the array is deleted here, unlike the taxonomy paths, which go together with their
    // array.
    delete pcvNameMappings;   // the mappings belong to their registry
    pcvNameMappings = nullptr;
    reinit(pcvNmpHierarchyLevels);
    deletePaths(pcvTaxPaths);
    reinit(pcvCustomerIdField);
    reinit(pcvTransactionIdField);
    reinit(pcvItemIdField);
    reinit(pcvTimeFormat);
    reinit(pcvResultFile);
    delete pcvItemConstraints;
    pcvItemConstraints = nullptr;
    cvSeqPattern = 0;
    cvMinSupport = 0.0;
    cvMinConfidence = 0.0;
    cvMaxRuleSize = 0;
}

std::string ZELAssocSeqPatParameters::sectionText() {
    // The customer and time-format lines appear only for sequential patterns, matching what
    // readSection reads in that mode.
    std::string text = cvSeqPattern ? "Sequential Patterns requested. \n" : "Associations requested. \n";
    if (cvSeqPattern) showLine(text, "Customer id field:     ", pcvCustomerIdField);
    showLine(text, "Name mappings present: ", static_cast<long>(nameMappingsPresent()));
    showLine(text, "Taxonomy present:      ", static_cast<long>(taxonomyPresent()));
    showLine(text, "Transaction id field:  ", pcvTransactionIdField);
    showLine(text, "Item id field:         ", pcvItemIdField);
    if (cvSeqPattern) showLine(text, "Time format field:     ", pcvTimeFormat);
    showLine(text, "Min support:           ", cvMinSupport);
    showLine(text, "Min confidence:        ", cvMinConfidence);
    showLine(text, "Max rule size:         ", cvMaxRuleSize);
    showLine(text, "Result file:           ", pcvResultFile);
    text += pcvItemConstraints ? pcvItemConstraints->showText() : "No item constraints specified.\n";
    return text;
}

void ZELAssocSeqPatParameters::show() {
    ZELMiningParameters::show();
    zelDiagnostic(sectionText());
}
