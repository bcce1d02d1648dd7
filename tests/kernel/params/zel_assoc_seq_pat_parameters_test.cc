/*
 * Runs complete parameter files through the reader for associations and sequential patterns and
 * checks what it leaves behind: static values, the assembled option text, message numbers and the
 * shown text. The fixture writes a common header and an edited copy of the section in
 * assoc_seqpat.par to a file, then reads that file. The results are static, so they outlive a
 * test: TearDown resets them, and a failed read is expected to reset them itself. The name mapping
 * used by the section must be registered before the first read. The last two tests feed item
 * constraints directly from string streams.
 */
#include "kernel/params/zel_assoc_seq_pat_parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/kernel/params/zel_param_file_test_util.h"

namespace zel_assoc_seq_pat_parameters_test {

// The using declaration makes the reset callable from the tests. No Holder is ever built, as the
// reset works on static data.
struct Holder : ZELAssocSeqPatParameters {
    using ZELAssocSeqPatParameters::reinitStaticVars;
};

// The name mapping the fixtures name; registered once for the process.
void registerItemMapping() {
    // The fixture calls this before every test, but the mapping lives as long as the process, so
    // call_once keeps it from being registered again under the same name.
    static std::once_flag once;
    std::call_once(once, [] {
        std::istringstream in(
            "nm-items\ndatatype MATRIX\n2 2 0\ni1\nItem one\ni2\nItem two\n"
            "datafields 2\ncode\ncat single 1\ntext\ncat single 2\n"
            "computed-fields 0\nrecord-filter-disjunctions 0\n"
            "argument-field code\ndescription-field text\n");
        ZELBuffer::clearAuxBuffer();
        short status = 0;
        ZELDNameMapping* mapping = new ZELDNameMapping(status, in);
        // After success the pointer is dropped on purpose: the mapping stays registered and is
        // found again with ZELDNameMapping::get("nm-items"). Deleting it then would leave the
        // tests with a dangling entry, so only a failed one is deleted.
        if (status < 0) delete mapping;
        EXPECT_EQ(0, status);
    });
}

std::vector<std::string> fieldNames(const ZELDTaxonomyPath* path) {
    std::vector<std::string> names;
    // A path without a field list gives an empty vector instead of a crash.
    for (long i = 0; path->fields && i < path->fields->size(); ++i) names.push_back(path->fields->get(i)->name);
    return names;
}

// The outer vector holds one entry for each conjunction and the inner one its item values. Null
// constraints give an empty result, and a conjunction without items shows up as an empty inner
// vector.
std::vector<std::vector<std::string>> items(const ZELDItemConstraints* constraints) {
    std::vector<std::vector<std::string>> out;
    for (long i = 0; constraints && i < constraints->size(); ++i) {
        const ZELDItemConstraints::Conjunction* c = constraints->conjunctions->get(i);
        out.emplace_back();
        for (long k = 0; k < c->size(); ++k) out.back().push_back(c->get(k)->value);
    }
    return out;
}

// Turns the association section into a sequential one: it sets the flag and adds the two entries
// that this kind requires. The new lines go directly before known keywords because the reader
// expects the entries in a fixed order.
std::string sequential(std::string section) {
    section = replaced(section, "sequential-patterns 0", "sequential-patterns 1");
    section = replaced(section, "transaction-id-field", "customer-id-field cust\ntransaction-id-field");
    return replaced(section, "item-constraints", "time-format\n  YYMMDD hh\nitem-constraints");
}

class AssocSeqPatParameters : public ::testing::Test {
protected:
    void SetUp() override { registerItemMapping(); }
    void TearDown() override { Holder::reinitStaticVars(); }

    short read(const std::string& section, const std::string& extra = "", bool withSource = true) {
        // The extra lines belong to the common part, so they go into the header ahead of the data
        // source, and the section follows.
        run.write(run.header("assoc-seqpat", extra + (withSource ? run.source() : "")) + section);
        return ZELAssocSeqPatParameters::readParameterFile(2, run.argv());
    }
    std::string options() const {
        const char* text = ZELMiningParameters::getOptions();
        return text ? text : "<null>";
    }

