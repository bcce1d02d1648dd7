// fuzz/zel_row_string_fuzz.cc
// The row-string feeder on any text; every value it reads is written back
// with the row-string writer and must read back the same.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_row_string.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_array.h"

namespace {

// Each input makes one round trip: a feeder fills four fields from the row, their state is
// captured in Seen values, the writer builds a new row from those, and a second set of fields
// reads that row for comparison. Both Model objects are static, so they are built once and take
// one input after another. The feeder is handed the addresses of the fields beside it, so a Model
// has to stay where it was constructed.
struct Model {
    ZELNumericField a{"A", 12, ZEL_CONTINUOUS};
    ZELNumericField n{"N", 12, ZEL_DISCRETE_NUMERIC};
    ZELCategoricalField b{"B", 20, ZEL_CATEGORICAL};
    ZELCategoricalField c{"C d", 20, ZEL_CATEGORICAL};
    ZELDSingleRecordFeeder feeder;
    Model() {
        ZELArray<ZELField*> fields(nullptr, 4);
        fields.addAsLast(&a);
        fields.addAsLast(&n);
        fields.addAsLast(&b);
        fields.addAsLast(&c);
        feeder.setFields(&fields);
        feeder.allValuesAreValid(0);
    }
};

struct Seen {
    bool valid;
    double value;
    std::string text;
};

Seen numeric(const ZELNumericField& f) { return {f.isValidValue() != 0, f.value, ""}; }
// A null string becomes empty text, so the later comparison sees no difference between the two;
// validity is kept apart in its own flag.
Seen text(const ZELCategoricalField& f) {
    const char* t = f.getStringValue();
    return {f.isValidValue() != 0, 0.0, t != nullptr ? t : ""};
}

bool sameNumber(double x, double y) {
    if (x == y) return true;
    return std::fabs(x - y) <= 1e-15 * std::fmax(std::fabs(x), std::fabs(y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static Model* model = new Model;
    std::string row(reinterpret_cast<const char*>(data), size);
    model->feeder.setRecordValues(row.c_str());
    model->feeder.getNextRecord();

    Seen a = numeric(model->a), n = numeric(model->n), b = text(model->b), c = text(model->c);
    // The row starts as null and each writer call takes the row so far and returns its
    // replacement, so every result must be assigned before the next call.
    char* written = nullptr;
    written = a.valid ? zelRecordDataNum(written, "A", a.value) : zelRecordDataNum0(written, "A");
    written = n.valid ? zelRecordDataNum(written, "N", n.value) : zelRecordDataNum0(written, "N");
    written = zelRecordDataStr(written, "B", b.valid ? b.text.c_str() : nullptr);
    written = zelRecordDataStr(written, "C d", c.valid ? c.text.c_str() : nullptr);
    zelfuzz::require(written != nullptr, "the writer writes every value read");

    static Model* again = new Model;
    again->feeder.setRecordValues(written);
    zelRecordDataFree(written);
    Seen a2 = numeric(again->a), n2 = numeric(again->n), b2 = text(again->b), c2 = text(again->c);
    // Validity must match, but values are compared only when the field was valid, since an invalid
    // field is written as missing and its old value means nothing.
    zelfuzz::require(a.valid == a2.valid && (!a.valid || sameNumber(a.value, a2.value)), "A reads back");
    zelfuzz::require(n.valid == n2.valid && (!n.valid || sameNumber(n.value, n2.value)), "N reads back");
    zelfuzz::require(b.valid == b2.valid && (!b.valid || b.text == b2.text), "B reads back");
    zelfuzz::require(c.valid == c2.valid && (!c.valid || c.text == c2.text), "C d reads back");
    return 0;
}
