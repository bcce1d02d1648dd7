// bench/zel_tree_fetch_bench.cc
// Scores row strings through zelTreeClassifModelFetch on an open handle: a
// generated depth-10 tree over 10 columns (7 numeric, 3 categorical), written
// with the system's own Application name (split mode) or another one
// (generic predicate mode). A fixed set of rows reaches many leaves; about
// one row in ten lacks one column. Reports rows per second and the heap
// allocations per row on the steady path; the threaded run opens one handle
// per thread, as statements do.
//
// Generic predicate mode evaluates the predicates compiled at open: about
// the split mode's time and 0 allocations per row (8-30 us and 139
// allocations when every row read the predicate elements of the document).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result.h"

#include "bench/zel_bench_fetch.h"
#include "bench/zel_bench_rows.h"

namespace {

const char* const kCategories[] = {"north", "south", "east", "west"};
const char* const kClasses[] = {"yes", "no", "maybe"};

// Column of the split at a depth: numeric and categorical in turn.
int columnAt(int depth) { return depth % 10; }
using zelbench::columnName;
using zelbench::isNumeric;

void writeNode(std::string& out, int depth, int path, const std::string& predicate, std::mt19937& random) {
    out += "<Node score=\"" + std::string(kClasses[path % 3]) + "\">" + predicate;
    int counts[3] = {static_cast<int>(random() % 50), static_cast<int>(random() % 50), static_cast<int>(random() % 50)};
    for (int c = 0; c < 3; ++c)
        out += "<ScoreDistribution value=\"" + std::string(kClasses[c]) + "\" recordCount=\"" +
               std::to_string(counts[c]) + "\"/>";
    if (depth < 9) {
        int column = columnAt(depth);
        std::string first;
        std::string second;
        if (isNumeric(column)) {
            first = "<Predicate field=\"" + std::string(columnName(column)) + "\" operator=\"lessThan\" value=\"50\"/>";
            second = "<True/>";
        } else {
            first = "<CompoundPredicate booleanOperator=\"or\"><Predicate field=\"" + std::string(columnName(column)) +
                    "\" operator=\"equal\" value=\"north\"/><Predicate field=\"" + columnName(column) +
                    "\" operator=\"equal\" value=\"east\"/></CompoundPredicate>";
            second = "<CompoundPredicate booleanOperator=\"or\"><Predicate field=\"" + std::string(columnName(column)) +
                     "\" operator=\"equal\" value=\"south\"/><Predicate field=\"" + columnName(column) +
                     "\" operator=\"equal\" value=\"west\"/></CompoundPredicate>";
        }
        writeNode(out, depth + 1, path * 2, first, random);
        writeNode(out, depth + 1, path * 2 + 1, second, random);
    }
    out += "</Node>";
}

std::string model(const char* applicationName) {
    std::mt19937 random(10);
    std::string out = "<?xml version=\"1.0\"?><PMML version=\"1.1\"><Header><Application name=\"";
    out += applicationName;
    out += "\" version=\"1.0\"/></Header><DataDictionary>";
    for (int c = 0; c < 10; ++c)
        out += "<DataField name=\"" + std::string(columnName(c)) + "\" optype=\"" +
               (isNumeric(c) ? "continuous" : "categorical") + "\"/>";
    out += "<DataField name=\"ANSWER\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>";
    for (int c = 0; c < 10; ++c) out += "<MiningField name=\"" + std::string(columnName(c)) + "\"/>";
    out += "<MiningField name=\"ANSWER\" usageType=\"predicted\"/></MiningSchema>";
    writeNode(out, 0, 0, "<True/>", random);
    return out + "</TreeModel></PMML>";
}

std::vector<std::string> rows() { return zelbench::rows({std::begin(kCategories), std::end(kCategories)}); }

void scoreRows(benchmark::State& state, const char* applicationName) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model(applicationName);
    const std::vector<std::string> texts = rows();
    TreeScoringHandle* handle = nullptr;
    if (zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
        state.SkipWithError("model not opened");
    ZELModelPredictedClass* result = nullptr;
    zelBenchFetchRows(state, texts, [&](const char* row) { return zelTreeClassifModelFetch(handle, row, &result); });
    (void)zelTreeClassifModelFree(handle);
    ZELMsg::exit();
}

void BM_TreeFetchSplitMode(benchmark::State& state) { scoreRows(state, pmmlApplicationName); }
void BM_TreeFetchGenericMode(benchmark::State& state) { scoreRows(state, "Another Tool"); }

}  // namespace

BENCHMARK(BM_TreeFetchSplitMode)->UseRealTime();
BENCHMARK(BM_TreeFetchSplitMode)->Threads(8)->UseRealTime();
BENCHMARK(BM_TreeFetchGenericMode)->UseRealTime();
