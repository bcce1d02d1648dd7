// Old result files that convert into documents no engine opens, each a
// good fixture with one text changed: a control character or a byte that is
// no UTF-8 (the tests' code page) in a name or value, a number that is not
// finite, a model the engine refuses (a clustering file of another result
// type converts into a model without its class); a zero byte or a carriage
// return inside a line (for every family, whose readers refuse such a line
// as damaged before they read); for statistics result files also a size the
// file cannot hold. Every import refuses them, naming the old file and,
// where the fault is on one, its line, and stores nothing.
#ifndef ZEL_OLD_RESULT_FAULTS_H
#define ZEL_OLD_RESULT_FAULTS_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oldresultfaults {

enum class Family { demographic, kohonen, regression, neural, rbf, tree, neuralClassification };

struct Fault {
    const char* name;
    Family family;
    const char* base;   // under ZEL_TEST_DATA_DIR
    std::string from, to;   // the first `from` becomes `to`; empty: the file as it is
    long number;        // the refusal's message
    long line;          // the line it names; 0: the message names none
    // Whether the database imports take the file for an old result of its
    // family; those that they do not read it as a PMML text, which is no XML.
    bool recognised = true;
    // A damaged line: the reader refuses it with 2038, which names the file
    // and the line; the imports whose family reports its own failure after a
    // failed read (number) name the line in the log only.
    bool damagedLine = false;
};

