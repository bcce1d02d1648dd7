// tests/kernel/params/zel_data_cursor_test.h
// Helpers of the data cursor tests: a source read from definition text that
// deletes its fields with itself, and value access by field name.
#ifndef ZEL_DATA_CURSOR_TEST_H
#define ZEL_DATA_CURSOR_TEST_H

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/params/zel_data_cursor.h"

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