    ParamRun run;
};

TEST_F(AssocSeqPatParameters, AssociationsReadTheSectionAndAssembleTheOptionText) {
    ASSERT_EQ(0, read(run.fixture("assoc_seqpat.par")));
    EXPECT_FALSE(fileIsOpen(run.file()));
    using P = ZELAssocSeqPatParameters;
    // The rule size 4 appears as -maxpasses, and there is no -seq because the section is not
    // sequential. The blank at the end is part of the text.
    EXPECT_EQ("-lit -sup 0.05 -conf 0.5 -maxpasses 4 -out r.out ", options());
    EXPECT_EQ(0, P::seqPattern());

    const ZELDNameMapping* mapping = ZELDNameMapping::get("nm-items");
    ASSERT_NE(nullptr, P::getNameMappings());
    // The pointers are compared, so the list must refer to the registered mapping itself. The
    // section names it twice, once for level 1 and once for level 2.
    EXPECT_EQ((std::vector<const ZELDNameMapping*>{mapping, mapping}), values(P::getNameMappings()));
    EXPECT_EQ((std::vector<long>{1, 2}), values(P::getNmpHierarchyLevels()));
    EXPECT_EQ(1, P::nameMappingsPresent());

    ASSERT_NE(nullptr, P::getTaxonomyPaths());
    ASSERT_EQ(1, P::getTaxonomyPaths()->size());
    const ZELDTaxonomyPath* path = P::getTaxonomyPaths()->get(0);
    // The taxonomy path has a data source of its own, tax-table, separate from the one in the
    // header.
    EXPECT_STREQ("tax-table", zelDataInputName(path->dataSourceInput));
    EXPECT_EQ((std::vector<std::string>{"item", "group"}), fieldNames(path));
    EXPECT_EQ((std::vector<long>{0, 1}), values(path->numbers));
    EXPECT_EQ(1, P::taxonomyPresent());

    EXPECT_EQ(nullptr, P::getCustomerIdField());
    EXPECT_STREQ("trans", P::getTransactionIdField());
    EXPECT_STREQ("item", P::getItemIdField());
    EXPECT_EQ(nullptr, P::getTimeFormatField());
    EXPECT_DOUBLE_EQ(0.05, P::getMinSupport());
    EXPECT_DOUBLE_EQ(0.5, P::getMinConfidence());
    EXPECT_EQ(4, P::getMaxRuleSize());
    EXPECT_STREQ("r.out", P::getResultFile());

    ASSERT_NE(nullptr, P::getItemConstraints());
    EXPECT_EQ(1, P::getItemConstraints()->sign);
    // The item is the whole rest of the line after one separator.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"i1", " milk and honey  "}, {"i2"}}),
              items(P::getItemConstraints()));
}

TEST_F(AssocSeqPatParameters, SequentialPatternsNeedCustomerAndTimeFormat) {
    ASSERT_EQ(0, read(sequential(run.fixture("assoc_seqpat.par"))));
    // The section still contains min-confidence, but a sequential run leaves out -conf and adds
    // -seq.
    EXPECT_EQ("-lit -seq -sup 0.05 -maxpasses 4 -out r.out ", options());
    EXPECT_EQ(1, ZELAssocSeqPatParameters::seqPattern());
    EXPECT_STREQ("cust", ZELAssocSeqPatParameters::getCustomerIdField());
    // The blanks that indent the format line are dropped, while the one inside the format is kept.
    EXPECT_STREQ("YYMMDD hh", ZELAssocSeqPatParameters::getTimeFormatField());

    // Each pass removes one of the two required entries. The reader then meets the next keyword in
    // its place, reports 2001 and resets, so the transaction field is null again although the pass
    // before this loop had set it.
    for (const char* cut : {"customer-id-field cust\n", "time-format\n  YYMMDD hh\n"}) {
        EXPECT_EQ(-2, read(replaced(sequential(run.fixture("assoc_seqpat.par")), cut, ""))) << cut;
        std::vector<long> messages = run.messages();
        // back() must not be called on an empty vector, so a run without messages counts as 0 and
        // fails the comparison instead.
        EXPECT_EQ(2001, messages.empty() ? 0 : messages.back()) << cut;
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getTransactionIdField()) << cut;
    }
}

