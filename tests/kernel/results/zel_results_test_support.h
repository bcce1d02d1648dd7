// Helpers shared by the tests of kernel/results: messaging of the test
// thread, parsing small XML texts, temporary files and golden files.
#ifndef ZEL_RESULTS_TEST_SUPPORT_H
#define ZEL_RESULTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/ucnv.h>

#include <unistd.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "tests/kernel/foundation/zel_test_text.h"

namespace zeltest {

// A file name in the temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& suffix) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zelres_XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        base = pattern;
        path = pattern + suffix;
    }
    ~TempFile() {
        std::remove(path.c_str());
        std::remove(base.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;

private:
    std::string base;
};

// Starts messaging for the test thread, with the entries going to a file of
// its own, and ends it.
class MessageScope {
public:
    MessageScope() : file(".msg") { restart(); }
    ~MessageScope() { ZELMsg::exit(); }
    // Forgets the messages reported so far.
    void restart() {
        std::remove(file.path.c_str());
        ZELMsg::init(nullptr, file.path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    }
    // The worst message's number, severity and arguments.
    long number() const { return ZELMsg::getLastMessageNumber(); }
    short worst() const { return ZELMsg::worstExceptionCode(); }
    std::string arg(int i) const {
        switch (i) {
            case 1: return ZELMsg::getLastMessageArg1().c_str();
            case 2: return ZELMsg::getLastMessageArg2().c_str();
            case 3: return ZELMsg::getLastMessageArg3().c_str();
            case 4: return ZELMsg::getLastMessageArg4().c_str();
            default: return ZELMsg::getLastMessageArg5().c_str();
        }
    }
    // Every message reported since the last restart, as "<number> <tag>",
    // for example "2118 (W)", in the order of the reports.
    std::vector<std::string> reported() const {
        std::vector<std::string> result;
        std::ifstream in(file.path);
        for (std::string line; std::getline(in, line);) {
            size_t digits = line.find_first_not_of("0123456789");
            if (digits == 0 || digits == std::string::npos || line.compare(digits, 2, " (") != 0)
                continue;
            result.push_back(line.substr(0, digits + 4));
        }
        return result;
    }

private:
    TempFile file;
};

// Parses an XML text (the text must outlive the document's use of it only
// during the call).
inline ZELDOMDocument parse(const std::string& text) {
    ZELDOMDocument doc;
    ZELLangContext context;
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "test"};
    short status = ZELDOMDocument::parseDocument(data, 0, &context, doc);
    EXPECT_EQ(0, status) << text;
    return doc;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string dataFile(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/results/" + name;
}

// A descriptive-statistics result with its protected members open to tests.
class TestResult : public ZELDBasicDescrStatsResult {
public:
    TestResult() = default;
    using ZELDBasicDescrStatsResult::readDataDictionaryMiningSchemaModelStats;
    using ZELDBasicDescrStatsResult::readPartitionXML;
    using ZELDBasicDescrStatsResult::savePartitionXML;
    using ZELDBasicDescrStatsResult::saveResultsXML;
    using ZELDBasicDescrStatsResult::saveToBuffer;
};

// Fields made for a result, kept until the end of the test. A fixture that
// derives from it and holds its result as a member destroys the result first.
struct FieldKeeper {
    std::vector<std::unique_ptr<ZELField>> owned;

    // Keeps a new field until the end of the test.
    template <class F>
    F* keep(F* field) {
        owned.emplace_back(field);
        return field;
    }
};

// A result and the fields made for it, which outlive it.
struct FieldsAndResult : FieldKeeper {
    TestResult result;
};

// Copies of the statistics of a result's fields, in the lists the partition
// constructors take (the copies live as long as this object).
struct StatisticsCopies {
    explicit StatisticsCopies(const ZELDBasicDescrStatsResult& result) {
        for (long i = 0; i < result.discreteFields->size(); ++i) {
            discreteOwned.emplace_back(new ZELDiscreteStatistics(*result.discreteFields->get(i)->getDiscrStatistics()));
            discrete.addAsLast(discreteOwned.back().get());
        }
        for (long i = 0; i < result.continuousFields->size(); ++i) {
            continuousOwned.emplace_back(new ZELContinuousStatistics(*result.continuousFields->get(i)->contStatistics));
            continuous.addAsLast(continuousOwned.back().get());
        }
    }
    ZELArray<ZELDiscreteStatistics*> discrete{nullptr, 2};
    ZELArray<ZELContinuousStatistics*> continuous{nullptr, 2};

private:
    std::vector<std::unique_ptr<ZELDiscreteStatistics>> discreteOwned;
    std::vector<std::unique_ptr<ZELContinuousStatistics>> continuousOwned;
};

// ---- texts and arrays ----------------------------------------------------------

// The items of an array, none for a null array; textsOf shows a null item as
// "<null>".
inline std::vector<double> valuesOf(const ZELArray<double>* a) {
    std::vector<double> values;
    for (long i = 0; a != nullptr && i < a->size(); ++i) values.push_back(a->get(i));
    return values;
}

inline std::vector<std::string> textsOf(const ZELArray<char*>* a) {
    std::vector<std::string> texts;
    for (long i = 0; a != nullptr && i < a->size(); ++i) texts.push_back(a->get(i) ? a->get(i) : "<null>");
    return texts;
}

// ---- code pages and threads ------------------------------------------------------

// A language context whose converter is the ICU converter of a code page,
// closed with the object.
class CodePageContext {
public:
    explicit CodePageContext(const char* codePage) {
        UErrorCode error = U_ZERO_ERROR;
        context.converter = ucnv_open(codePage, &error);
        EXPECT_TRUE(U_SUCCESS(error)) << codePage;
    }
    ~CodePageContext() { ucnv_close(context.converter); }
    CodePageContext(const CodePageContext&) = delete;
    CodePageContext& operator=(const CodePageContext&) = delete;
    ZELLangContext context;
};

// What eight threads read at once, each five times with messaging of its
// own: thread t calls open(codePages[t % 2]); the last reading of each.
template <class Opened, class Open>
std::vector<Opened> openOnEightThreads(const char* const codePages[2], Open open) {
    std::vector<Opened> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&results, codePages, &open, t]() {
            MessageScope messages;
            for (int round = 0; round < 5; ++round) results[static_cast<size_t>(t)] = open(codePages[t % 2]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

// ---- fields with statistics ----------------------------------------------------

template <class T>
ZELArray<T>* array(std::initializer_list<T> items, T defaultValue = T()) {
    ZELArray<T>* a = new ZELArray<T>(defaultValue, 2);
    for (const T& item : items) a->addAsLast(item);
    return a;
}

// A categorical field with a closed value range and complete statistics.
inline ZELCategoricalField* categoricalField(const char* name, std::initializer_list<const char*> values,
                                             std::initializer_list<long> frequencies,
                                             long outOfRange, long total) {
    ZELCategoricalField* field = new ZELCategoricalField(name, 10, ZEL_CATEGORICAL);
    ZELArray<char*> range(nullptr, 2);
    for (const char* v : values) range.addAsLast(const_cast<char*>(v));
    field->setValueRange(&range);
    ZELArray<long>* f = array<long>(frequencies);
    EXPECT_EQ(0, field->setStatistics(f, outOfRange, total));
    delete f;
    return field;
}

// A numeric field of the given type (2 or 4) with values and complete
// discrete statistics.
inline ZELNumericField* discreteNumericField(const char* name, std::initializer_list<double> values,
                                             std::initializer_list<long> frequencies, long total,
                                             ZEL_FieldType type = ZEL_DISCRETE_NUMERIC) {
    ZELNumericField* field = new ZELNumericField(name, 0, type);
    ZELArray<double>* range = array<double>(values);
    field->setValueRange(range);
    delete range;
    ZELArray<long>* f = array<long>(frequencies);
    EXPECT_EQ(0, field->setStatistics(f, 0, total));
    delete f;
    return field;
}

// A continuous field whose statistics have n buckets between lowest and
// highest (or the explicit limits) and counted the values.
inline ZELNumericField* continuousField(const char* name, long n, double lowest, double highest,
                                        std::initializer_list<double> values,
                                        std::initializer_list<double> limits = {}) {
    ZELNumericField* field = new ZELNumericField(name, 0, ZEL_CONTINUOUS);
    ZELContinuousStatistics* stats = nullptr;
    if (limits.size() > 0) {
        ZELArray<double>* l = array<double>(limits);
        stats = new ZELContinuousStatistics(l, ZEL_ABSOLUTE);
        delete l;
    } else {
        stats = new ZELContinuousStatistics(n, 0.0, lowest, highest, ZEL_ABSOLUTE);
    }
    for (double v : values) stats->update(v, 1, 1);
    stats->complete1();
    field->setStatistics(*stats);
    delete stats;
    return field;
}

}  // namespace zeltest

#endif
