// tests/kernel/data/zel_name_mapping_test.cc
#include "kernel/data/zel_name_mapping.h"

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_string.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_name_mapping_test {

// Registers a mapping named `name` over the records (code, text); the code is
// numeric when `numeric` is set. Returns the mapping's input.
MemoryInput* registerCodes(const char* name, bool numeric,
                           const std::vector<std::pair<const char*, const char*>>& records) {
    // The code is a numeric field in one layout and the first of two categorical fields in the
    // other, so the text is cat(0) or cat(1) respectively.
    auto* in = numeric ? new MemoryInput({"code"}, {"text"}) : new MemoryInput({}, {"code", "text"});
    for (const auto& [code, text] : records) {
        // The rows keep the text pointers, not copies, so the caller's strings must live as long
        // as the mapping may be read.
        if (numeric) in->add({std::stod(code)}, {text});
        else in->add({}, {code, text});
    }
    // The name is given to the input alone, so it must be set before the registration, which finds
    // it there.
    in->setName(name);
    // The registry still refers to the mapping after this function, so it is not freed here. Names
    // have to differ between the tests of this program, because a second registration is refused.
    auto* mapping = new ZELDNameMapping();
    mapping->input = in;
    // The cast gives both branches a common pointer type, which the conditional operator needs.
    mapping->argumentField = numeric ? static_cast<ZELField*>(in->num(0)) : in->cat(0);
    mapping->descriptionField = numeric ? in->cat(0) : in->cat(1);
    EXPECT_EQ(0, ZELDNameMapping::registerMapping(mapping));
    return in;
}

// Four records make three values: M keeps its first place but takes its last text, so the
// descriptions are man, female, unknown.
const std::vector<std::pair<const char*, const char*>> kSexes = {
    {"M", "male"}, {"F", "female"}, {"U", "unknown"}, {"M", "man"},   // the later M wins
};

// Copies the texts and frees the list, so the caller must not use it again. A null list gives an
// empty result.
std::vector<std::string> texts(ZELArray<char*>* a) {
    std::vector<std::string> v;
    for (long i = 0; a && i < a->size(); ++i) v.push_back(a->get(i) ? a->get(i) : "(null)");
    zelDeleteTexts(a);
    return v;
}

TEST(NameMapping, DescriptionsFollowTheDictionaryMode) {
    registerCodes("sexes", false, kSexes);
    // A closed range keeps its own order and does not gain the unlisted U. An open one takes the
    // values in the order of the mapping, and a held value the mapping lacks goes behind them and
    // serves as its own description.
    struct Case {
        const char* name;
        std::vector<const char*> range;   // closed range; empty: open
        const char* held;                 // a value held (with 7 records) before
        std::vector<std::string> dictionary, descriptions;
        long heldIndex;
    } cases[] = {
        {"empty", {}, nullptr, {"M", "F", "U"}, {"man", "female", "unknown"}, -1},
        {"closed F M", {"F", "M"}, nullptr, {"F", "M"}, {"female", "man"}, -1},
        {"one value", {}, "F", {"M", "F", "U"}, {"man", "female", "unknown"}, 1},
        {"one unmapped value", {}, "X", {"M", "F", "U", "X"}, {"man", "female", "unknown", "X"}, 3},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELCategoricalField field("sex", 10, ZEL_CATEGORICAL);
        field.nameMappingName = zelNewStr("sexes");
        if (!c.range.empty()) {
            std::unique_ptr<ZELArray<char*>> range(makeTexts({c.range[0], c.range[1]}));
            field.setValueRange(range.get());
        }
        if (c.held) {
            field.setValue(c.held);
            // The held value is the first in an empty dictionary, so it starts at index 0 with the
            // single frequency 7.
            ASSERT_EQ(0, field.getIndexValue());
            std::unique_ptr<ZELArray<long>> counts(makeArray<long>({7}));
            ASSERT_EQ(0, field.setStatistics(counts.get(), 0, 7));
        }
        // The descriptions are asked for first, so the dictionary read next already contains the
        // values of the mapping.
        EXPECT_EQ(c.descriptions, texts(field.getAllDescriptions())) << c.name;
        EXPECT_EQ(c.dictionary, texts(field.getAllStringValues())) << c.name;
        if (c.held) {
            EXPECT_EQ(c.heldIndex, field.getIndexValue()) << c.name;   // the value moved
            // The frequency has to move with its value. F goes from 0 to 1 and X from 0 to 3, each
            // taking its 7 along.
            EXPECT_EQ(7, field.getDiscrStatistics()->frequencies->get(c.heldIndex)) << c.name;
            // Looks at an index other than the held one: 0 for F, which is the place it left, and
            // 1 for X.
            EXPECT_EQ(0, field.getDiscrStatistics()->frequencies->get(c.heldIndex == 1 ? 0 : 1));
        }
        EXPECT_EQ(nullptr, field.getDescriptionOfIndex(-1));
        EXPECT_STREQ("sexes", field.getNameMappingName());
        EXPECT_TRUE(log.takeNumbers().empty()) << c.name;
    }
}

TEST(NameMapping, NumericFieldsMatchTheDictionaryForm) {
    registerCodes("grades", true, {{"1", "low"}, {"2", "high"}});
    ZELNumericField field("grade", 12, ZEL_DISCRETE_NUMERIC);
    field.nameMappingName = zelNewStr("grades");
    // The range runs against the order of the mapping, so a match by position would fail: index 1
    // is the value 2 and index 2 is the value 1. The value 3 has no record and falls back to its
    // own text.
    std::unique_ptr<ZELArray<double>> range(makeArray<double>({3, 2, 1}));
    field.setValueRange(range.get());
    EXPECT_STREQ("high", field.getDescriptionOfIndex(1));
    EXPECT_STREQ("low", field.getDescriptionOfIndex(2));
    EXPECT_EQ(texts(field.getAllStringValues())[0], field.getDescriptionOfIndex(0));   // no description
}

TEST(NameMapping, UnusableMappingsGiveTheValueTexts) {
    MemoryInput* broken = registerCodes("broken", false, kSexes);
    // Set after the registration, which therefore succeeds; the mapping fails only when a field
    // tries to open it.
    broken->openStatus = -2;
    struct Case { const char* mapping; long message; } cases[] = {
        {"nowhere", 2018},
        {"broken", 2028},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELCategoricalField field("sex", 10, ZEL_CATEGORICAL);
        field.nameMappingName = zelNewStr(c.mapping);
        std::unique_ptr<ZELArray<char*>> range(makeTexts({"F", "M"}));
        field.setValueRange(range.get());
        EXPECT_EQ((std::vector<std::string>{"F", "M"}), texts(field.getAllDescriptions()));
        EXPECT_STREQ("M", field.getDescriptionOfIndex(1));
        // This query has no fallback to the value texts, unlike the two before it.
        EXPECT_EQ(nullptr, field.getAllDescriptionsOnly());
        EXPECT_EQ(nullptr, field.getNameMappingName());
        std::vector<MessageLog::Entry> m = log.take();
        // Several queries were made, yet the failed load is reported a single time.
        ASSERT_EQ(1u, m.size()) << c.mapping;   // once
        EXPECT_EQ(c.message, m[0].number);
        EXPECT_EQ("(W)", m[0].tag);
    }
}

TEST(NameMapping, DefinitionEntryIsCheckedAgainstTheRegistry) {
    registerCodes("colours", false, {{"r", "red"}});
    registerCodes("sizes", true, {{"1", "small"}});
    // The mapping must exist and its argument must fit the field type: sizes has a numeric
    // argument and is refused for strings, colours the other way round. Blanks and carriage
    // returns around the name are dropped. Text that starts with a different entry is no error and
    // gives no name.
    struct Case { const char* text; ZEL_FieldDataType type; short status; const char* name; long message; } cases[] = {
        {"name-mapping\ncolours\n", ZEL_STRING_DATA, 0, "colours", 0},
        {"name-mapping \r\n  sizes  \r\n", ZEL_REAL_DATA, 0, "sizes", 0},
        {"name-mapping\nsizes\n", ZEL_STRING_DATA, -2, "sizes", 2031},
        {"name-mapping\ncolours\n", ZEL_REAL_DATA, -2, "colours", 2031},
        {"name-mapping\nnone\n", ZEL_STRING_DATA, -2, "none", 2018},
        {"value-range 2\n", ZEL_STRING_DATA, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        MessageLog log;
        std::istringstream in(c.text);
        // Starts as a non-null dummy, so a null afterwards proves that the function set it. It has
        // to be set in each case, because it is deleted below.
        char* name = reinterpret_cast<char*>(1);
        EXPECT_EQ(c.status, zelGetNameMapping(in, "f", c.type, name)) << c.text;
        // The name is handed out even when the status is -2, and the caller owns it.
        if (c.name) EXPECT_STREQ(c.name, name) << c.text;
        else EXPECT_EQ(nullptr, name);
        delete[] name;
        ZELBuffer::clearAuxBuffer();   // a token that was not the entry is pushed back
        EXPECT_EQ(c.message ? std::vector<long>{c.message} : std::vector<long>{}, log.takeNumbers());
    }
    ZELDataInput* input = nullptr;
    const ZELField* argument = nullptr;
    const ZELCategoricalField* description = nullptr;
    // This overload looks a mapping up by name and returns 1 when it is found and 0 when it is
    // not.
    EXPECT_EQ(1, zelGetNameMapping("colours", input, argument, description));
    EXPECT_STREQ("colours", zelDataInputName(input));
    EXPECT_STREQ("text", description->name);
    EXPECT_EQ(0, zelGetNameMapping("none", input, argument, description));
    const ZELCategoricalField* categoricalArgument = nullptr;
    ZELDNameMapping::get("sizes")->get(input, categoricalArgument, description);
    EXPECT_EQ(nullptr, categoricalArgument);   // numeric argument
}

TEST(NameMapping, NameRegisteredTwiceIsRefused) {
    MessageLog log;
    registerCodes("twice", false, kSexes);
    auto* in = new MemoryInput({}, {"code", "text"});
    in->setName("twice");
    // A local object will do here, since the refused mapping must not enter the registry. The
    // lookup below confirms that the first one kept its place.
    ZELDNameMapping second;
    second.input = in;
    EXPECT_EQ(-2, ZELDNameMapping::registerMapping(&second));
    EXPECT_EQ(std::vector<long>{2014}, log.takeNumbers());
    EXPECT_NE(&second, ZELDNameMapping::get("twice"));
}

TEST(NameMapping, ThreadsLoadDescriptionsOfOneMapping) {
    std::vector<std::pair<const char*, const char*>> records;
    std::vector<std::string> codes, descriptions;
    for (int i = 0; i < 300; ++i) {
        codes.push_back("c" + std::to_string(i));
        descriptions.push_back("d" + std::to_string(i));
    }
    // The pointers are taken in a second loop, after both vectors have stopped growing. Growth
    // moves the strings, and a short string keeps its characters inside the object, so earlier
    // pointers would dangle.
    for (int i = 0; i < 300; ++i) records.push_back({codes[i].c_str(), descriptions[i].c_str()});
    registerCodes("shared", false, records);
    // Sized in advance so that each thread writes to its own element and no lock is needed.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &got] {
            for (int round = 0; round < 5; ++round) {
                // A new field in each round has no descriptions yet and must get them from the
                // mapping. The threads share one input with a single read position and one set of
                // fields, so loads that interleaved would lose or mix up records.
                ZELCategoricalField field("f", 10, ZEL_CATEGORICAL);
                field.nameMappingName = zelNewStr("shared");
                got[t] = texts(field.getAllDescriptions());
            }
        });
    }
    for (auto& t : threads) t.join();
    // Compares the 300 texts including their order, for the last round of each thread.
    for (const auto& g : got) EXPECT_EQ(descriptions, g);
}

}  // namespace zel_name_mapping_test
