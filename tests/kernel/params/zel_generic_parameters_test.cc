/*
 * Runs the static reader of generic-kernel parameter files against small generated files and
 * compares what its getters return. A test builds a section from a fixture text, the fixture class
 * puts the common header in front and reads the result, and the test then looks at the return
 * code, the records and the logged messages. The values read are kept in statics of the parameter
 * classes, not in an object, so they are reset after each test. A failed read is expected to leave
 * those statics null and the file closed.
 */
#include "kernel/params/zel_generic_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/kernel/params/zel_param_file_test_util.h"

namespace zel_generic_parameters_test {

// The using-declaration makes reinitStaticVars callable from the fixture, which does not itself
// derive from ZELGenericParameters.
struct Holder : ZELGenericParameters {
    using ZELGenericParameters::reinitStaticVars;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens a record list into name/text pairs, so that a whole list can be compared in one
// expectation. A null list gives the same empty result as a list of size 0; a test that must tell
// them apart has to check the pointer itself.
template <class R>
Pairs pairs(const ZELArray<R*>* list) {
    Pairs out;
    for (long i = 0; list && i < list->size(); ++i) {
        // The branch not taken is discarded for the given R, so a record type needs just one of
        // outputFieldName and value for this to compile.
        if constexpr (std::is_same_v<R, ZELDOutputFieldParameter>) {
            out.emplace_back(list->get(i)->name, list->get(i)->outputFieldName);
        } else {
            out.emplace_back(list->get(i)->name, list->get(i)->value);
        }
    }
    return out;
}

class GenericParameters : public ::testing::Test {
protected:
    // The statics outlive the test object; without the reset the next test could see values read
    // by this one.
    void TearDown() override { Holder::reinitStaticVars(); }

    // Writes header plus section and reads it back through the command-line form. The tests expect
    // 0 for a plain success, 1 when a warning was given and -2 for a failure.
    short read(const std::string& section, bool statusFile = true) {
        run.write(run.header("generic-kernel", "", statusFile) + section);
        return ZELGenericParameters::readParameterFile(2, run.argv());
    }

    ParamRun run;
};

TEST_F(GenericParameters, RecordsKeepTheirLinesAsWritten) {
    ASSERT_EQ(0, read(run.fixture("generic_kernel.par")));
    EXPECT_FALSE(fileIsOpen(run.file()));
    using P = ZELGenericParameters;
    EXPECT_STREQ("clustering", P::getType());
    EXPECT_STREQ("fast", P::getSubtype());

    const ZELArray<ZELDFieldUsage*>* usages = P::getFieldUsages();
    ASSERT_NE(nullptr, usages);
    ASSERT_EQ(2, usages->size());
    EXPECT_STREQ("  active", usages->get(0)->name);
    // Blanks around a name belong to it: " y " keeps both of its blanks, just as "  active" above
    // keeps its leading ones.
    EXPECT_EQ((std::vector<std::string>{"x", " y "}), texts(usages->get(0)->fieldNames));
    EXPECT_STREQ("supplementary", usages->get(1)->name);
    EXPECT_EQ(0, usages->get(1)->fieldNames->size());

    const ZELArray<ZELDFieldParameters*>* fields = P::getFieldParameters();
    ASSERT_NE(nullptr, fields);
    ASSERT_EQ(2, fields->size());
    EXPECT_STREQ("x", fields->get(0)->fieldName);
    EXPECT_EQ((Pairs{{"weight", " 1.5"}, {"outlier", "as-missing"}}), pairs(fields->get(0)->parameters));
    EXPECT_STREQ("y", fields->get(1)->fieldName);
    // A field with no parameters has an empty list, not a null one. The pointer is asserted first
    // because size() is called on it directly.
    ASSERT_NE(nullptr, fields->get(1)->parameters);
    EXPECT_EQ(0, fields->get(1)->parameters->size());

    EXPECT_EQ((Pairs{{"iterations", "10"}}), pairs(P::getGlobalParameters()));
    EXPECT_EQ((std::vector<std::string>{"cluster", " score"}), texts(P::getOutputFields()));
    EXPECT_EQ((Pairs{{"score-name", "score"}}), pairs(P::getOutputFieldParameters()));
    EXPECT_EQ(run.dir() + "/generic.res", P::getResultFile());
}

TEST_F(GenericParameters, EmptyListsAndCrLfLines) {
    std::string section = run.fixture("generic_kernel.par");
    // The two lines of the parameter go together with its count, since after a count of 0 the next
    // keyword must follow at once.
    section = replaced(section, "global-parameters 1\niterations\n10\n", "global-parameters 0\n");
    // Replaces everything from field-parameters up to global-parameters by a single field z with 0
    // parameters.
    section = section.substr(0, section.find("field-parameters")) + "field-parameters 1\nz\n0\n" +
              section.substr(section.find("global-parameters"));
    // This has to be the last edit, because the search text above contains bare line feeds and
    // would no longer match.
    section = replaceAll(section, "\n", "\r\n");
    ASSERT_EQ(0, read(section));
    ASSERT_NE(nullptr, ZELGenericParameters::getGlobalParameters());
    EXPECT_EQ(0, ZELGenericParameters::getGlobalParameters()->size());
    const ZELArray<ZELDFieldParameters*>* fields = ZELGenericParameters::getFieldParameters();
    ASSERT_EQ(1, fields->size());
    EXPECT_STREQ("z", fields->get(0)->fieldName);
    ASSERT_NE(nullptr, fields->get(0)->parameters);
    EXPECT_EQ(0, fields->get(0)->parameters->size());
    // The carriage return is dropped from the line end while the leading blanks stay.
    EXPECT_STREQ("  active", ZELGenericParameters::getFieldUsages()->get(0)->name);
    EXPECT_EQ((std::vector<std::string>{"cluster", " score"}), texts(ZELGenericParameters::getOutputFields()));
}

TEST_F(GenericParameters, CommonWarningIsReturned) {
    // Leaving out the status file causes a warning in the common part. The section is still read,
    // and the warning code 1 becomes the result of the whole call.
    EXPECT_EQ(1, read(run.fixture("generic_kernel.par"), false));
    std::vector<long> messages = run.messages();
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), 2187));
    EXPECT_STREQ("clustering", ZELGenericParameters::getType());
}

