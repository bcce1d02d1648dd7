// The Import object, the null filter and the buffer link.
#include "engines/neural/zel_neural_import.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/neural/zel_neural_buffer_link.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/neural/zel_neural_test_util.h"

namespace zel_neural_import_test {

const double kNaN = std::nan("");

// The fields come from neuralCategorical with the listed values already in their range, so the
// first name has index 0, the second index 1 and so on. The expected cells below rest on that
// order.
std::unique_ptr<ZELCategoricalField> categorical(const char* name,
                                                 std::initializer_list<const char*> values,
                                                 ZEL_FieldType type = ZEL_CATEGORICAL) {
    return neuralCategorical(name, values, 10, type);
}

// allValuesValid is cleared because the tests mark single values as missing through validity,
// which setNumber changes between records.
std::unique_ptr<ZELNumericField> continuous(const char* name) {
    auto f = std::make_unique<ZELNumericField>(name, 10, ZEL_CONTINUOUS);
    f->allValuesValid = 0;
    return f;
}

// NaN is the tests' way to write a missing number. It is stored as value 0 with validity 0, so an
// expected cell of 0.5 shows that Import looked at the validity and not at the stored 0.
void setNumber(ZELNumericField& f, double v) {
    f.value = std::isnan(v) ? 0 : v;
    f.validity = std::isnan(v) ? 0 : 1;
}

// Copies the whole output buffer, input cells first and then the target cells, so a vector taken
// here is not changed by a later process().
std::vector<double> cells(Import& import) {
    TVKFloatBuffer* b = import.getOutputBuffer();
    return std::vector<double>(b->getData(), b->getData() + b->getSize());
}

std::vector<double> bufferValues(TVKFloatBuffer* b) {
    return std::vector<double>(b->getData(), b->getData() + b->getSize());
}

// With expansion on, cat takes three cells, while bin and num take one each, 5 in total. Index i
// of cat sets cell 2 - i: "a" gives 0, 0, 1 and "c" gives 1, 0, 0. The binary cell holds the index
// 0 or 1, and 0.5 for a missing or new value. A number goes through unscaled, and a missing one
// becomes 0.5.
TEST(NeuralImport, FillsOneCellPerCategoryLastCategoryFirst) {
    auto cat = categorical("cat", {"a", "b", "c"});
    auto bin = categorical("bin", {"x", "y"}, ZEL_BINARY);
    auto num = continuous("num");
    std::unique_ptr<ZELArray<ZELField*>> fields(makeArray<ZELField*>({cat.get(), bin.get(), num.get()}));
    Import import(IString("Import"));
    import.setInputFields(fields.get(), 1, nullptr);
    ASSERT_EQ(5, import.getInputCells());

    struct Case {
        const char* cat;
        const char* bin;
        double num;
        std::vector<double> cells;
    } cases[] = {
        {"a", "y", 3.25, {0, 0, 1, 1, 3.25}},
        {"b", "x", 0, {0, 1, 0, 0, 0}},
        {"c", nullptr, kNaN, {1, 0, 0, 0.5, 0.5}},
        {nullptr, "y", 1, {0, 0, 0, 1, 1}},
        {"d", "y", 1, {0, 0, 0, 1, 1}},    // a new value: index 3, beyond the field's 3 cells
        {"c", "z", 1, {1, 0, 0, 0.5, 1}},  // a new binary value: index 2
    };
    // One Import object serves the whole table, so a row also checks that the cells of the record
    // before it are cleared: after "c" set the first cell, the row with a null category expects
    // three zeros.
    for (const Case& c : cases) {
        cat->setValue(c.cat);
        bin->setValue(c.bin);
        setNumber(*num, c.num);
        EXPECT_EQ(0, import.process());
        EXPECT_EQ(c.cells, cells(import)) << (c.cat ? c.cat : "-") << " " << (c.bin ? c.bin : "-");
    }
}

// A single cell can tell just the first two categories apart. "a" gives its index 0 and "b" its
// index 1, but "c", with index 2, gives the same neutral 0.5 as a missing value.
TEST(NeuralImport, WithoutExpansionACategoryIsOneCell) {
    auto cat = categorical("cat", {"a", "b", "c"});
    std::unique_ptr<ZELArray<ZELField*>> fields(makeArray<ZELField*>({cat.get()}));
    Import import(IString("Import"));
    import.setInputFields(fields.get(), 0, nullptr);
    ASSERT_EQ(1, import.getInputCells());
    struct Case {
        const char* value;
        double cell;
    } cases[] = {{"a", 0}, {"b", 1}, {"c", 0.5}, {nullptr, 0.5}};
    for (const Case& c : cases) {
        cat->setValue(c.value);
        import.process();
        EXPECT_EQ(std::vector<double>{c.cell}, cells(import)) << (c.value ? c.value : "-");
    }
}

// The target has one cell per class behind the input cells, again with the last class first. With
// num at 2, "a" gives 2, 0, 0, 1. A missing or unknown class leaves its three cells at 0 and does
// not get the neutral 0.5. The flag is set before setInputFields, and the target cells are counted
// right after that call.
TEST(NeuralImport, ClassIndexTargetCellsFollowTheInputs) {
    auto num = continuous("num");
    auto target = categorical("class", {"a", "b", "c"});
    // Closing the range fixes the classes at a, b and c before the row "unknown" is set.
    target->closeValueRange();
    std::unique_ptr<ZELArray<ZELField*>> fields(makeArray<ZELField*>({num.get()}));
    Import import(IString("Import"));
    import.setClassIndexTarget(1);
    import.setInputFields(fields.get(), 1, target.get());
    ASSERT_EQ(1, import.getInputCells());
    ASSERT_EQ(3, import.getTargetCells());
    setNumber(*num, 2);

    struct Case {
        const char* value;
        std::vector<double> cells;
    } cases[] = {
        {"a", {2, 0, 0, 1}}, {"b", {2, 0, 1, 0}}, {"c", {2, 1, 0, 0}},
        {nullptr, {2, 0, 0, 0}}, {"unknown", {2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        target->setValue(c.value);
        import.process();
        EXPECT_EQ(c.cells, cells(import)) << (c.value ? c.value : "-");
    }

    Import plain(IString("Import"));   // without the flag: one cell with the value
    auto numericTarget = continuous("t");
    plain.setInputFields(fields.get(), 1, numericTarget.get());
    setNumber(*numericTarget, 0.75);
    plain.process();
    EXPECT_EQ((std::vector<double>{2, 0.75}), cells(plain));
    // A missing numeric target is treated like a missing numeric input and gives 0.5. The first
    // cell stays 2 because num has not been changed since the loop above.
    setNumber(*numericTarget, kNaN);
    plain.process();
    EXPECT_EQ((std::vector<double>{2, 0.5}), cells(plain));
}

// Checks how many cells a field list takes with and without expansion. Expanded, the inputs need 4
// + 1 + 1 + 1 + 1 = 8 cells and the class target 3, so the buffer has 11. Flat, the five inputs
// and the target take one cell each, which makes 6.
TEST(NeuralImport, LayoutOfAMixedFieldList) {
    auto four = categorical("four", {"p", "q", "r", "s"});
    auto two = categorical("two", {"x", "y"}, ZEL_BINARY);
    auto one = categorical("one", {"only"});
    auto num = continuous("num");
    auto disc = std::make_unique<ZELNumericField>("disc", 10, ZEL_DISCRETE_NUMERIC);
    auto target = categorical("class", {"a", "b", "c"});
    std::unique_ptr<ZELArray<ZELField*>> fields(
        makeArray<ZELField*>({four.get(), num.get(), two.get(), one.get(), disc.get()}));

    Import expanded(IString("Import"));
    expanded.setClassIndexTarget(1);
    expanded.setInputFields(fields.get(), 1, target.get());
    EXPECT_EQ(8, expanded.getInputCells());
    EXPECT_EQ(8, expanded.inputSize());
    EXPECT_EQ(3, expanded.getTargetCells());
    EXPECT_EQ(11, expanded.getOutputBuffer()->getSize());
    std::vector<long> widths;
    // The loop runs one past the last input on purpose, as index getInputFieldCount() is the
    // target. The binary field reports width 2 although it fills one cell, so the widths of the
    // inputs add up to 9 and not to the 8 input cells.
    for (long i = 0; i <= expanded.getInputFieldCount(); i++) widths.push_back(expanded.getWidth(i));
    EXPECT_EQ((std::vector<long>{4, 1, 2, 1, 1, 3}), widths);

    Import flat(IString("Import"));
    flat.setInputFields(fields.get(), 0, target.get());
    EXPECT_EQ(5, flat.getInputCells());
    EXPECT_EQ(1, flat.getTargetCells());
    EXPECT_EQ(6, flat.getOutputBuffer()->getSize());

    fields->removeAtPosition(0);   // the object keeps its own copy of the list
    EXPECT_EQ(5, flat.getInputFieldCount());
}

// The object state is 2 outside an epoch and 3 between beginEpoch() and endEpoch(). The rest of
// the test covers the saved record, read once intact and once damaged.
TEST(NeuralImport, StreamCarriesItsParametersAndStates) {
    Import saved(IString("Import"));
    EXPECT_EQ(ZEL_NEURAL_TYPE_IMPORT, saved.getType());
    EXPECT_EQ(2, saved.getObjectState());
    EXPECT_EQ(0, saved.beginEpoch());
    EXPECT_EQ(3, saved.getObjectState());
    EXPECT_EQ(0, saved.endEpoch());
    EXPECT_EQ(2, saved.getObjectState());
    EXPECT_EQ(3, saved.getParameterCount());
    std::stringstream s;
    ASSERT_EQ(1, saved.save(s));
    // The text after the record stands for the next object in the same stream. restore() must stop
    // at the end of its own record, or the type number 1121 could not be read afterwards.
    s << "1121 Null\n";
    Import restored(IString("Import"));
    EXPECT_EQ(1, restored.restore(s));
    long type = 0;
    s >> type;
    EXPECT_EQ(1121, type);

    // The log starts after the good restore, so its list covers the damaged record alone. That
    // record has a field count of -4, and restore() must return 0 and leave exactly one message.
    MessageLog log;
    std::istringstream damaged("TVKObject 3\nS SourceFileName 0 \nD NumFieldsPerRecord -4\n");
    EXPECT_EQ(0, restored.restore(damaged));
    EXPECT_EQ(std::vector<long>{4603}, log.takeNumbers());
}

TEST(NeuralImport, TracesOnlyWhenTheLevelAsksForIt) {
    char path[] = "/tmp/zel_neural_traceXXXXXX";
    // mkstemp replaces the X characters in place, which is why path is a writable array. The
    // descriptor is closed at once because the trace is written and read through the path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    auto num = continuous("num");
    std::unique_ptr<ZELArray<ZELField*>> fields(makeArray<ZELField*>({num.get(), num.get()}));
    // Runs the same few calls at the given trace level and returns what they wrote. ZELMsg::exit()
    // comes before the file is read, and the file is emptied afterwards so that the text of one
    // level cannot be found in the next.
    auto traced = [&](long level) {
        ZELMsg::init(nullptr, nullptr, nullptr, level, path, nullptr, nullptr);
        Import import(IString("Import"));
        import.setInputFields(fields.get(), 1, num.get());
        import.beginEpoch();
        import.reset();
        ZELMsg::exit();
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream truncate(path, std::ios::trunc);
        return text;
    };
    std::string none = traced(0), one = traced(1), two = traced(2);
    // The trace level is static and would outlast this test, so it is set back to 0 for the tests
    // that follow.
    ZELMsg::cvTraceLevel = 0;
    std::remove(path);
    EXPECT_EQ(std::string::npos, none.find("Input size"));
    // num is listed twice as input and once as target, one cell each, hence sizes 2 and 1. Level 1
    // writes the sizes but not the calls, which appear from level 2 on.
    EXPECT_NE(std::string::npos, one.find(" Input size = 2  Output size = 1")) << one;
    EXPECT_EQ(std::string::npos, one.find("Import - beginEpoch()"));
    EXPECT_NE(std::string::npos, two.find("4403")) << two;
    EXPECT_NE(std::string::npos, two.find("Import - beginEpoch()")) << two;
    EXPECT_NE(std::string::npos, two.find("Import - reset()")) << two;
}

// The filter has no work to do, yet it must answer the calls of an epoch with 0 and pass through
// save and restore like the other objects.
TEST(NeuralNullFilter, DoesNothing) {
    ZELNeuralNullFilter filter(IString("Null"));
    EXPECT_EQ(ZEL_NEURAL_TYPE_NULL_FILTER, filter.getType());
    EXPECT_EQ(0, filter.beginEpoch());
    EXPECT_EQ(0, filter.process());
    EXPECT_EQ(0, filter.endEpoch());
    EXPECT_EQ(0, filter.reset());
    std::stringstream s;
    ASSERT_EQ(1, filter.save(s));
    ZELNeuralNullFilter restored(IString("Null"));
    EXPECT_EQ(1, restored.restore(s));
}

// Output cells hold w records of a cells, oldest first, taken d records back, followed by the b
// newest cells passed straight through, so the size is w * a + b. With w = 2, d = 1 and inputs 1,
// 2, 3 the windows are 0, 0, then 0, 1, then 1, 2. The link is full after w + d records, here 3.
TEST(NeuralBufferLink, KeepsAWindowOfTheLastInputs) {
    struct Case {
        const char* what;
        long w, d, a, b;
        std::vector<std::vector<double>> inputs;
        std::vector<std::vector<double>> outputs;
        long fullAt;   // record after which the link is full
    } cases[] = {
        {"no delay", 3, 0, 1, 0, {{1}, {2}, {3}, {4}},
         {{0, 0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}}, 3},
        {"delay 1", 2, 1, 1, 0, {{1}, {2}, {3}}, {{0, 0}, {0, 1}, {1, 2}}, 3},
        {"pass-through", 2, 0, 1, 1, {{1, 10}, {2, 20}, {3, 30}},
         {{0, 1, 10}, {1, 2, 20}, {2, 3, 30}}, 2},
        {"delay 2 with pass-through", 2, 2, 1, 1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}},
         {{0, 0, 10}, {0, 0, 20}, {0, 1, 30}, {1, 2, 40}}, 4},
        {"two windowed cells", 2, 0, 2, 0, {{1, 2}, {3, 4}}, {{0, 0, 1, 2}, {1, 2, 3, 4}}, 2},
    };
    for (const Case& c : cases) {
        ZELNeuralBufferLink link(IString("Link"));
        EXPECT_EQ(ZEL_NEURAL_TYPE_BUFFER_LINK, link.getType());
        ASSERT_EQ(0, link.setWindow(c.w, c.d, c.a, c.b)) << c.what;
        EXPECT_EQ(0, link.beginEpoch());
        for (size_t r = 0; r < c.inputs.size(); r++) {
            for (size_t k = 0; k < c.inputs[r].size(); k++)
                link.getInputBuffer()->getData()[k] = c.inputs[r][k];
            EXPECT_EQ(0, link.process());
            EXPECT_EQ(c.outputs[r], bufferValues(link.getOutputBuffer())) << c.what << " " << r;
            EXPECT_EQ(static_cast<long>(r + 1) >= c.fullAt, link.isFull() != 0) << c.what << " " << r;
        }
        // reset() must bring back the state before the first record: no records counted, not full,
        // and output cells at 0, not just a cleared counter.
        EXPECT_EQ(0, link.reset());
        EXPECT_EQ(0, link.getRecordCount());
        EXPECT_FALSE(link.isFull());
        EXPECT_EQ(std::vector<double>(c.outputs[0].size(), 0.0), bufferValues(link.getOutputBuffer()));
    }
}

// Refused are a negative window, a negative delay, a window of no records, and two sizes past the
// limit: the maximum times 2 cells, and 2 windowed cells plus the maximum passed through. The same
// link must still accept a valid window afterwards.
TEST(NeuralBufferLink, RefusesImpossibleWindowsAndRestoresWithAZeroWindow) {
    ZELNeuralBufferLink link(IString("Link"));
    for (auto w : {std::vector<long>{-1, 0, 1, 0}, {3, -1, 1, 0}, {0, 0, 1, 0},
                   {TVK_MAX_BUFFER_CELLS, 0, 2, 0}, {2, 0, 1, TVK_MAX_BUFFER_CELLS}}) {
        EXPECT_NE(0, link.setWindow(w[0], w[1], w[2], w[3])) << w[0] << " " << w[2];
    }
    ASSERT_EQ(0, link.setWindow(2, 0, 1, 0));
    link.getInputBuffer()->getData()[0] = 5;
    link.process();
    std::stringstream s;
    ASSERT_EQ(1, link.save(s));
    ZELNeuralBufferLink restored(IString("Link"));
    ASSERT_EQ(1, restored.restore(s));
    // The buffer contents travel with the stream: the window of two records held nothing and then
    // 5, and the restored link shows 0, 5 before it has processed a record.
    EXPECT_EQ((std::vector<double>{0, 5}), bufferValues(restored.getOutputBuffer()));
    EXPECT_EQ(0, restored.process());   // zero window: the buffers stay
    EXPECT_EQ((std::vector<double>{0, 5}), bufferValues(restored.getOutputBuffer()));
}

}  // namespace zel_neural_import_test
