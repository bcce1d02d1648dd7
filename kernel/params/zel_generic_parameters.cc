/*
 * Reads the "generic-kernel" section of a parameter file into static members, and prints or frees
 * them again. The common part is read first, then the section's entries in a fixed order; each
 * record type takes its own lines from the stream in its constructor. The statics own the lists
 * and the lists own their records, so a reset must delete both. For output, the records return
 * their text and the holder joins it into one message after the common part.
 */
#include "kernel/params/zel_generic_parameters.h"

#include <istream>

#include "kernel/data/zel_data_support.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_param_words.h"

// Null stands for "not read yet" in all of these statics; the loops over the lists test for it
// before they ask for a size.
char* ZELGenericParameters::pcvType = nullptr;
char* ZELGenericParameters::pcvSubtype = nullptr;
ZELArray<ZELDFieldUsage*>* ZELGenericParameters::pcvFieldUsages = nullptr;
ZELArray<ZELDFieldParameters*>* ZELGenericParameters::pcvFieldParameters = nullptr;
ZELArray<ZELDGlobalParameter*>* ZELGenericParameters::pcvGlobalParameters = nullptr;
ZELArray<char*>* ZELGenericParameters::pcvOutputFields = nullptr;
ZELArray<ZELDOutputFieldParameter*>* ZELGenericParameters::pcvOutputFieldParameters = nullptr;
char* ZELGenericParameters::pcvResultFile = nullptr;

namespace {

// The rest of the current line, untrimmed; "" (with warning 2006) at the end
// of the input.
char* wholeLine(std::istream& in) {
    // The line arrives as a heap array that the caller owns; the records free it with delete[].
    char* line = nullptr;
    ZELBuffer::getWholeLine(in, line, 0);
    return line;
}

// A count and its line end.
long readCount(std::istream& in) {
    // The line end has to go as well, because the entries that follow are read as whole lines.
    // Otherwise the first of them would be just the rest of the count's line.
    long count = zelParamReadWordInteger(in);
    zelParamSkipLineEnd(in);
    return count;
}

}  // namespace

// ---- records ------------------------------------------------------------------

ZELDFieldUsage::ZELDFieldUsage() : name(nullptr), fieldNames(nullptr) {}

// Takes a name line, a count line and then one line per field name: "2" is followed by two lines.
// A count of zero or less leaves an empty list, not a null one.
ZELDFieldUsage::ZELDFieldUsage(std::istream& in)
    : name(wholeLine(in)), fieldNames(new ZELArray<char*>(nullptr, 2)) {
    long count = readCount(in);
    // The stream test ends the loop when the input runs out, so a count far above the number of
    // lines does not fill the list with empty texts.
    for (long i = 0; i < count && in.good(); ++i) fieldNames->addAsLast(wholeLine(in));
}

ZELDFieldUsage::~ZELDFieldUsage() {
    delete[] name;
    zelDeleteTexts(fieldNames);
}

std::string ZELDFieldUsage::showText() const {
    std::string text = zelParamShowLine("    Usage: ", name);
    text += "    Field names: \n";
    // After the default constructor the list is null, and only the heading is shown.
    for (long i = 0; fieldNames && i < fieldNames->size(); ++i) {
        text += zelParamShowLine("         ", fieldNames->get(i));
    }
    return text;
}

void ZELDFieldUsage::show() const { zelDiagnostic(showText()); }

ZELDParameter::ZELDParameter() : name(nullptr), value(nullptr) {}

// Two lines, name then value. Initializers run in the order in which the class declares its
// members, so name must stay declared before value or the two texts would be swapped.
ZELDParameter::ZELDParameter(std::istream& in) : name(wholeLine(in)), value(wholeLine(in)) {}

ZELDParameter::~ZELDParameter() {
    delete[] name;
    delete[] value;
}

std::string ZELDParameter::showText() const {
    return zelParamShowLine("         Name:  ", name) + zelParamShowLine("         Value: ", value);
}

void ZELDParameter::show() const { zelDiagnostic(showText()); }

ZELDFieldParameters::ZELDFieldParameters() : fieldName(nullptr), parameters(nullptr) {}

ZELDFieldParameters::ZELDFieldParameters(std::istream& in)
    : fieldName(wholeLine(in)), parameters(new ZELArray<ZELDParameter*>(nullptr, 2)) {
    // Each parameter uses up two lines, so a count of 3 covers the next six lines.
    long count = readCount(in);
    for (long i = 0; i < count && in.good(); ++i) parameters->addAsLast(new ZELDParameter(in));
}

ZELDFieldParameters::~ZELDFieldParameters() {
    delete[] fieldName;
    // The array holds plain pointers, so the records are deleted one by one while the list still
    // exists, and the list last.
    for (long i = 0; parameters && i < parameters->size(); ++i) delete parameters->get(i);
    delete parameters;
}

std::string ZELDFieldParameters::showText() const {
    std::string text = zelParamShowLine("     Field name: ", fieldName);
    text += "     Parameters: \n";
    // Collects the text of each parameter and does not call its show(), so that the field and its
    // parameters go out as one message.
    for (long i = 0; parameters && i < parameters->size(); ++i) text += parameters->get(i)->showText();
    return text;
}

void ZELDFieldParameters::show() const { zelDiagnostic(showText()); }

ZELDGlobalParameter::ZELDGlobalParameter() : name(nullptr), value(nullptr) {}

// As with ZELDParameter, the order of the two lines depends on the order of the members in the
// class.
ZELDGlobalParameter::ZELDGlobalParameter(std::istream& in) : name(wholeLine(in)), value(wholeLine(in)) {}

