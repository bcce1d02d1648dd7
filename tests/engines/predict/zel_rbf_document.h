// tests/engines/predict/zel_rbf_document.h
// Writes small PMML RBFModel documents for the RBF engine's tests and
// benchmark: a DataDictionary, a MiningSchema, ModelStats that the reader
// accepts (every field counted twice), and the regions with their arrays and
// an empty Partition each.
//
// A continuous field's statistics have two inner buckets between low and
// high, so those are the limits of its outlier treatment.
#ifndef ZEL_RBF_DOCUMENT_H
#define ZEL_RBF_DOCUMENT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace rbfdoc {

// Builds PMML RBFModel texts by joining strings, from lists of fields and regions. document()
// writes the dictionary, schema, statistics and regions in that order, and takes the pieces from
// fieldStatistics(), realArray() and emptyPartition(), so one field list keeps all the sections in
// step. stored() then turns such a text into the UTF-16 bytes that a model is opened from. Names,
// values and attributes are inserted as given, so they must not contain characters that XML would
// need escaped.
enum class Kind { Continuous, Categorical, DiscreteNumeric };

// The constructor's defaults let a test write just what matters: Field("x") is an active
// continuous field with limits 0 and 10. The limits are used for continuous fields, the values for
// the other two kinds.
struct Field {
    Field(std::string n, Kind k = Kind::Continuous, std::vector<std::string> v = {}, std::string u = "",
          double lo = 0.0, double hi = 10.0)
        : name(std::move(n)), kind(k), values(std::move(v)), usage(std::move(u)), low(lo), high(hi) {}
    std::string name;
    Kind kind;
    std::vector<std::string> values;   // categories, or the discrete numbers
    std::string usage;                 // "" active, or the usageType
    double low;                        // continuous statistics limits
    double high;
};

// Numbers that become attributes are kept as text and written unchanged, while the three vectors
// become arrays. An empty parent marks the root.
struct Region {
    Region(std::string n, std::string p, std::string t, std::string w, std::vector<double> c,
           std::vector<double> v, std::vector<double> cv, std::string pos = "")
        : name(std::move(n)), parent(std::move(p)), type(std::move(t)), weight(std::move(w)), centers(std::move(c)),
          variances(std::move(v)), coVariances(std::move(cv)), position(std::move(pos)) {}
    std::string name;
    std::string parent;
    std::string type;
    std::string weight;
    std::vector<double> centers;
    std::vector<double> variances;
    std::vector<double> coVariances;
    std::string position;   // written when not empty (the reader ignores it)
};

