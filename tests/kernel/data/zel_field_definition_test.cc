// tests/kernel/data/zel_field_definition_test.cc
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_field_definition_test {

// A stream locale with ',' as the decimal mark and '.' between thousands.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a number written through this locale as it stands would turn
    // 1234567.5 into 1.234.567,5, which makes any use of the stream's locale visible.
    std::string do_grouping() const override { return "\3"; }
};

// Opens writeFieldParFormat and writeFieldMnbFormat for the tests.
template <class Base>
struct Writable : Base {
    using Base::Base;
    using Base::writeFieldMnbFormat;
};

// The next token left in the stream ("" at its end).
std::string nextToken(std::istream& in) {
    // readToken() hands back an array that the caller must delete, or leaves null when nothing is
    // left.
    char* token = nullptr;
    ZELBuffer::readToken(in, token);
    std::string t = token ? token : "";
    delete[] token;
    return t;
}

// Two tests use the same mapping and may run in one process, so a name already registered is left
// alone. The name is given only through the input, so it must be set before registering. The
// mapping is not deleted here because later lookups by name still use it.
void registerMapping(const char* name) {
    if (ZELDNameMapping::get(name)) return;
    auto* in = new MemoryInput({}, {"code", "text"});
    in->setName(name);
    auto* mapping = new ZELDNameMapping();
    mapping->input = in;
    mapping->argumentField = in->cat(0);
    mapping->descriptionField = in->cat(1);
    ASSERT_EQ(0, ZELDNameMapping::registerMapping(mapping));
}

// Each definition is read and written back in normal form. Reading stops without an error at a
// keyword that does not apply: after bucket-limits a bucket-width stays in the stream, as does a
// value-range for a continuous field. A failing setting does not undo earlier ones: nb-buckets 4
// survives the refused limits 5 and 1.
TEST(FieldDefinition, NumericDefinitionsReadAndWriteBack) {
    struct Case {
        ZEL_FieldType type;
        const char* text;
        short status;
        std::vector<long> messages;
        const char* written;   // writeFieldParFormat after reading
        const char* left;      // next token left unread
    } cases[] = {
        {ZEL_NUMERIC,
         "precision 8 cycle-length 360 cycle-begin 10 nb-buckets 5 lowest-highest-limits 0 100 "
         "width-unit nice-range\n",
         0, {},
         " precision 8 cycle-length 360 cycle-begin 10 nb-buckets 5 lowest-highest-limits 0 100"
         " width-unit nice-range\r\n", ""},
        {ZEL_CONTINUOUS, "bucket-limits 3 1 2.5 4\n", 0, {}, " bucket-limits  3 1 2.5 4\r\n", ""},
        {ZEL_CONTINUOUS, "bucket-limits 2 1 2 bucket-width 3\n", 0, {}, " bucket-limits  2 1 2\r\n",
         "bucket-width"},
        {ZEL_CONTINUOUS, "bucket-width 2.5\n", 0, {}, " bucket-width 2.5\r\n", ""},
        {ZEL_DISCRETE_NUMERIC, "bucket-limits 2 1 2\n", 0, {}, "\r\n", "bucket-limits"},
        {ZEL_CONTINUOUS, "value-range 2\n1\n2\n", 0, {}, "\r\n", "value-range"},
        {ZEL_NUMERIC, "value-range 2\r\n1.5 x\r\n2\r\n", 0, {},
         "\r\nvalue-range 2\r\n1.500000000000000\r\n2.000000000000000\r\n", ""},
        {ZEL_DISCRETE_NUMERIC, "precision 12\n", 0, {}, "\r\n", ""},
        // errors: the setting keeps its default
        {ZEL_CONTINUOUS, "cycle-length -1\n", -2, {1290}, "\r\n", ""},
        {ZEL_CONTINUOUS, "bucket-width -2\n", -2, {1291}, "\r\n", ""},
        {ZEL_CONTINUOUS, "nb-buckets -3\n", -2, {1292}, "\r\n", ""},
        {ZEL_CONTINUOUS, "nb-buckets 4 lowest-highest-limits 5 1\n", -2, {1293},
         " nb-buckets 4\r\n", ""},
        {ZEL_CONTINUOUS, "width-unit wide\n", -2, {2002}, "\r\n", ""},
        {ZEL_CONTINUOUS, "precision 8,5\n", -2, {2002}, "\r\n", ""},
        {ZEL_CONTINUOUS, "precision\n", -2, {2002}, "\r\n", ""},
        {ZEL_CONTINUOUS, "bucket-limits 2 1\n", -2, {2002}, "\r\n", ""},
        {ZEL_DISCRETE_NUMERIC, "value-range 3\n1\n", -2, {2006}, "\r\n", ""},
    };
    // The same results are expected with both locales, so neither reading nor writing may follow
    // the stream's decimal mark or grouping; "precision 8,5" fails even where the comma is the
    // decimal mark.
    for (bool comma : {false, true}) {
        for (const auto& c : cases) {
            MessageLog log;
            // The buffer is shared by all reading and outlives a case, so text left there by one
            // case could otherwise be read as the start of the next.
            ZELBuffer::clearAuxBuffer();
            std::istringstream in(c.text);
            // The locale takes over the new facet and deletes it with its last copy.
            if (comma) in.imbue(std::locale(std::locale::classic(), new CommaPunct));
            // Differs from both expected results, so the constructor must set it.
            short status = 1;
            ZELNumericField field(status, in, "n", c.type, nullptr);
            EXPECT_EQ(c.status, status) << c.text;
            EXPECT_EQ(c.messages, log.takeNumbers()) << c.text;
            std::ostringstream out;
            if (comma) out.imbue(std::locale(std::locale::classic(), new CommaPunct));
            field.writeFieldParFormat(out, 0);
            EXPECT_EQ(c.written, out.str()) << c.text;
            // After an error the place where reading stopped is not part of what is checked.
            if (c.status == 0) {
                EXPECT_EQ(c.left, nextToken(in)) << c.text;
            }
        }
    }
    ZELBuffer::clearAuxBuffer();
}