ZELDGlobalParameter::~ZELDGlobalParameter() {
    delete[] name;
    delete[] value;
}

std::string ZELDGlobalParameter::showText() const {
    return zelParamShowLine("    Name:  ", name) + zelParamShowLine("    Value: ", value);
}

void ZELDGlobalParameter::show() const { zelDiagnostic(showText()); }

ZELDOutputFieldParameter::ZELDOutputFieldParameter() : name(nullptr), outputFieldName(nullptr) {}

// The first line is the parameter's name and the second the output field; here too the members'
// declaration order decides which is read first.
ZELDOutputFieldParameter::ZELDOutputFieldParameter(std::istream& in)
    : name(wholeLine(in)), outputFieldName(wholeLine(in)) {}

ZELDOutputFieldParameter::~ZELDOutputFieldParameter() {
    delete[] name;
    delete[] outputFieldName;
}

std::string ZELDOutputFieldParameter::showText() const {
    return zelParamShowLine("     Name:              ", name) +
           zelParamShowLine("     Output field name: ", outputFieldName);
}

void ZELDOutputFieldParameter::show() const { zelDiagnostic(showText()); }

// ---- holder -------------------------------------------------------------------

template <class R>
void ZELGenericParameters::deleteRecords(ZELArray<R*>*& list) {
    // The list is passed by reference so that the static itself becomes null; a second call then
    // does nothing.
    for (long i = 0; list && i < list->size(); ++i) delete list->get(i);
    delete list;
    list = nullptr;
}

// The keyword, a count and its line end, then the records while the input
// lasts.
template <class R>
void ZELGenericParameters::readRecords(const char* keyword, std::istream& in, ZELArray<R*>*& list) {
    // Keyword and count are read before the old list is dropped. The new list is stored in the
    // static before it is filled, so if a record's constructor throws, the records added so far
    // can still be freed by a reset.
    long count = readInteger(keyword, in);
    zelParamSkipLineEnd(in);
    deleteRecords(list);
    list = new ZELArray<R*>(nullptr, 2);
    for (long i = 0; i < count && in.good(); ++i) list->addAsLast(new R(in));
}

short ZELGenericParameters::readParameterFile(long argc, char** argv, const char*) {
    // Static functions are not virtual, so the inherited runner is handed this class's reader and
    // reset as pointers.
    return runReader(argc, argv, &readSections, &reinitStaticVars);
}

short ZELGenericParameters::readSections(std::istream& in) {
    // A negative status ends the read before any static of this section is touched. Any other
    // status is kept and returned at the end.
    short status = ZELMiningParameters::readParameterFile(in, "generic-kernel", 0);
    if (status < 0) return status;

    // Each old value is released before its static is assigned again; without this, a second read
    // would lose the earlier text. The sequence of the reads below is the sequence the file must
    // follow.
    reinit(pcvType);
    pcvType = readString("type", in, 0);
    reinit(pcvSubtype);
    pcvSubtype = readString("subtype", in, 0);
    readRecords("field-usages", in, pcvFieldUsages);
    readRecords("field-parameters", in, pcvFieldParameters);
    readRecords("global-parameters", in, pcvGlobalParameters);
    reinit(pcvOutputFields);
    pcvOutputFields = readArrayOfStrings("output-fields", in);
    completeOutputFields(pcvOutputFields);
    readRecords("output-field-parameters", in, pcvOutputFieldParameters);
    reinit(pcvResultFile);
    pcvResultFile = readString("result-file", in, 1);
    return status;
}

// Any new static of this holder must be released here too, or it would survive a reset. Pointers
// taken from the statics earlier are no longer usable afterwards.
void ZELGenericParameters::reinitStaticVars() {
    ZELMiningParameters::reinitStaticVars();
    reinit(pcvType);
    reinit(pcvSubtype);
    reinit(pcvOutputFields);
    reinit(pcvResultFile);
    deleteRecords(pcvFieldUsages);
    deleteRecords(pcvFieldParameters);
    deleteRecords(pcvGlobalParameters);
    deleteRecords(pcvOutputFieldParameters);
}

// Follows the order of the file. The headings of the record lists appear even when a list is null
// or empty.
std::string ZELGenericParameters::sectionText() {
    std::string text;
    showLine(text, "Type:    ", pcvType);
    showLine(text, "Subtype: ", pcvSubtype);
    text += "Field usages: \n";
    for (long i = 0; pcvFieldUsages && i < pcvFieldUsages->size(); ++i) {
        text += pcvFieldUsages->get(i)->showText();
    }
    text += "Field parameters: \n";
    for (long i = 0; pcvFieldParameters && i < pcvFieldParameters->size(); ++i) {
        text += pcvFieldParameters->get(i)->showText();
    }
    text += "Global parameters: \n";
    for (long i = 0; pcvGlobalParameters && i < pcvGlobalParameters->size(); ++i) {
        text += pcvGlobalParameters->get(i)->showText();
    }
    showParam(text, "Output fields: ", pcvOutputFields);
    text += "Output field parameters: \n";
    for (long i = 0; pcvOutputFieldParameters && i < pcvOutputFieldParameters->size(); ++i) {
        text += pcvOutputFieldParameters->get(i)->showText();
    }
    showLine(text, "Result file:            ", pcvResultFile);
    return text;
}

void ZELGenericParameters::show() {
    // The qualified call is needed because this show() hides the inherited one; unqualified, it
    // would call itself without end.
    ZELMiningParameters::show();
    zelDiagnostic(sectionText());
}
