// Demographic clustering models for the engine's tests, written by the
// kernel's own PMML writer and handed over as UTF-16BE text, as a database
// stores them.
#ifndef ZEL_CLUSTER_MODEL_UTIL_H
#define ZEL_CLUSTER_MODEL_UTIL_H

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_clustering_result.h"

namespace zelclustermodel {

// A PMML text (UTF-8) as the UTF-16 big-endian text that a database stores;
// empty when it cannot be converted.
inline std::string pmmlAsUTF16(const std::string& utf8) {
    ZELLangContext context;
    ZELDMemData in{utf8.data(), static_cast<unsigned>(utf8.size()), "model"};
    ZELDMemData out{nullptr, 0, nullptr};
    ZELDOMDocument doc;
    std::string bytes;
    // A negative result leaves bytes empty. On success the buffer is ours to release with
    // delete[]. The copy goes by length, as ASCII characters in UTF-16BE each carry a zero byte
    // that would end a C string at once.
    if (ZELDOMDocument::saveAsUTF16BE(in, 0, &context, out, doc) >= 0) {
        bytes.assign(out.buffer, out.length);
        delete[] out.buffer;
    }
    return bytes;
}

// Lifts the inherited saveResultsXML to public access, so that ModelBuilder::utf16() can call it
// directly.
class WritableClustering : public ZELDClusteringResult {
public:
    using ZELDClusteringResult::saveResultsXML;
};

// Builds a model: add the fields (in DataDictionary order per kind), then
// begin(), then the clusters with the statistics of every discrete field
// (frequencies) and every continuous field (values), then the options.
class ModelBuilder {
public:
    ModelBuilder() = default;

    // The population holds one count per value, in the order of the values. The position among the
    // discrete fields, counted over categorical() and discreteNumeric() together, is the index
    // under which cluster() expects this field's frequencies.
    void categorical(const char* name, std::initializer_list<const char*> values, std::vector<long> population) {
        auto* field = new ZELCategoricalField(name, 0, ZEL_CATEGORICAL);
        ZELArray<char*> range(nullptr, 2);
        for (const char* v : values) range.addAsLast(const_cast<char*>(v));
        field->setValueRange(&range);
        setFrequencies(field, population);
        // owned keeps the field alive; the discrete array holds only the plain pointer.
        owned.emplace_back(field);
        discrete.addAsLast(field);
        discreteUsage.push_back(0);
        lastDiscrete = true;
    }
    // Shares the discrete list with categorical(), so the order of calls across both methods
    // decides the field's index. A cycle of 0.0 is the default for fields that do not wrap around.
    void discreteNumeric(const char* name, const std::vector<double>& values, std::vector<long> population,
                         double cycle = 0.0) {
        auto* field = new ZELNumericField(name, 0, ZEL_DISCRETE_NUMERIC);
        ZELArray<double> range(0.0, 2);
        for (double v : values) range.addAsLast(v);
        field->setValueRange(&range);
        field->cycleLength = cycle;
        setFrequencies(field, population);
        owned.emplace_back(field);
        discrete.addAsLast(field);
        discreteUsage.push_back(0);
        lastDiscrete = true;
    }
    void continuousField(const char* name, long buckets, double lo, double hi, const std::vector<double>& values) {
        auto* field = new ZELNumericField(name, 0, ZEL_CONTINUOUS);
        field->setStatistics(histogram(buckets, lo, hi, values));
        owned.emplace_back(field);
        continuous.addAsLast(field);
        // The layout is kept because cluster() must build its histograms with the same buckets and
        // limits as the population's.
        layouts.push_back({buckets, lo, hi});
        continuousUsage.push_back(0);
        lastDiscrete = false;
    }
    // Makes the field added last a supplementary field.
    void supplementary() { (lastDiscrete ? discreteUsage : continuousUsage).back() = -1; }
    // Hands the fields and their usage marks to the result, 0 for an active field and -1 for a
    // supplementary one. The marks are read here once: a field added or marked through the builder
    // afterwards is missing from these indicator lists.
    void begin() {
        result.updateName("model");
        ZELArray<long> continuousIndicators(0, 2);
        ZELArray<long> discreteIndicators(0, 2);
        for (long u : continuousUsage) continuousIndicators.addAsLast(u);
        for (long u : discreteUsage) discreteIndicators.addAsLast(u);
        result.initialize(&continuous, &discrete, &continuousIndicators, &discreteIndicators);
        result.resultType = ZEL_DEMOGRAPHIC_CLUSTERING_RESULT;
    }
    // The result as an old result file of version 6.2 (CR LF lines).
    std::string oldResultText() {
        std::ostringstream text(std::ios::out | std::ios::binary);
        text.precision(16);
        result.saveResultsV6(text);
        return text.str();
    }
    // Each inner list belongs to the field at the same position. A continuous list at position k
    // is put into the buckets of layouts[k], so there must be no more lists than continuous
    // fields. Leaving the second argument out suits models with discrete fields only.
    void cluster(const char* name, const std::vector<std::vector<long>>& discreteFrequencies,
                 const std::vector<std::vector<double>>& continuousValues = {}) {
        // These vectors own the statistics while dl and cl carry plain pointers. Since each object
        // sits behind its own unique_ptr, the pointers stay good when the vectors grow, but they
        // end with this call.
        std::vector<std::unique_ptr<ZELDiscreteStatistics>> d;
        std::vector<std::unique_ptr<ZELContinuousStatistics>> c;
        ZELArray<ZELDiscreteStatistics*> dl(nullptr, 2);
        ZELArray<ZELContinuousStatistics*> cl(nullptr, 2);
        for (const auto& g : discreteFrequencies) {
            d.push_back(std::make_unique<ZELDiscreteStatistics>(frequencies(g)));
            dl.addAsLast(d.back().get());
        }
        for (size_t k = 0; k < continuousValues.size(); ++k) {
            const Layout& l = layouts[k];
            c.push_back(std::make_unique<ZELContinuousStatistics>(histogram(l.buckets, l.lo, l.hi, continuousValues[k])));
            cl.addAsLast(c.back().get());
        }
        short status = 0;
        // The cluster is tied to the model only through the result passed to its constructor; the
        // pointer is not kept here.
        new ZELDCluster(status, name, &result, &cl, &dl, ZEL_CLUSTER_BOTH);
    }
    // Callers pass list(...).get() straight into a setter. The temporary lives until the end of
    // that full statement, so the pointer is good for the call and no longer.
    static std::unique_ptr<ZELArray<double>> list(std::initializer_list<double> values) {
        auto a = std::make_unique<ZELArray<double>>(0.0, 2);
        for (double v : values) a->addAsLast(v);
        return a;
    }

