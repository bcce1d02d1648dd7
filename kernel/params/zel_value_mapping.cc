// kernel/params/zel_value_mapping.cc
// Value mappings, discretizations and the name-mapping definition reader.
#include "kernel/params/zel_value_mapping.h"

#include <istream>
#include <memory>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/params/zel_data_cursor.h"

namespace {

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialization. Each registry has its own mutex, so mappings and discretizations
// do not block each other.
std::mutex& valueMappingRegistryMutex() {
    static std::mutex m;
    return m;
}

std::mutex& discretizationRegistryMutex() {
    static std::mutex m;
    return m;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// A field-name line; "" when the input ended.
std::string readFieldName(std::istream& in) {
    char* line = nullptr;
    short status = ZELBuffer::getLine(in, line, 1, 1);
    // Takes over the line before the status is looked at, so the buffer is freed on failure too.
    std::unique_ptr<char[]> owned(line);
    return status == 0 && line ? std::string(line) : std::string();
}

// Reads the data source of a table definition (cursor type 1).
short readTableSource(std::istream& in, ZELDataInput*& source) {
    ZELDataSourceInput* input = nullptr;
    short status = ZELDataCursorAux::createDataSourceInput(in, input, ZEL_CURSOR_TABLE);
    // Handed over even on failure, so that the destructor of the object being built can release a
    // partly read source.
    source = input;
    return status;
}

void deleteSource(ZELDataInput* source) {
    // The fields are reached through the source, so they have to go before the source itself is
    // deleted.
    zelDeleteSourceFields(dynamic_cast<ZELDataSourceInput*>(source));
    delete source;
}

// Registers object under name in the table and list; false when the name is
// taken.
template <class T>
bool registerUnder(std::mutex& m, ZELHashTable* table, ZELArray<T*>* list, const char* name, T* object) {
    // One lock covers both the lookup and the insertion; otherwise two definitions of the same
    // name could both find it free and the second would overwrite the first.
    std::lock_guard<std::mutex> lock(m);
    if (table->lookup(name) >= 0) return false;
    // The number the hash table gives the name is also the position in the list, so the two must
    // only be changed together.
    list->replaceAtPosition(table->convert(name), object);
    return true;
}

template <class T>
T* findUnder(std::mutex& m, ZELHashTable* table, ZELArray<T*>* list, const char* name) {
    if (!name) return nullptr;
    // Guards the table and the list only; the returned object is used after the lock is released,
    // which relies on registered objects staying alive.
    std::lock_guard<std::mutex> lock(m);
    long index = table->lookup(name);
    return index < 0 ? nullptr : list->get(index);
}

}  // namespace

// ---- value mappings -----------------------------------------------------------------

ZELHashTable* ZELDValueMapping::cvHashTable = new ZELHashTable(10, 0.6);
// Position in this list equals the number cvHashTable holds for the name. Nothing here deletes the
// list, so lookups still work while other statics are being destroyed.
ZELArray<ZELDValueMapping*>* ZELDValueMapping::cvExtend = new ZELArray<ZELDValueMapping*>(nullptr, 2);

ZELDValueMapping::ZELDValueMapping()
    : status(-2),
      loaded(0),
      combinations(10, 0.6),
      valueIndexes(nullptr),
      radixes(nullptr),
      dataSource(nullptr),
      argumentFields(nullptr),
      valueField(nullptr) {}

// Because the constructor delegates, the object counts as constructed before any reading starts,
// and the destructor can release whatever parts a failed definition left behind.
ZELDValueMapping::ZELDValueMapping(short& outStatus, std::istream& in) : ZELDValueMapping() {
    outStatus = readTableSource(in, dataSource);
    status = outStatus;
    if (outStatus < 0) return;
    const char* sourceName = orEmpty(zelDataInputName(dataSource));
    outStatus = -2;
    // Failure is preset in both the output and the member, so each early return below reports it;
    // only the registration at the end turns them to 0. initialize later refuses the mapping by
    // looking at the member.
    status = -2;
    if (!ZELBuffer::checkToken(in, "argument-fields", -2)) return;
    double count = 0;
    if (zelReadNumberToken(in, count, true) < 0) return;
    argumentFields = new ZELArray<ZELField*>(nullptr, 2);
    for (long i = 0; i < static_cast<long>(count); ++i) {
        std::string name = readFieldName(in);
        ZELField* field = nullptr;
        if (!dataSource->getField(name.c_str(), field)) {
            zelDataReport(-2, 2009, sourceName, name.c_str());
            return;
        }
        // The array borrows the pointer; the field is deleted together with the source.
        argumentFields->addAsLast(field);
    }
    if (!ZELBuffer::checkToken(in, "value-field", -2)) return;
    std::string name = readFieldName(in);
    if (!dataSource->getField(name.c_str(), valueField)) {
        zelDataReport(-2, 2009, sourceName, name.c_str());
        return;
    }
    if (!registerUnder(valueMappingRegistryMutex(), cvHashTable, cvExtend, sourceName, this)) {
        zelDataReport(-2, 2012, sourceName);
        return;
    }
    outStatus = 0;
    status = 0;
}

// Does not take the mapping out of the registry, so it is meant for objects that were never
// registered.
ZELDValueMapping::~ZELDValueMapping() {
    deleteSource(dataSource);
    delete argumentFields;
    delete radixes;
    delete valueIndexes;
}

short ZELDValueMapping::initialize(const char* name) {
    if (isLoaded()) return 1;
    std::lock_guard<std::mutex> lock(loadMutex);
    // Checked again under the lock: a thread that waited here while another one loaded the table
    // must not load it a second time.
    if (isLoaded()) return 1;
    if (status < 0) return zelDataReport(-2, 2121, orEmpty(name));
    return load(name);
}

short ZELDValueMapping::load(const char* name) {
    const char* sourceName = orEmpty(zelDataInputName(dataSource));
    long k = argumentFields ? argumentFields->size() : 0;
    dataSource->allValuesAreValid(0);
    if (dataSource->open() < 0) return zelDataReport(-2, 2029, sourceName, orEmpty(name));
    // The first pass is there only to let the argument fields meet their values. The radixes
    // depend on the final value counts, so no combined index can be computed before this pass has
    // ended.
    while (dataSource->getNextRecord()) {
        for (long i = 0; i < k; ++i) argumentFields->get(i)->getIndexValue();
    }
    short rewound = dataSource->rewind();
    if (rewound < 0) {
        dataSource->close();
        return zelDataReport(-2, 2122, sourceName, orEmpty(name));
    }
    auto* newRadixes = new ZELArray<long>(0, 2);
    long product = 1;
    bool overflow = false;
    for (long i = 0; i < k; ++i) {
        long values = argumentFields->get(i)->getNbValues();
        // One digit more than there are values, reserved for a missing or unknown value: 3 values
        // give radix 4, with digits 0 to 2 for values and 3 for the rest.
        long radix = (values < 0 ? 0 : values) + 1;
        newRadixes->addAsLast(radix);
        // Once overflow is set, the short circuit stops further multiplication. Two fields with
        // 2047 values give 2048 * 2048 = 2^22 and pass; a third one makes 2^33, which is over the
        // limit of 2^31.
        overflow = overflow || __builtin_mul_overflow(product, radix, &product) || product > (1L << 31);
    }
    if (overflow) {
        delete newRadixes;
        dataSource->close();
        ZELString count = zelArgInt(k);
        return zelDataReport(-2, 2061, orEmpty(name), count.c_str());
    }
    // Closed between the passes, so the value counts behind the radixes stay fixed while rows are
    // indexed.
    for (long i = 0; i < k; ++i) argumentFields->get(i)->closeValueRange();
    delete radixes;
    radixes = newRadixes;
    long values = valueField->getNbValues();
    delete valueIndexes;
    valueIndexes = new ZELArray<long>(-10, values > 2 ? values : 2);

    std::unique_ptr<ZELField*[]> own(new ZELField*[k > 0 ? k : 1]);
    // The argument fields are passed as their own input, so the table is filled through the same
    // index computation that lookups use later.
    for (long i = 0; i < k; ++i) own[i] = argumentFields->get(i);
    while (dataSource->getNextRecord()) {
        long row = combinedIndex(k, own.get());
        // With two or more arguments the combined index can be huge, so the hash table's row
        // number is used instead. With one argument the index is already small and serves
        // directly.
        if (k >= 2) row = combinations.convert(row);
        // Overwrites the entry of an earlier row with the same arguments, which is why the last
        // row wins.
        valueIndexes->replaceAtPosition(row, valueField->getIndexValue());
    }
    dataSource->close();
    // Has to stay the last step: the release store pairs with the acquire load in isLoaded, so a
    // thread that sees 1 also sees the finished radixes, rows and value indexes.
    loaded.store(1, std::memory_order_release);
    return rewound;
}

long ZELDValueMapping::combinedIndex(long count, ZELField** fields) const {
    long index = 0;
    long k = argumentFields->size();
    for (long i = 0; i < k; ++i) {
        long radix = radixes->get(i);
        ZELField* other = i < count && fields ? fields[i] : nullptr;
        long digit = argumentFields->get(i)->getIndexValue(other);
        if (digit < 0) digit = radix - 1;
        // Mixed-radix number with the first argument as the highest digit. With radixes 4 and 3,
        // digits 2 and 1 give (0 * 4 + 2) * 3 + 1 = 7; a missing second value becomes digit 2 and
        // gives 8. The largest index is 11, one below the product.
        index = index * radix + digit;
    }
    return index;
}

long ZELDValueMapping::indexOfAllArgValues(long count, ZELField** fields) const {
    if (!isLoaded()) return -1;
    return combinedIndex(count, fields);
}

long ZELDValueMapping::valueIndexOf(long count, ZELField** fields) const {
    long row = indexOfAllArgValues(count, fields);
    // Must mirror load, which hashes the index only for two or more arguments. lookup is used
    // here, not convert, so an unknown combination adds nothing to the table.
    if (row >= 0 && argumentFields->size() > 1) row = combinations.lookup(row);
    return row < 0 ? -10 : valueIndexes->get(row);
}

long ZELDValueMapping::evalCurrentRecord(long count, ZELField** fields, double& result) const {
    long index = valueIndexOf(count, fields);
    // result keeps its old value when the index is negative or the value field has no value table,
    // so callers have to test the returned index first.
    if (index >= 0 && valueField->valueTable) valueField->valueTable->originalValue(index, result);
    return index;
}

long ZELDValueMapping::evalCurrentRecord(long count, ZELField** fields, char*& result) const {
    long index = valueIndexOf(count, fields);
    if (index >= 0 && valueField->valueTable) result = valueField->valueTable->original(index);
    return index;
}

void ZELDValueMapping::get(ZELDataInput*& source, ZELArray<ZELField*>*& arguments, ZELField*& value) const {
    source = dataSource;
    arguments = argumentFields;
    value = valueField;
}

ZELDValueMapping* ZELDValueMapping::get(const char* name) {
    return findUnder(valueMappingRegistryMutex(), cvHashTable, cvExtend, name);
}

int zelGetValueMapping(const char* name, ZELDValueMapping*& mapping, ZELDataInput*& source,
                       ZELArray<ZELField*>*& arguments, ZELField*& value) {
    // mapping is set to null when the name is unknown, while the other outputs stay as they were.
    mapping = ZELDValueMapping::get(name);
    if (!mapping) return 0;
    mapping->get(source, arguments, value);
    return 1;
}

short zelInitializeVmp(ZELDValueMapping* mapping, const char* name) {
    return mapping ? mapping->initialize(name) : -2;
}

long zelVmpEvalCurrentRecord(ZELDValueMapping* mapping, long count, ZELField** fields, double& result) {
    // A null mapping answers like a combination that is not in the table.
    return mapping ? mapping->evalCurrentRecord(count, fields, result) : -10;
}

long zelVmpEvalCurrentRecord(ZELDValueMapping* mapping, long count, ZELField** fields, char*& result) {
    return mapping ? mapping->evalCurrentRecord(count, fields, result) : -10;
}

// ---- discretizations --------------------------------------------------------------

ZELHashTable* ZELDDiscretization::cvHashTable = new ZELHashTable(10, 0.6);
ZELArray<ZELDDiscretization*>* ZELDDiscretization::cvExtend = new ZELArray<ZELDDiscretization*>(nullptr, 2);

ZELDDiscretization::ZELDDiscretization()
    : dataSource(nullptr), boundaryField(nullptr), intervalFlagField(nullptr), valueField(nullptr) {}

// Parts are read in the order of the definition, and status stays -2 until the last one is
// registered. After a failure the caller still holds an object whose destructor frees the source.
ZELDDiscretization::ZELDDiscretization(short& status, std::istream& in) : ZELDDiscretization() {
    status = readTableSource(in, dataSource);
    if (status < 0) return;
    const char* sourceName = orEmpty(zelDataInputName(dataSource));
    status = -2;
    if (!ZELBuffer::checkToken(in, "boundary-field", -2)) return;
    std::string name = readFieldName(in);
    if (!dataSource->getNumericField(name.c_str(), boundaryField)) {
        zelDataReport(-2, 2163, sourceName, name.c_str());
        return;
    }
    if (!ZELBuffer::checkToken(in, "interval-flag-field", -2)) return;
    name = readFieldName(in);
    if (!dataSource->getDiscreteNonNumericField(name.c_str(), intervalFlagField)) {
        zelDataReport(-2, 2032, sourceName, name.c_str());
        return;
    }
    if (!ZELBuffer::checkToken(in, "value-field", -2)) return;
    name = readFieldName(in);
    if (!dataSource->getField(name.c_str(), valueField)) {
        zelDataReport(-2, 2009, sourceName, name.c_str());
        return;
    }
    if (!registerUnder(discretizationRegistryMutex(), cvHashTable, cvExtend, sourceName, this)) {
        zelDataReport(-2, 2013, sourceName);
        return;
    }
    status = 0;
}

ZELDDiscretization::~ZELDDiscretization() { deleteSource(dataSource); }

void ZELDDiscretization::get(ZELDataInput*& source, ZELNumericField*& boundary,
                             ZELCategoricalField*& intervalFlag, ZELField*& value) const {
    source = dataSource;
    boundary = boundaryField;
    intervalFlag = intervalFlagField;
    value = valueField;
}

ZELDDiscretization* ZELDDiscretization::get(const char* name) {
    return findUnder(discretizationRegistryMutex(), cvHashTable, cvExtend, name);
}

int zelGetDiscretization(const char* name, ZELDataInput*& source, ZELNumericField*& boundary,
                         ZELCategoricalField*& intervalFlag, ZELField*& value) {
    ZELDDiscretization* d = ZELDDiscretization::get(name);
    if (!d) return 0;
    d->get(source, boundary, intervalFlag, value);
    return 1;
}

// ---- name-mapping definitions -------------------------------------------------------

ZELDNameMapping::ZELDNameMapping(short& status, std::istream& in) : ZELDNameMapping() {
    status = readTableSource(in, input);
    // Set before the status test, so the flag also holds for a source whose definition failed.
    ownsInputFields = 1;
    if (status < 0) return;
    const char* sourceName = orEmpty(zelDataInputName(input));
    status = -2;
    if (!ZELBuffer::checkToken(in, "argument-field", -2)) return;
    std::string name = readFieldName(in);
    ZELField* argument = nullptr;
    if (!input->getDiscreteField(name.c_str(), argument)) {
        zelDataReport(-2, 2010, sourceName, name.c_str());
        return;
    }
    // Stored only once the lookup has succeeded, so a failed definition does not leave an
    // unchecked pointer here.
    argumentField = argument;
    if (!ZELBuffer::checkToken(in, "description-field", -2)) return;
    name = readFieldName(in);
    ZELCategoricalField* description = nullptr;
    if (!input->getDiscreteNonNumericField(name.c_str(), description)) {
        zelDataReport(-2, 2032, sourceName, name.c_str());
        return;
    }
    descriptionField = description;
    // The outcome of the registration becomes the outcome of the whole definition.
    status = registerMapping(this);
}