TEST_F(AssocSeqPatParameters, OptionTextHasThePiecesThatApply) {
    // A negative support or confidence, a rule size of 0 and a memory size of 0 each drop their
    // piece, whereas a support of 0 is still written. The double blank before "-a" comes from the
    // end of the -mem piece followed by the blank that introduces the common options.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* extra;
        const char* expected;
    } cases[] = {
        {"negative support", "min-support 0.05", "min-support -0.5", "",
         "-lit -conf 0.5 -maxpasses 4 -out r.out "},
        {"negative confidence", "min-confidence 0.5", "min-confidence -1", "",
         "-lit -sup 0.05 -maxpasses 4 -out r.out "},
        {"rule size 0", "max-rule-size 4", "max-rule-size 0", "",
         "-lit -sup 0.05 -conf 0.5 -out r.out "},
        {"six significant digits", "min-support 0.05", "min-support 0.0000123456789", "",
         "-lit -sup 1.23457e-05 -conf 0.5 -maxpasses 4 -out r.out "},
        // Absent limits keep their values: 0 after a reset.
        {"absent limits", "min-support 0.05\nmin-confidence 0.5\nmax-rule-size 4\n", "", "",
         "-lit -sup 0 -conf 0 -out r.out "},
        {"working directory, memory and common options", "min-support", "min-support",
         "working-directory /work dir\nmemory-size 64\noptions 0\n-a 1 -b\n",
         "-lit -sup 0.05 -conf 0.5 -maxpasses 4 -out r.out -space /work dir -mem 64  -a 1 -b"},
        {"empty working directory", "min-support", "min-support", "working-directory\nmemory-size 0\n",
         "-lit -sup 0.05 -conf 0.5 -maxpasses 4 -out r.out "},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, read(replaced(run.fixture("assoc_seqpat.par"), c.from, c.to), c.extra)) << c.name;
        EXPECT_EQ(c.expected, options()) << c.name;
        // Without this reset the case with absent limits would show the 0.05 and 0.5 of the case
        // before it instead of 0.
        Holder::reinitStaticVars();
    }
}

TEST_F(AssocSeqPatParameters, LongOptionTextIsAssembledWhole) {
    // The three long parts come to 3000 + 1200 + 1500 = 5700 characters, so a text cut to a
    // smaller fixed size would fail the comparison below.
    std::string file(3000, 'r');
    std::string common(1500, 'c');
    ASSERT_EQ(0, read(replaced(run.fixture("assoc_seqpat.par"), "result-file r.out", "result-file " + file),
                      "working-directory /" + std::string(1200, 'w') + "\noptions 0\n" + common + "\n"));
    EXPECT_EQ("-lit -sup 0.05 -conf 0.5 -maxpasses 4 -out " + file + " -space /" + std::string(1200, 'w') +
                  "  " + common,
              options());
}

TEST_F(AssocSeqPatParameters, FailuresResetAndReportTheirMessage) {
    // The cases fall into four groups: 2018 for an unknown name mapping, 2032 for a field that is
    // not categorical, 2001 for a missing or misspelt keyword and 2002 for a wrong word where a
    // sign or "equal" is expected.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        // With false the header has no data source. The section itself is unchanged in that case,
        // and the first field to be looked up, trans, is the one reported.
        bool withSource;
        short status;
        long message;
        const char* inMessage;
    } cases[] = {
        {"unknown name mapping", "1 nm-items", "1 nm-none", true, -2, 2018, "nm-none"},
        {"item field not categorical", "item-id-field item", "item-id-field x", true, -2, 2032,
         "field x is not a categorical field of the data source shop."},
        {"no data source", "item-id-field item", "item-id-field item", false, -2, 2032,
         "field trans is not a categorical field of the data source ."},
        {"taxonomy field not categorical", "1\ngroup\ntrans", "1\nnothing\ntrans", true, -2, 2032,
         "field nothing is not a categorical field of the data source tax-table."},
        {"taxonomy keyword", "taxonomy-path-fields", "taxonomy-fields", true, -2, 2001, "taxonomy-path-fields"},
        {"item constraint sign", "+ 2", "* 2", true, -2, 2002, "*"},
        {"item constraint equal", "equal i2", "equals i2", true, -2, 2002, "equals"},
        {"item constraint conjunctions keyword", "conjunctions 1", "conjunction 1", true, -2, 2001, "conjunctions"},
        {"missing result file", "result-file r.out\n", "", true, -2, 2001, "result-file"},
        {"missing item field", "item-id-field item\n", "", true, -2, 2001, "item-id-field"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, read(replaced(run.fixture("assoc_seqpat.par"), c.from, c.to), "", c.withSource))
            << c.name;
        // The file has to be closed on the failure path as well.
        EXPECT_FALSE(fileIsOpen(run.file())) << c.name;
        std::string line = run.messageLine(c.message);
        EXPECT_NE(std::string::npos, line.find(c.inMessage)) << c.name << ": " << line;
        // Failures come at different depths of the section, yet nothing read before them may
        // survive. The last two checks cover the common part, which had already been read
        // successfully when the section failed.
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getNameMappings()) << c.name;
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getTaxonomyPaths()) << c.name;
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getItemConstraints()) << c.name;
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getTransactionIdField()) << c.name;
        EXPECT_EQ(nullptr, ZELMiningParameters::getOptions()) << c.name;
        EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput()) << c.name;
    }
}