inline std::string real(double v) {
    char text[40];
    // 17 significant digits bring back the same double when read. The longest such text, with
    // sign, point and exponent, is 24 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

inline std::string realArray(const std::vector<double>& values) {
    // The count is taken from the vector, so n agrees with the numbers that follow; an empty
    // vector gives n="0" and no numbers.
    std::string text = "<Array n=\"" + std::to_string(values.size()) + "\" type=\"real\">";
    for (double v : values) text += " " + real(v);
    return text + "</Array>";
}

inline std::string countsArray(size_t n) {
    std::string text = "<Array n=\"" + std::to_string(n) + "\" type=\"int\">";
    for (size_t i = 0; i < n; ++i) text += " 1";
    return text + "</Array>";
}

inline std::string fieldStatistics(const Field& f) {
    // Each value is counted once, so totalFreq is the number of values: a field with the single
    // value "a" has seen one record.
    if (f.kind != Kind::Continuous) {
        return "<UnivariateStats field=\"" + f.name + "\"><Counts totalFreq=\"" + std::to_string(f.values.size()) +
               "\" invalidFreq=\"0\"/><DiscrStats>" + countsArray(f.values.size()) + "</DiscrStats></UnivariateStats>";
    }
    // Two records are made up, one in the middle of each inner bucket. For limits 0 and 10 they
    // are 2.5 and 7.5, with mid = 5, a sum of 10 and squares adding up to 62.5. This needs low <
    // high; otherwise the buckets would not enclose them.
    const double mid = (f.low + f.high) / 2;
    const double a = f.low + (f.high - f.low) / 4;
    const double b = f.low + 3 * (f.high - f.low) / 4;
    // The four intervals are below low, low to mid, mid to high, and from high up. The three
    // arrays follow the same order, hence 0 1 1 0 for the counts and zeros at both ends of the
    // sums and squares.
    return "<UnivariateStats field=\"" + f.name + "\"><Counts totalFreq=\"2\"/><NumericInfo minimum=\"" + real(a) +
           "\" maximum=\"" + real(b) + "\"/><ContStats totalValuesSum=\"" + real(a + b) + "\" totalSquaresSum=\"" +
           real(a * a + b * b) + "\"><Interval closure=\"openOpen\" rightMargin=\"" + real(f.low) +
           "\"/><Interval closure=\"closedOpen\" leftMargin=\"" + real(f.low) + "\" rightMargin=\"" + real(mid) +
           "\"/><Interval closure=\"closedOpen\" leftMargin=\"" + real(mid) + "\" rightMargin=\"" + real(f.high) +
           "\"/><Interval closure=\"closedOpen\" leftMargin=\"" + real(f.high) +
           "\"/><Array n=\"4\" type=\"int\"> 0 1 1 0</Array><Array n=\"4\" type=\"real\"> 0 " + real(a) + " " +
           real(b) + " 0</Array><Array n=\"4\" type=\"real\"> 0 " + real(a * a) + " " + real(b * b) +
           " 0</Array></ContStats></UnivariateStats>";
}

inline std::string emptyPartition(const std::string& name, const std::vector<Field>& fields) {
    std::string text = "<Partition name=\"" + name + "\" size=\"0\">";
    // Each field gets an entry, the predicted one included. A continuous field has three arrays
    // (counts, sums, squares), the others have counts alone.
    for (const Field& f : fields) {
        text += "<PartitionFieldStats field=\"" + f.name + "\">";
        if (f.kind == Kind::Continuous) {
            text += "<Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/>"
                    "<Array n=\"0\" type=\"real\"/>";
        } else {
            text += "<Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/>";
        }
        text += "</PartitionFieldStats>";
    }
    return text + "</Partition>";
}

// The document; modelAttributes go on the RBFModel element (for example
// meanPredictedValue="0.5"), outliers on every continuous MiningField.
inline std::string document(const std::vector<Field>& fields, const std::vector<Region>& regions,
                            const std::string& modelAttributes = "", const std::string& outliers = "") {
    std::string text = "<?xml version=\"1.0\"?>\n<PMML version=\"1.1\">\n<DataDictionary numberOfFields=\"" +
                       std::to_string(fields.size()) + "\">";
    for (const Field& f : fields) {
        text += "\n<DataField name=\"" + f.name + "\" optype=\"";
        if (f.kind == Kind::Continuous) {
            text += "continuous\"/>";
            continue;
        }
        // A discrete number is stored as a categorical field with an extra attribute; its values
        // are listed in the same way.
        text += f.kind == Kind::DiscreteNumeric ? "categorical\" x-isNumeric=\"1\">" : "categorical\">";
        for (const std::string& v : f.values) text += "<Value value=\"" + v + "\"/>";
        text += "</DataField>";
    }
    text += "\n</DataDictionary>\n<RBFModel " + modelAttributes + ">\n<MiningSchema>";
    for (const Field& f : fields) {
        text += "<MiningField name=\"" + f.name + "\"";
        // An active field leaves the attribute out.
        if (!f.usage.empty()) text += " usageType=\"" + f.usage + "\"";
        if (f.kind == Kind::Continuous && !outliers.empty()) text += " outliers=\"" + outliers + "\"";
        text += "/>";
    }
    text += "</MiningSchema>\n<ModelStats>";
    for (const Field& f : fields) text += fieldStatistics(f);
    text += "</ModelStats>";
    // Regions are written in the order given and linked by parentName alone.
    for (const Region& r : regions) {
        text += "\n<Region name=\"" + r.name + "\" parentName=\"" + r.parent + "\"";
        if (!r.position.empty()) text += " position=\"" + r.position + "\"";
        text += " type=\"" + r.type + "\" weight=\"" + r.weight + "\"><Centers>" + realArray(r.centers) +
                "</Centers><Variances>" + realArray(r.variances) + "</Variances><CoVariances>" +
                realArray(r.coVariances) + "</CoVariances>" + emptyPartition(r.name, fields) + "</Region>";
    }
    return text + "\n</RBFModel>\n</PMML>\n";
}

// The stored form of an ASCII document: UTF-16 big-endian, declared so
// (in place of the document's own declaration).
inline std::string stored(const std::string& text) {
    std::string body = text;
    // A text without a declaration, even one that is no XML, is kept whole and still gets the new
    // declaration in front.
    if (body.compare(0, 5, "<?xml") == 0 && body.find("?>") != std::string::npos) {
        body = body.substr(body.find("?>") + 2);
    }
    body = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body;
    std::string bytes;
    bytes.reserve(2 * body.size());
    for (char c : body) {
        // The high byte comes first and is zero for ASCII, so "<" becomes 00 3C. Other characters
        // would come out wrong, which limits this to ASCII input. No byte order mark is written.
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

}  // namespace rbfdoc

#endif
