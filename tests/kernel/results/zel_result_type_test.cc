// Recognition of result files from their first characters.
#include "kernel/results/zel_result_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace zel_result_type_test {

using Id = ZELDResTypeCheck::ResultTypeId;

// This text is 58 characters long, and the length test cuts it at 57 and 58; a change here must be
// carried over to those numbers.
const char kRegressionHeader[] =
    "STAT Statistic result,string,STAT Linear regression result";

// The text in a heap block of exactly its length, without a terminating NUL,
// so that a read past the end is caught by the address sanitizer.
std::unique_ptr<char[]> unterminated(const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size()]);
    // For an empty text this copies nothing, but the block pointer is still not null, so the empty
    // case stays distinct from the null case tested further down.
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// Leading white space is skipped and several type numbers share one family: 4, 5 and 6 are all
// tree classification. Numbers outside the known set, including 0, negative and overflowing ones,
// must give the unknown family and not a neighbouring one. Keywords are matched with their case.
TEST(ResultFileRecognition, ClassifiesEveryKindOfFileStart) {
    // The UTF-16 row passes its length of 12 bytes (2 for the mark, 5 times 2 for the characters)
    // because the string constructor would otherwise stop at the first NUL.
    struct Case { std::string text; Id family; } cases[] = {
        {"\n\n  ZEL-RESULT-TYPE       10\n", ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE},
        {"ZEL-RESULT-TYPE 4", ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE},
        {"ZEL-RESULT-TYPE 6", ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE},
        {"ZEL-RESULT-TYPE 7", ZELDResTypeCheck::ZEL_NEURAL_CLASSIFICATION_FILE},
        {"ZEL-RESULT-TYPE 13", ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE},
        {"ZEL-RESULT-TYPE 16", ZELDResTypeCheck::ZEL_RBF_PREDICTION_FILE},
        {"ZEL-RESULT-TYPE\t\n18", ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE},
        {"ZEL-RESULT-TYPE 1", ZELDResTypeCheck::ZEL_STATISTICS_FILE},
        {"ZEL-RESULT-TYPE 20", ZELDResTypeCheck::ZEL_STATISTICS_FILE},
        {"ZEL-RESULT-TYPE 24", ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE},
        {"ZEL-RESULT-TYPE 27", ZELDResTypeCheck::ZEL_STATISTICS_FILE},
        {"ZEL-RESULT-TYPE 29", ZELDResTypeCheck::ZEL_STATISTICS_FILE},
        {"ZEL-RESULT-TYPE +5", ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE},
        // Stepwise polynomial regression is a stored model kind only.
        {"ZEL-RESULT-TYPE 30", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"ZEL-RESULT-TYPE -1", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"ZEL-RESULT-TYPE 0", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"ZEL-RESULT-TYPE 99999999999999999999999", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"ZEL-RESULT-TYPE word", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        // A longer keyword: no integer follows the 15 characters.
        {"ZEL-RESULT-TYPES 10", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"zel-result-type 10", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {std::string(kRegressionHeader) + "\nmore", ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE},
        {"  " + std::string(kRegressionHeader), ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE},
        {"STAT Statistic result,string,STAT Descriptive statistics", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"<?xml version=\"1.0\"?><PMML/>", ZELDResTypeCheck::ZEL_PMML_FILE},
        {"\n <?xml", ZELDResTypeCheck::ZEL_PMML_FILE},
        {"<PMML version=\"1.1\"/>", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        // A document stored in UTF-16 (big-endian, with its byte-order mark).
        {std::string("\xFE\xFF\0<\0?\0x\0m\0l", 12), ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"   \n\t ", ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
    };
    for (const auto& c : cases) {
        auto block = unterminated(c.text);
        EXPECT_EQ(c.family, ZELDResTypeCheck(block.get(), static_cast<long>(c.text.size())).resultTypeId)
            << "unterminated: " << c.text;
        // A length of -1 means that the text runs up to its NUL. A text with a NUL inside would be
        // cut short there and become a different case, so it is only checked with its length.
        if (c.text.find('\0') == std::string::npos) {
            EXPECT_EQ(c.family, ZELDResTypeCheck(c.text.c_str(), -1).resultTypeId)
                << "NUL-terminated: " << c.text;
        }
    }
}

TEST(ResultFileRecognition, NeverLooksBeyondTheGivenLength) {
    // The keyword takes 15 characters, so 17 reach just past the digit 1, 15 leave no number and
    // 14 cut the keyword itself. In the row with n = 3 only the blanks are visible.
    struct Case { std::string text; long n; Id family; } cases[] = {
        // The type's second digit lies beyond n: type 1, a statistics result.
        {"ZEL-RESULT-TYPE 10", 17, ZELDResTypeCheck::ZEL_STATISTICS_FILE},
        {"ZEL-RESULT-TYPE 10", 15, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"ZEL-RESULT-TYPE 10", 14, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {std::string(kRegressionHeader), 57, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {std::string(kRegressionHeader), 58, ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE},
        {"<?xml", 4, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"   <?xml", 3, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
        {"<?xml", 0, ZELDResTypeCheck::ZEL_UNKNOWN_FILE},
    };
    for (const auto& c : cases) {
        // Here the memory itself ends at n, so reading too far touches foreign memory.
        auto block = unterminated(c.text.substr(0, c.n));
        EXPECT_EQ(c.family, ZELDResTypeCheck(block.get(), c.n).resultTypeId) << c.text << " / " << c.n;
        // Here valid characters go on after n, so reading too far would change the answer instead:
        // the 0 after the 1 would turn statistics into type 10, demographic clustering.
        EXPECT_EQ(c.family, ZELDResTypeCheck(c.text.c_str(), c.n).resultTypeId) << c.text << " / " << c.n;
    }
}

TEST(ResultFileRecognition, NullTextIsUnknown) {
    // Null must be recognised before the length is considered, both for -1, where the end would be
    // searched for, and for a positive length.
    EXPECT_EQ(ZELDResTypeCheck::ZEL_UNKNOWN_FILE, ZELDResTypeCheck(nullptr, -1).resultTypeId);
    EXPECT_EQ(ZELDResTypeCheck::ZEL_UNKNOWN_FILE, ZELDResTypeCheck(nullptr, 10).resultTypeId);
}

TEST(ResultFileRecognition, StreamFormLooksAtTheFirst999Characters) {
    // 998 blank characters, then the keyword: the keyword lies outside the
    // characters looked at.
    std::istringstream late(std::string(998, ' ') + "ZEL-RESULT-TYPE 10\n");
    EXPECT_EQ(ZELDResTypeCheck::ZEL_UNKNOWN_FILE, ZELDResTypeCheck(late).resultTypeId);
    // The stream form consumes what it looks at and does not go back, so a caller that parses the
    // same stream afterwards must reposition it. tellg would give -1 on a failed stream, so this
    // also shows that filling the limit is no failure.
    EXPECT_EQ(999, late.tellg());

    // With fewer than 999 characters the end of the input comes first; what was read up to there
    // must still be classified.
    std::istringstream shortFile("\n\nZEL-RESULT-TYPE       13\nrest");
    EXPECT_EQ(ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE, ZELDResTypeCheck(shortFile).resultTypeId);

    // Reading stops at a NUL character.
    std::istringstream withNul(std::string("ZEL-RESULT-TYPE 1\0" "0", 19));
    // The literal is split after \0 because "\00" would be read as one octal escape. The 19
    // characters are 17 up to the digit 1, the NUL and a 0; reading past the NUL could take the
    // type for 10.
    EXPECT_EQ(ZELDResTypeCheck::ZEL_STATISTICS_FILE, ZELDResTypeCheck(withNul).resultTypeId);
    // The NUL is left in the stream as the next character, not consumed.
    EXPECT_EQ('\0', withNul.peek());

    std::istringstream empty("");
    EXPECT_EQ(ZELDResTypeCheck::ZEL_UNKNOWN_FILE, ZELDResTypeCheck(empty).resultTypeId);
}

}  // namespace zel_result_type_test
