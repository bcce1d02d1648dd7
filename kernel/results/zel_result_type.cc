// kernel/results/zel_result_type.cc
#include "kernel/results/zel_result_type.h"

#include <cctype>
#include <cstring>

namespace {

// First line of a linear-regression result file of the statistics product.
constexpr char kLinearRegressionHeader[] =
    "STAT Statistic result,string,STAT Linear regression result";
constexpr char kResultTypeKeyword[] = "ZEL-RESULT-TYPE";
constexpr char kXmlDeclaration[] = "<?xml";

// The characters of a C string literal, without its NUL.
template <size_t N>
constexpr long literalLength(const char (&)[N]) { return static_cast<long>(N - 1); }

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// What atol gives for text[pos, n): an optional sign and decimal digits, 0
// when there are none. The value is only compared with 0 to 30, so it is
// held at 31 (or -1) once it leaves that range instead of overflowing.
long boundedAtol(const char* text, long pos, long n) {
    while (pos < n && isSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long value = 0;
    while (pos < n && text[pos] >= '0' && text[pos] <= '9') {
        if (value <= 30) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (value > 30) value = 31;
    return negative ? -value : value;
}

}  // namespace

ZELDResTypeCheck::ZELDResTypeCheck(const char* text, long n)
    : resultTypeId(checkType(text, n)) {}

ZELDResTypeCheck::ZELDResTypeCheck(std::istream& in) {
    char buffer[1001];
    std::memset(buffer, 0, sizeof buffer);
    in.get(buffer, 1000, '\0');
    resultTypeId = checkType(buffer, 1000);
}

ZELDResTypeCheck::ResultTypeId ZELDResTypeCheck::checkType(const char* text, long n) {
    if (text == nullptr) return ZEL_UNKNOWN_FILE;
    if (n < 0) n = static_cast<long>(std::strlen(text));

    long pos = 0;
    while (pos < n && isSpace(text[pos])) ++pos;
    auto startsWith = [&](const char* keyword, long length) {
        return n - pos >= length && std::memcmp(text + pos, keyword, length) == 0;
    };

    if (startsWith(kLinearRegressionHeader, literalLength(kLinearRegressionHeader)))
        return convertV6APItag(ZEL_LINEAR_REGRESSION_RESULT);
    if (startsWith(kResultTypeKeyword, literalLength(kResultTypeKeyword))) {
        pos += literalLength(kResultTypeKeyword);
        while (pos < n && isSpace(text[pos])) ++pos;
        return convertV6APItag(static_cast<ZEL_ResultType>(boundedAtol(text, pos, n)));
    }
    if (startsWith(kXmlDeclaration, literalLength(kXmlDeclaration))) return ZEL_PMML_FILE;
    return ZEL_UNKNOWN_FILE;
}

ZELDResTypeCheck::ResultTypeId ZELDResTypeCheck::convertV6APItag(ZEL_ResultType type) {
    int t = static_cast<int>(type);
    if (t <= 0 || t > 29) return ZEL_UNKNOWN_FILE;
    if (t <= 3) return ZEL_STATISTICS_FILE;
    if (t <= 6) return ZEL_TREE_CLASSIFICATION_FILE;
    if (t <= 9) return ZEL_NEURAL_CLASSIFICATION_FILE;
    if (t <= 12) return ZEL_DEMOGRAPHIC_CLUSTERING_FILE;
    if (t <= 15) return ZEL_NEURAL_CLUSTERING_FILE;
    if (t <= 17) return ZEL_RBF_PREDICTION_FILE;
    if (t <= 19) return ZEL_NEURAL_PREDICTION_FILE;
    if (t == 24) return ZEL_LINEAR_REGRESSION_FILE;
    return ZEL_STATISTICS_FILE;  // 20 to 23, 25 to 29
}