TEST(FieldDefinition, CategoricalDefinitionsReadAndWriteBack) {
    // Must come first, because a definition that names an unregistered mapping fails with 2018, as
    // "none" does; the name is still kept and written back.
    registerMapping("codes");
    // A binary field without values, or with a count of 0, gets 0 and 1, and three values are
    // refused with 2085. For a categorical field a count of 0 means no range. Value lines keep
    // their blanks, as " a " shows, but lose the carriage return. A list shorter than its count
    // gives 2006.
    struct Case {
        ZEL_FieldType type;
        const char* text;
        short status;
        std::vector<long> messages;
        const char* written;
    } cases[] = {
        {ZEL_BINARY, "\n", 0, {}, "\r\nvalue-range 2\r\n0\r\n1\r\n"},
        {ZEL_BINARY, "value-range 0\n", 0, {}, "\r\nvalue-range 2\r\n0\r\n1\r\n"},
        {ZEL_BINARY, "value-range 2\nno\nyes\n", 0, {}, "\r\nvalue-range 2\r\nno\r\nyes\r\n"},
        {ZEL_BINARY, "value-range 3\na\nb\nc\n", -2, {2085}, "\r\n"},
        {ZEL_CATEGORICAL, "value-range 2\n a \r\nb\r\nname-mapping\ncodes\n", 0, {},
         "\r\nvalue-range 2\r\n a \r\nb\r\nname-mapping codes\r\n"},
        {ZEL_CATEGORICAL, "value-range 0\n", 0, {}, "\r\n"},
        {ZEL_CATEGORICAL, "name-mapping\nnone\n", -2, {2018}, "\r\nname-mapping none\r\n"},
        {ZEL_CATEGORICAL, "value-range 2\na\n", -2, {2006}, "\r\n"},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(c.text);
        short status = 1;
        ZELCategoricalField field(status, in, "c", c.type, nullptr);
        EXPECT_EQ(c.status, status) << c.text;
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.text;
        std::ostringstream out;
        field.writeFieldParFormat(out, 0);
        EXPECT_EQ(c.written, out.str()) << c.text;
    }
    ZELBuffer::clearAuxBuffer();
}

// The summary of fields in the parameter file of output records.
TEST(FieldDefinition, OutputParameterSummaryMatchesTheGoldenFile) {
    registerMapping("codes");
    ZELBuffer::clearAuxBuffer();
    short status = 1;
    // The limit 1234567.5 has both a fraction and enough digits for grouping, so it would show the
    // comma locale set on the output below.
    std::istringstream numericText("precision 8 bucket-limits 2 0.25 1234567.5 width-unit range\n");
    Writable<ZELNumericField> numeric(status, numericText, "n", ZEL_CONTINUOUS, nullptr);
    ASSERT_EQ(0, status);
    std::istringstream categoricalText("value-range 2\nlow\nhigh\nname-mapping\ncodes\n");
    Writable<ZELCategoricalField> categorical(status, categoricalText, "c", ZEL_CATEGORICAL, nullptr);
    ASSERT_EQ(0, status);
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    numeric.writeFieldMnbFormat(out);
    categorical.writeFieldMnbFormat(out);
    // Binary mode keeps the line ends as they are in the file, so the comparison covers every
    // byte.
    std::ifstream golden(ZEL_TEST_DATA_DIR "/data/field_summary.txt", std::ios::binary);
    // Without this check a file that cannot be opened would show up only as an empty expected
    // text.
    ASSERT_TRUE(golden.good());
    std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, out.str());
}

}  // namespace zel_field_definition_test