TEST_F(AssocSeqPatParameters, HugeCountsOnATruncatedFileEndPromptly) {
    std::string section = run.fixture("assoc_seqpat.par");
    // The section is cut right before the keyword, which is then written with a huge count and
    // nothing behind it. The count fits a 32-bit integer, so the end of the file must stop the
    // reading. In the second pass the name mappings were already read and have to be released
    // again.
    for (const char* cut : {"name-mappings 2", "taxonomy-paths 1"}) {
        std::string head = section.substr(0, section.find(cut));
        std::string keyword = std::string(cut).substr(0, std::string(cut).find(' '));
        EXPECT_EQ(-2, read(head + keyword + " 2000000000\n")) << cut;
        EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getNameMappings()) << cut;
    }
}

TEST_F(AssocSeqPatParameters, EmptyListsAreNotPresent) {
    std::string section = run.fixture("assoc_seqpat.par");
    // Each count is set to 0 together with removing its entries; leftover entries would be taken
    // for the next keyword.
    section = replaced(section, "name-mappings 2\n1 nm-items\n2\nnm-items\n", "name-mappings 0\n");
    section = section.substr(0, section.find("taxonomy-paths")) + "taxonomy-paths 0\n" +
              section.substr(section.find("transaction-id-field"));
    section = replaced(section, "+ 2\n", "+ 0\n");
    // With no conjunctions announced, everything from the first "conjunctions" line up to
    // min-support has to go.
    section = section.substr(0, section.find("conjunctions")) + section.substr(section.find("min-support"));
    ASSERT_EQ(0, read(section));
    EXPECT_EQ(0, ZELAssocSeqPatParameters::nameMappingsPresent());
    EXPECT_EQ(0, ZELAssocSeqPatParameters::taxonomyPresent());
    // An empty name mapping list still exists as an array of size 0, so callers must ask
    // nameMappingsPresent() and not test the pointer. Empty item constraints are different and
    // give null.
    ASSERT_NE(nullptr, ZELAssocSeqPatParameters::getNameMappings());
    EXPECT_EQ(0, ZELAssocSeqPatParameters::getNameMappings()->size());
    EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getItemConstraints());
}

TEST_F(AssocSeqPatParameters, ThreeTextFormReadsThePath) {
    run.write(run.header("assoc-seqpat", run.source()) + run.fixture("assoc_seqpat.par"));
    // Only the first text is the path. The other two are arbitrary words here and must not change
    // the result.
    ASSERT_EQ(0, ZELAssocSeqPatParameters::readParameterFile(run.file().c_str(), "second", "third"));
    EXPECT_EQ("-lit -sup 0.05 -conf 0.5 -maxpasses 4 -out r.out ", options());
    EXPECT_STREQ(run.file().c_str(), ZELMiningParameters::getParameterFileName());
}

TEST_F(AssocSeqPatParameters, SecondResetFindsNothingLeft) {
    ASSERT_EQ(0, read(run.fixture("assoc_seqpat.par")));
    Holder::reinitStaticVars();
    // The second call must find null pointers and not release the same objects again. TearDown
    // adds a third reset.
    Holder::reinitStaticVars();
    EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getTaxonomyPaths());
    EXPECT_EQ(nullptr, ZELAssocSeqPatParameters::getItemConstraints());
    EXPECT_EQ(0, ZELAssocSeqPatParameters::taxonomyPresent());
    EXPECT_EQ(0.0, ZELAssocSeqPatParameters::getMinSupport());
}