    // The document as UTF-16BE bytes.
    std::string utf16() {
        std::ostringstream text;
        text.precision(16);
        {
            // The inner block destroys the XML stream before text.str() is read, so output that it
            // still holds until its end is not lost.
            ZELUXMLostream out(text);
            result.saveResultsXML(out);
        }
        // The UTF-8 form stays in the member, where a test can look at the document behind the
        // returned bytes.
        utf8 = text.str();
        return pmmlAsUTF16(utf8);
    }

    // The total is the plain sum, {3, 1} giving 4, so no record counts as missing the field.
    static ZELDiscreteStatistics frequencies(const std::vector<long>& g) {
        ZELArray<long> a(0, 2);
        long total = 0;
        for (long f : g) {
            a.addAsLast(f);
            total += f;
        }
        short status = 0;
        ZELDiscreteStatistics s(status, &a, 0, total, "field");
        return s;
    }
    // The bucket width is the range divided by n, so 2 buckets from 0 to 100 are 50 wide; n must
    // not be 0. complete1() comes after the last update, when all values are in.
    static ZELContinuousStatistics histogram(long n, double lo, double hi, const std::vector<double>& values) {
        ZELContinuousStatistics s(n, (hi - lo) / static_cast<double>(n), lo, hi, ZEL_ABSOLUTE);
        for (double x : values) s.update(x, 1, 1);
        s.complete1();
        return s;
    }

    WritableClustering result;
    std::string utf8;

private:
    static void setFrequencies(ZELField* field, const std::vector<long>& g) {
        ZELArray<long> a(0, 2);
        long total = 0;
        for (long f : g) {
            a.addAsLast(f);
            total += f;
        }
        field->setStatistics(&a, 0, total);
    }
    struct Layout {
        long buckets;
        double lo;
        double hi;
    };
    // The fields' only owner; discrete and continuous below point into it.
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELField*> discrete{nullptr, 2};
    ZELArray<ZELNumericField*> continuous{nullptr, 2};
    std::vector<Layout> layouts;
    std::vector<long> discreteUsage;
    std::vector<long> continuousUsage;
    // Tells supplementary() which usage list has the newest entry. That call needs at least one
    // field, as it changes the list's last element.
    bool lastDiscrete = true;
};

// An open handle that is freed at the end.
struct Opened {
    ZELDemoClusteringHandle* handle = nullptr;
    short status = 0;
    // The flag announces UTF-16 big-endian text, as utf16() returns it, and the length counts
    // bytes, not characters. A failed open shows in status while the object itself is still built,
    // so tests check status or handle before they fetch.
    explicit Opened(const std::string& utf16) {
        ZELLangContext context;
        context.isUTF16BE = 1;
        status = zelDemoClusteringModelOpen(utf16.data(), static_cast<long>(utf16.size()), 0, "", &context, &handle);
    }
    ~Opened() {
        // A failed open leaves the handle null, and the free function answers null with an error
        // status.
        if (handle != nullptr) zelDemoClusteringModelFree(handle);
    }
    // Copying is ruled out because two copies would free the same handle.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    // Scores one row; null when the fetch fails.
    const ZELModelAssignedCluster* fetch(const std::string& row, short* fetchStatus = nullptr) {
        // The record belongs to the handle and is refilled by the next fetch; read what is needed
        // before fetching again.
        ZELModelAssignedCluster* record = nullptr;
        short s = zelDemoClusteringModelFetch(handle, row.c_str(), &record);
        if (fetchStatus != nullptr) *fetchStatus = s;
        return record;
    }
};

// Name and value go in as they stand, so they must already be valid XML text.
inline std::string column(const char* name, const char* value) {
    return std::string("<column name=\"") + name + "\">" + value + "</column>";
}

}  // namespace zelclustermodel

#endif
