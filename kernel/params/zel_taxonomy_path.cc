/*
 * Builds a taxonomy path from a parameter text and frees it again. The data source is read first
 * because each field name is then looked up in it. A failure sets a negative status and leaves
 * what was built so far in the members for the destructor.
 */
#include "kernel/params/zel_taxonomy_path.h"

#include <istream>
#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_param_words.h"

ZELDTaxonomyPath::ZELDTaxonomyPath() : dataSourceInput(nullptr), fields(nullptr), numbers(nullptr) {}

ZELDTaxonomyPath::ZELDTaxonomyPath(short& status, std::istream& in)
    : dataSourceInput(nullptr),
      fields(new ZELArray<ZELCategoricalField*>(nullptr, 2)),
      numbers(new ZELArray<long>(0, 2)) {
    status = ZELDataCursorAux::createDataSourceInput(in, dataSourceInput, ZEL_CURSOR_TABLE);
    if (status < 0) return;
    if (!ZELBuffer::checkToken(in, "taxonomy-path-fields", -2)) {
        status = -2;
        return;
    }
    long count = zelParamReadWordInteger(in);
    for (long i = 0; i < count; ++i) {
        long number = zelParamReadWordInteger(in);
        char* name = nullptr;
        ZELBuffer::getLine(in, name, 1, 1);
        std::unique_ptr<char[]> owned(name);
        ZELCategoricalField* field = nullptr;
        if (!dataSourceInput->getDiscreteNonNumericField(name, field)) {
            status = zelParamCheckField(dataSourceInput, name, ZEL_PARAM_CATEGORICAL);
            return;
        }
        // Added as a pair and only after the lookup succeeded, so index i means the same field in
        // both arrays.
        fields->addAsLast(field);
        numbers->addAsLast(number);
    }
    status = 0;
}

ZELDTaxonomyPath::~ZELDTaxonomyPath() {
    delete fields;
    delete numbers;
    // Needs the input alive, so it runs before the input itself is deleted.
    zelDeleteSourceFields(dataSourceInput);
    delete dataSourceInput;
}
