// bench/zel_dom_bench.cc
// Opening a model: a PMML clustering model held in memory as big-endian
// UTF-16 (as stored models are), parsed and walked with the typed getters of
// the XML reader. Bytes per second count the UTF-16 input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "kernel/foundation/zel_dom_document.h"

namespace {

// A clustering model with the given numbers of fields and clusters.
std::string pmmlText(int fields, int clusters) {
    std::string t;
    // Wide enough for both formats below: a centre is at most 999 / 7, printed as 142.714286, with
    // a space before it.
    char number[64];
    // The declaration names UTF-16 although the string is still one byte per character; utf16be
    // widens it before it is parsed. The text must therefore stay ASCII.
    t += "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<PMML version=\"1.1\">\n";
    t += "<Header copyright=\"(c) zel\"><Application name=\"zel\" version=\"1.0\"/></Header>\n";
    t += "<DataDictionary numberOfFields=\"" + std::to_string(fields) + "\">\n";
    for (int f = 0; f < fields; ++f) {
        std::string name = "field_" + std::to_string(f);
        // Every third field is categorical: 2, 5, 8 and 11 of 12 fields. The field statistics of
        // the clusters repeat this test and must agree with it.
        if (f % 3 == 2) {
            t += "<DataField name=\"" + name + "\" optype=\"categorical\">\n";
            for (int v = 0; v < 4; ++v) t += "<Value value=\"value " + std::to_string(v) + "\"/>\n";
            t += "</DataField>\n";
        } else {
            t += "<DataField name=\"" + name + "\" optype=\"continuous\"/>\n";
        }
    }
    t += "</DataDictionary>\n";
    t += "<ClusteringModel modelName=\"bench\" modelClass=\"centerBased\" numberOfClusters=\"" +
         std::to_string(clusters) + "\">\n<MiningSchema>\n";
    for (int f = 0; f < fields; ++f) t += "<MiningField name=\"field_" + std::to_string(f) + "\"/>\n";
    t += "</MiningSchema>\n<ComparisonMeasure kind=\"distance\"><squaredEuclidean/></ComparisonMeasure>\n";
    for (int f = 0; f < fields; ++f) {
        t += "<ClusteringField field=\"field_" + std::to_string(f) +
             "\" compareFunction=\"absDiff\" fieldWeight=\"1.0\"/>\n";
    }
    for (int c = 0; c < clusters; ++c) {
        t += "<Cluster name=\"cluster " + std::to_string(c) + "\">\n<Array n=\"" + std::to_string(fields) +
             "\" type=\"real\">";
        for (int f = 0; f < fields; ++f) {
            // The remainder is taken in integers before the division by 7.0: c = 1 and f = 2 give
            // 45 / 7.0, written as 6.428571. Each field gets a number, the categorical ones too,
            // so the count equals the n attribute.
            std::snprintf(number, sizeof number, "%s%.6f", f ? " " : "", (c * 31 + f * 7) % 1000 / 7.0);
            t += number;
        }
        t += "</Array>\n<Partition name=\"cluster " + std::to_string(c) + "\" size=\"" +
             std::to_string(100 + c) + "\">\n";
        for (int f = 0; f < fields; ++f) {
            t += "<PartitionFieldStats field=\"field_" + std::to_string(f) + "\">";
            if (f % 3 == 2) {
                // The quotes keep each value together, as it contains a space; four strings and
                // four counts match n="4".
                t += "<Array n=\"4\" type=\"string\">\"value 0\" \"value 1\" \"value 2\" \"value 3\"</Array>";
                t += "<Array n=\"4\" type=\"int\">12 7 0 81</Array>";
            } else {
                std::snprintf(number, sizeof number, "%.6f", f * 1.5 + c);
                t += std::string("<NumericInfo mean=\"") + number + "\" standardDeviation=\"0.25\"/>";
            }
            t += "</PartitionFieldStats>\n";
        }
        t += "</Partition>\n</Cluster>\n";
    }
    t += "</ClusteringModel>\n</PMML>\n";
    return t;
}

// Puts a zero byte before each character, so "A" becomes 00 41. This is right for ASCII only. No
// byte order mark is written; the callers set isUTF16BE in the context instead.
std::string utf16be(const std::string& ascii) {
    std::string bytes;
    bytes.reserve(ascii.size() * 2);
    for (char c : ascii) {
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

// Reads every attribute (as a number, else as text) and every Array of the
// element and its descendants; returns a count so nothing is optimised away.
long walk(const ZELDOMDocument& doc, const DOM_Node& element) {
    // Starts at 1 for the element itself; attributes, array sizes and the counts of the children
    // are added to it.
    long seen = 1;
    DOM_NamedNodeMap attributes = element.getAttributes();
    for (unsigned int i = 0; i < attributes.getLength(); ++i) {
        ZELString name = doc.DOMStringToZELString(attributes.item(i).getNodeName());
        double d = 0;
        ZELString s;
        // The text getter runs only when the numeric one returns nonzero. A number adds 1 unless
        // it is zero, and a text adds its length, so "bench" adds 5.
        if (doc.getAttributeValue(element, name, d) == 0) seen += d != 0;
        else if (doc.getAttributeValue(element, name, s) == 0) seen += s.length();
    }
    // The type attribute selects the getter, and whatever is neither "string" nor "int", such as
    // "real", is read as doubles. The array comes back through the pointer and is deleted here;
    // the pointer starts null, so delete does nothing if it was never set. An Array returns at
    // once, without a search for child elements.
    if (doc.elementHasTagName(DOM_Element(element), "Array")) {
        ZELString type;
        doc.getAttributeValue(element, "type", type);
        if (type == "string") {
            ZELArray<ZELString>* a = nullptr;
            if (doc.getContentArray(element, a) == 0) seen += a->size();
            delete a;
        } else if (type == "int") {
            ZELArray<long>* a = nullptr;
            if (doc.getContentArray(element, a) == 0) seen += a->size();
            delete a;
        } else {
            ZELArray<double>* a = nullptr;
            if (doc.getContentArray(element, a) == 0) seen += a->size();
            delete a;
        }
        return seen;
    }
    DOM_Node child;
    // A nonzero code ends the loop, which is also how an element without child elements ends the
    // recursion. child is both the current position and the place for the next sibling.
    for (short rc = doc.getFirstElementChild(element, child); rc == 0; rc = doc.getNextElementSibling(child, child)) {
        seen += walk(doc, child);
    }
    return seen;
}

// The order of the members matters: bytes is initialised from text, so text must be declared
// first.
struct Model {
    std::string text;
    std::string bytes;
    Model(int fields, int clusters) : text(pmmlText(fields, clusters)), bytes(utf16be(text)) {}
};

// Both models are built on the first call, whichever size is asked for, and reused afterwards.
// Size 0 gives the small one, any other value the large one.
const Model& model(int size) {
    static const Model small(12, 7);    // about 15 KB of text
    static const Model large(40, 75);   // about 400 KB of text
    return size == 0 ? small : large;
}

// The input is prepared outside the loop, and data only points into the static model. Each
// iteration times the parse, the walk if asked for, and the destruction of the document.
void parseAndWalk(benchmark::State& state, bool doWalk) {
    const Model& m = model(static_cast<int>(state.range(0)));
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELDMemData data{m.bytes.data(), static_cast<unsigned int>(m.bytes.size()), "bench"};
    for (auto _ : state) {
        ZELDOMDocument doc;
        if (ZELDOMDocument::parseDocument(data, 0, &context, doc) != 0) {
            state.SkipWithError("parse failed");
            break;
        }
        if (doWalk) benchmark::DoNotOptimize(walk(doc, doc.getDOMDocumentElement()));
    }
    // The rate counts the UTF-16 bytes, while text_KB shows the size before widening, which is
    // half of that.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes.size()));
    state.counters["text_KB"] = static_cast<double>(m.text.size()) / 1024.0;
}

// The walk alone, over one parsed document.
void BM_WalkModel(benchmark::State& state) {
    const Model& m = model(static_cast<int>(state.range(0)));
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELDMemData data{m.bytes.data(), static_cast<unsigned int>(m.bytes.size()), "bench"};
    ZELDOMDocument doc;
    if (ZELDOMDocument::parseDocument(data, 0, &context, doc) != 0) {
        state.SkipWithError("parse failed");
        return;
    }
    // The parse is done by now, so only the walk is timed. The rate below still uses the input
    // size, which makes it comparable with the parsing benchmarks.
    for (auto _ : state) benchmark::DoNotOptimize(walk(doc, doc.getDOMDocumentElement()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes.size()));
    state.counters["text_KB"] = static_cast<double>(m.text.size()) / 1024.0;
}

void BM_ParseModel(benchmark::State& state) {
    parseAndWalk(state, false);
}

void BM_ParseAndWalkModel(benchmark::State& state) {
    parseAndWalk(state, true);
}

}  // namespace

// The argument reaches model() through range(0): 0 runs the small model and 1 the large one.
BENCHMARK(BM_ParseModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndWalkModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
