// tests/kernel/params/zel_data_cursor_test.h
// Helpers of the data cursor tests: the definition text of a matrix source, a
// source read from definition text that deletes its fields with itself, and
// value access by field name.
#ifndef ZEL_DATA_CURSOR_TEST_H
#define ZEL_DATA_CURSOR_TEST_H

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/params/zel_data_cursor.h"

// A matrix source named name: rows of cells ("" for a missing value), data
// fields "name kind column", then the computed-field text (count included)
// and the record-filter text.
inline std::string matrixSource(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                                const std::vector<std::string>& fields,
                                const std::string& computed = "computed-fields 0\n",
                                const std::string& filter = "record-filter-disjunctions 0\n") {
    std::string d = name + "\ndatatype MATRIX\n" + std::to_string(rows.size()) + " " +
                    std::to_string(rows.empty() ? 1 : rows[0].size()) + " 0\n";
    for (const auto& row : rows) {
        for (const std::string& cell : row) d += cell + "\n";
    }
    d += "datafields " + std::to_string(fields.size()) + "\n";
    for (const std::string& f : fields) {
        std::istringstream words(f);
        std::string field, kind, column;
        words >> field >> kind >> column;
        d += field + "\n" + kind + " single " + column + "\n";
    }
    return d + computed + filter;
}

struct ReadSource {
    short status = 0;
    ZELDataSourceInput* input = nullptr;

    ReadSource(const std::string& definition, ZEL_CursorType type) {
        std::istringstream in(definition);
        ZELBuffer::clearAuxBuffer();
        status = ZELDataCursorAux::createDataSourceInput(in, input, type);
    }
    ~ReadSource() {
        if (input) input->close();
        zelDeleteSourceFields(input);
        delete input;
    }
    ReadSource(const ReadSource&) = delete;
    ReadSource& operator=(const ReadSource&) = delete;

    ZELDataSourceInput* operator->() const { return input; }

    // The current value of a numeric field; NaN when missing.
    double number(const char* name) const {
        ZELNumericField* f = nullptr;
        if (!input->getNumericField(name, f)) return -12345;
        return f->validity ? f->value : NAN;
    }
    // The current text of a categorical field; "<missing>" when missing.
    std::string text(const char* name) const {
        ZELCategoricalField* f = nullptr;
        if (!input->getDiscreteNonNumericField(name, f)) return "<no field>";
        return f->validity && f->value ? std::string(f->value) : std::string("<missing>");
    }
};

#endif
