// The generator's test driver (zel_gen_model_writer.h), which the fuzz target
// runs too: what it writes for the edge models that fuzzing found compiles
// without a warning, and what the generator refuses it writes as nothing.
#include "tests/kernel/codegen/zel_gen_model_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_gen_model_writer_test {

using zelgentest::GenLanguage;
using zelgentest::quoted;

// A PMML document of the given DataDictionary, MiningSchema and model.
std::string document(const std::string& fields, const std::string& model) {
    return "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary>" + fields + "</DataDictionary>" + model +
           "</PMML>";
}

const char* const languageNames[] = {"C", "C++", "Java"};

// A model without input fields: the C++ setter has nothing to set, and uses
// none of its parameters (as the C skeleton's reset function).
TEST(GenModelWriter, AModelWithoutInputFieldsCompilesWithoutAWarning) {
    const zelgentest::GenModel model = zelgentest::readGenModel(
        document("<DataField name=\"y\" optype=\"continuous\"/>",
                 "<RegressionModel modelName=\"constant\" modelType=\"linearRegression\" targetVariableName=\"y\">"
                 "<MiningSchema><MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>"
                 "<RegressionTable intercept=\"1.5\"/></RegressionModel>"));
    ASSERT_EQ(zelgentest::GenModel::Regression, model.kind);
    ASSERT_TRUE(model.fields.empty());
    ScratchDir dir;
    for (GenLanguage language : {GenLanguage::C, GenLanguage::Cpp}) {
        const char* compiler = language == GenLanguage::C ? ZEL_CC : ZEL_CXX;
        if (!std::filesystem::exists(compiler)) continue;
        const zelgentest::GenProgram program = zelgentest::writeGenProgram(model, language);
        ASSERT_EQ(0, program.status);
        const char* file = language == GenLanguage::C ? "model.c" : "model.cc";
        dir.write(file, program.text);
        const std::string flags = language == GenLanguage::C ? "-std=c99 -DZEL_INCLUDE_MAIN" : "-std=c++17";
        std::string output;
        EXPECT_EQ(0, zelgentest::run(quoted(compiler) + " " + flags + " -DZEL_INCLUDE_CODE -Wall -Wextra -Werror " +
                                         "-fsyntax-only " + quoted(dir.file(file)),
                                     &output))
            << languageNames[static_cast<int>(language)] << "\n" << output << program.text;
    }
}

// Two MiningFields of one name, or two without a name: no language can
// hold the program, so the generator refuses it with the name and the driver
// gets no text.
TEST(GenModelWriter, InputFieldsThatShareANameAreRefusedInEveryLanguage) {
    struct Case {
        const char* fields;
        const char* name;
    } cases[] = {
        {"<MiningField name=\"x\"/><MiningField name=\"x\"/>", "x"},
        {"<MiningField/><MiningField/>", ""},
    };
    for (const Case& c : cases) {
        const zelgentest::GenModel model = zelgentest::readGenModel(
            document("<DataField name=\"x\" optype=\"continuous\"/>",
                     std::string("<TreeModel modelName=\"t\"><MiningSchema>") + c.fields +
                         "</MiningSchema><Node score=\"a\" recordCount=\"1\"><True/></Node></TreeModel>"));
        ASSERT_EQ(zelgentest::GenModel::Tree, model.kind) << c.fields;
        for (GenLanguage language : {GenLanguage::C, GenLanguage::Cpp, GenLanguage::Java}) {
            const char* what = languageNames[static_cast<int>(language)];
            zeltest::MessageScope messages;
            const zelgentest::GenProgram program = zelgentest::writeGenProgram(model, language);
            EXPECT_EQ(-2, program.status) << c.fields << " " << what;
            EXPECT_EQ("", program.text) << c.fields << " " << what;
            EXPECT_EQ(2592, messages.number()) << c.fields << " " << what;
            EXPECT_EQ(c.name, messages.arg(1)) << c.fields << " " << what;
        }
    }
}

}  // namespace zel_gen_model_writer_test