TEST_F(GenericParameters, MissingKeywordsAndTruncatedInputEndWithMinusTwo) {
    const std::string section = run.fixture("generic_kernel.par");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"missing subtype", replaced(section, "subtype fast\n", "")},
        {"misspelled output fields", replaced(section, "output-fields", "output-field")},
        {"huge usage count, input ends", section.substr(0, section.find("field-usages")) + "field-usages 2000000000\n  a\n"},
        {"huge field count, input ends", section.substr(0, section.find("field-usages")) +
                                             "field-usages 1\nactive\n2000000000\nx\n"},
        {"huge parameter count, input ends", section.substr(0, section.find("global-parameters")) +
                                                 "global-parameters 2000000000\n"},
        {"count not a number", replaced(section, "field-usages 2", "field-usages two")},
    };
    // Nothing is reset between the cases, so the null getters below depend on the failing read
    // clearing the statics itself. The huge counts announce up to 2000000000 entries that the text
    // does not hold; reading has to stop where the input ends.
    for (const Case& c : cases) {
        EXPECT_EQ(-2, read(c.text)) << c.name;
        EXPECT_FALSE(fileIsOpen(run.file())) << c.name;
        std::vector<long> messages = run.messages();
        // An empty log is turned into 0, which fails the comparison with the case name instead of
        // calling back() on an empty vector.
        EXPECT_EQ(2001, messages.empty() ? 0 : messages.back()) << c.name;
        EXPECT_EQ(nullptr, ZELGenericParameters::getType()) << c.name;
        EXPECT_EQ(nullptr, ZELGenericParameters::getFieldUsages()) << c.name;
        EXPECT_EQ(nullptr, ZELGenericParameters::getGlobalParameters()) << c.name;
        // The settings name comes from the common header, which was read before the section
        // failed, so the reset has to cover the base class too.
        EXPECT_EQ(nullptr, ZELMiningParameters::getSettingsName()) << c.name;
    }
}

TEST_F(GenericParameters, ShowMatchesTheGoldenText) {
    ASSERT_EQ(0, read(run.fixture("generic_kernel.par")));
    // Created after the read, so that the count and the text cover the output of show alone.
    ZELDiagnosticCapture capture;
    ZELGenericParameters::show();
    EXPECT_EQ(2, capture.count());   // the common text, then the section's
    run.expectGolden("generic_kernel_show.txt", capture.text());
}

}  // namespace zel_generic_parameters_test