inline std::vector<Fault> faults() {
    return {
        {"demographic: control byte in a category", Family::demographic, "/engines/cluster/demo_full_62.res",
         "green", std::string("gr\x01" "een"), 8687, 30},
        {"demographic: no UTF-8 in a field name", Family::demographic, "/engines/cluster/demo_full_62.res",
         "color", "col\xE9r", 8686, 26},
        {"Kohonen: control byte in a category", Family::kohonen, "/engines/cluster/kohonen_colours.res", "red",
         std::string("r\x02" "ed"), 8687, 18},
        {"Kohonen: no UTF-8 in a field name", Family::kohonen, "/engines/cluster/kohonen_colours.res",
         "\ncolour\r", "\ncolo\xFFr\r", 8686, 15},
        {"demographic: a result type of no clustering", Family::demographic,
         "/engines/cluster/fuzz/result_type_76.res", "", "", 2515, 0, false},
        {"regression: NaN constant", Family::regression, "/engines/predict/old_polynomial.sta", "-3,0.25",
         "nan,0.25", 8688, 16},
        {"regression: infinite coefficient", Family::regression, "/engines/predict/old_polynomial.sta",
         "2,0.1,0.25,25,0.001", "1e999,0.1,0.25,25,0.001", 8688, 12},
        {"regression: no UTF-8 in a category", Family::regression, "/engines/predict/old_polynomial.sta",
         ",,red", ",,r\xE9" "d", 8686, 22},
        {"regression: control byte in the target's name", Family::regression,
         "/engines/predict/old_polynomial.sta", "name,string,y", std::string("name,string,y\x03"), 8687, 2},
        {"regression: a zero byte in a line", Family::regression, "/engines/predict/old_polynomial.sta",
         "name,string,y", std::string("name,string,y\0z", 15), 2038, 0},
        {"regression: a table the file cannot hold", Family::regression, "/engines/predict/old_polynomial.sta",
         "End of linear", "LINR model fitting,table,2,500000\r\na\r\n0\r\n1\r\n1\r\nEnd of linear", 2038, 0},
        {"neural prediction: control byte in a category", Family::neural,
         "/engines/predict/neural_prediction_colours.res", "red", std::string("r\x01" "ed"), 8687, 14},
        {"neural prediction: no UTF-8 in a field name", Family::neural,
         "/engines/predict/neural_prediction_colours.res", "colour", "colo\xE9r", 8686, 11},
        {"RBF: no regions", Family::rbf, "/results/prediction_v61.res", "", "", 3226, 0},
        {"RBF: a region with one son", Family::rbf, "/results/rbf_v61.txt", "", "", 3233, 0},
        // Damaged lines: the text after a zero byte would be dropped, and a
        // value ended by an inner carriage return would not read back.
        {"demographic: a zero byte in a line", Family::demographic, "/engines/cluster/demo_full_62.res", "green",
         std::string("gr\0een", 6), 3112, 30, true, true},
        {"demographic: a carriage return in a line", Family::demographic, "/engines/cluster/demo_full_62.res",
         "green", "gr\reen", 3112, 30, true, true},
        {"Kohonen: a zero byte in a line", Family::kohonen, "/engines/cluster/kohonen_colours.res", "red",
         std::string("r\0ed", 4), 4405, 18, true, true},
        {"Kohonen: a carriage return in a line", Family::kohonen, "/engines/cluster/kohonen_colours.res", "red",
         "r\red", 4405, 18, true, true},
        {"regression: a carriage return in a line", Family::regression, "/engines/predict/old_polynomial.sta",
         "name,string,y", "name,string,y\r1", 2038, 0, true, true},
        {"neural prediction: a zero byte in a line", Family::neural, "/engines/predict/neural_prediction_colours.res",
         "red", std::string("r\0ed", 4), 4405, 14, true, true},
        {"neural prediction: a carriage return in a line", Family::neural,
         "/engines/predict/neural_prediction_colours.res", "red", "r\red", 4405, 14, true, true},
        {"RBF: a zero byte in a line", Family::rbf, "/engines/predict/rbf_twin_v61.res", "red",
         std::string("r\0ed", 4), 2038, 19, true, true},
        {"RBF: a carriage return in a line", Family::rbf, "/engines/predict/rbf_twin_v61.res", "red", "r\red", 2038,
         19, true, true},
        {"tree: a zero byte in a line", Family::tree, "/tree/convert/classification.txt", "green",
         std::string("gr\0een", 6), 2038, 29, true, true},
        {"tree: a carriage return in a line", Family::tree, "/tree/convert/classification.txt", "green", "gr\reen",
         2038, 29, true, true},
        {"neural classification: a zero byte in a line", Family::neuralClassification,
         "/engines/neural/test_model_colours.res", "red", std::string("r\0ed", 4), 4405, 14, true, true},
        {"neural classification: a carriage return in a line", Family::neuralClassification,
         "/engines/neural/test_model_colours.res", "red", "r\red", 4405, 14, true, true},
    };
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fault's file as bytes; empty when its base lacks `from`.
inline std::string faultyText(const Fault& f) {
    std::string text = readBytes(std::string(ZEL_TEST_DATA_DIR) + f.base);
    if (f.from.empty()) return text;
    const size_t at = text.find(f.from);
    if (at == std::string::npos) return std::string();
    return text.replace(at, f.from.size(), f.to);
}

// The fault's file written at path; false when it cannot be made.
inline bool writeFault(const Fault& f, const std::string& path) {
    const std::string text = faultyText(f);
    if (text.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

inline bool isClustering(const Fault& f) { return f.family == Family::demographic || f.family == Family::kohonen; }
inline bool isClassification(const Fault& f) {
    return f.family == Family::tree || f.family == Family::neuralClassification;
}
inline bool isPrediction(const Fault& f) { return !isClustering(f) && !isClassification(f); }

// How the refusal names the file and its line in a log (and on the standard
// error of clusterconv): the conversion check's "<file> cannot be converted:
// line <n> ", a damaged line's 2038 "<file>  (line <n>)".
inline std::string namedLine(const Fault& f, const std::string& path) {
    const std::string line = std::to_string(f.line);
    return f.damagedLine ? path + "  (line " + line + ")" : path + " cannot be converted: line " + line + " ";
}

// The line that the refusal's own message names (0: none): a damaged line
// that the family reports after 2038 with a message of its own is named in
// the log only.
inline long lineInMessage(const Fault& f) { return f.damagedLine && f.number != 2038 ? 0 : f.line; }

}  // namespace oldresultfaults

#endif