TEST_F(AssocSeqPatParameters, ShowMatchesTheGoldenTexts) {
    ASSERT_EQ(0, read(run.fixture("assoc_seqpat.par")));
    {
        // The block ends this capture before the second one below begins, so each golden text is
        // compared with its own output.
        ZELDiagnosticCapture capture;
        ZELAssocSeqPatParameters::show();
        EXPECT_EQ(2, capture.count());   // the common text, then the section's
        run.expectGolden("assoc_seqpat_show.txt", capture.text());
    }
    Holder::reinitStaticVars();
    std::string section = sequential(run.fixture("assoc_seqpat.par"));
    // Cuts the item constraints out but keeps the time format, which sequential() had put in front
    // of them. The second golden text thus covers a section without constraints.
    section = section.substr(0, section.find("item-constraints")) + section.substr(section.find("min-support"));
    ASSERT_EQ(0, read(section));
    ZELDiagnosticCapture capture;
    ZELAssocSeqPatParameters::show();
    run.expectGolden("seqpat_show.txt", capture.text());
}

// ---- item constraints ------------------------------------------------------

TEST(ItemConstraints, FailuresGiveMinusTwo) {
    // The counts promise more than some inputs deliver: "+ 3" with a single conjunction fails when
    // the keyword of the second one is missing, and so does the huge count, without working
    // through all of its 2000000000 rounds.
    struct Case {
        const char* name;
        const char* text;
        long message;   // 0: none of its own
    } cases[] = {
        {"sign word", "* 1\n", 2002},
        {"conjunctions keyword", "+ 1\nconjunction 1\nequal a\n", 2001},
        {"negative atom count", "- 1\nconjunctions -1\n", 0},
        {"equal keyword", "+ 1\nconjunctions 1\nequals a\n", 2002},
        {"end of input at the item", "+ 1\nconjunctions 2\nequal a\nequal", 0},
        {"end of input before a conjunction", "+ 3\nconjunctions 1\nequal a\n", 2001},
        {"huge count on a short input", "+ 2000000000\nconjunctions 1\nequal a\n", 2001},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        // Clearing the shared buffer first keeps text from a failed case from reaching the next
        // one.
        ZELBuffer::clearAuxBuffer();
        short status = 0;
        ZELDItemConstraints constraints(status, in);
        EXPECT_EQ(-2, status) << c.name;
    }
}

TEST(ItemConstraints, SuccessLeavesTheStatusAndShowsExactly) {
    std::istringstream in("- 2\nconjunctions 2\nequal a b \nequal\tc\nconjunctions 0\n");
    ZELBuffer::clearAuxBuffer();
    // The status starts at 1 and not 0, so the checks can tell that a successful read leaves it
    // alone instead of setting it to 0.
    short status = 1;
    ZELDItemConstraints constraints(status, in);
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, constraints.sign);
    // One separator after "equal" is removed, be it a blank or a tab, and the rest of the line is
    // kept, so "a b " retains its final blank. The second conjunction has a count of 0 and stays
    // in the list as an empty one.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"a b ", "c"}, {}}), items(&constraints));
    // The kind is changed by hand to a value other than the one "equal" produced, to reach the
    // "unknown" branch of the shown text.
    constraints.conjunctions->get(0)->get(1)->kind = 7;
    EXPECT_EQ("ItemConstraints: \n- or\n    and\n      equal  a b \n      unknown c\n    and\n",
              constraints.showText());
    ZELDiagnosticCapture capture;
    constraints.show();
    EXPECT_EQ(constraints.showText(), capture.text());

    // With a count of 0 the input ends after the sign line, and no "conjunctions" keyword is
    // expected.
    std::istringstream none("+ 0\n");
    ZELDItemConstraints empty(status, none);
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, empty.size());
    EXPECT_EQ("ItemConstraints: \n+ or\n", empty.showText());
}

}  // namespace zel_assoc_seq_pat_parameters_test
