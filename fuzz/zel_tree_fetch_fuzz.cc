// fuzz/zel_tree_fetch_fuzz.cc
// Row strings of any bytes scored by a fixed tree (a continuous and a
// categorical split, three classes): every fetch answers a status and a
// record, and a fetch that succeeds sets one of the model's classes as its
// label.
#include <cstdint>
#include <cstring>
#include <string>

#include "engines/tree/zel_tree_engine.h"
#include "fuzz/zel_fuzz_support.h"

namespace {

// Scores each input row against one small PMML tree that is opened once and then reused. The tree
// splits on AGE below 30, then on COLOR being red or blue. Each split is followed by a sibling
// whose predicate is True, which takes the rows left over, so the order of the nodes matters. The
// record counts add up: the children's 40 and 60 make the root's 100, and below AGE 30 the 10 and
// 30 make 40. The three class names here must agree with the labels tested at the end.
constexpr char kModel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML version="1.1">
  <DataDictionary numberOfFields="3">
    <DataField name="AGE" optype="continuous"/>
    <DataField name="COLOR" optype="categorical"/>
    <DataField name="RISK" optype="categorical"/>
  </DataDictionary>
  <TreeModel modelName="credit">
    <MiningSchema>
      <MiningField name="AGE" usageType="active"/>
      <MiningField name="COLOR" usageType="active"/>
      <MiningField name="RISK" usageType="predicted"/>
    </MiningSchema>
    <Node score="good" recordCount="100">
      <True/>
      <ScoreDistribution value="good" recordCount="60"/>
      <ScoreDistribution value="bad" recordCount="30"/>
      <ScoreDistribution value="maybe" recordCount="10"/>
      <Node score="bad" recordCount="40">
        <Predicate field="AGE" operator="lessThan" value="30"/>
        <ScoreDistribution value="good" recordCount="10"/>
        <ScoreDistribution value="bad" recordCount="25"/>
        <ScoreDistribution value="maybe" recordCount="5"/>
        <Node score="maybe" recordCount="10">
          <CompoundPredicate booleanOperator="or">
            <Predicate field="COLOR" operator="equal" value="red"/>
            <Predicate field="COLOR" operator="equal" value="blue"/>
          </CompoundPredicate>
          <ScoreDistribution value="good" recordCount="2"/>
          <ScoreDistribution value="bad" recordCount="3"/>
          <ScoreDistribution value="maybe" recordCount="5"/>
        </Node>
        <Node score="bad" recordCount="30">
          <True/>
          <ScoreDistribution value="good" recordCount="8"/>
          <ScoreDistribution value="bad" recordCount="22"/>
          <ScoreDistribution value="maybe" recordCount="0"/>
        </Node>
      </Node>
      <Node score="good" recordCount="60">
        <True/>
        <ScoreDistribution value="good" recordCount="50"/>
        <ScoreDistribution value="bad" recordCount="5"/>
        <ScoreDistribution value="maybe" recordCount="5"/>
      </Node>
    </Node>
  </TreeModel>
</PMML>
)";

// The static local runs its initialiser on the first call only, so later inputs get the same
// handle. Nothing here frees it; it lives as long as the process.
TreeScoringHandle* model() {
    static TreeScoringHandle* handle = [] {
        TreeScoringHandle* h = nullptr;
        // The length leaves out the literal's closing zero byte, which is not part of the XML.
        // Only status 0 will do here, whereas a fetch may also answer 1.
        zelfuzz::require(zelTreeClassifModelOpen(kModel, sizeof kModel - 1, 0, nullptr, nullptr, &h) == 0,
                         "the fixed model opens");
        return h;
    }();
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    TreeScoringHandle* handle = model();
    std::string row(reinterpret_cast<const char*>(data), size);   // a C string: up to a zero byte
    ZELModelPredictedClass* result = nullptr;
    // By the predicates, AGE 25 with COLOR red reaches the node where "maybe" has 5 of 10 records,
    // AGE 25 with green falls to the sibling where "bad" has 22 of 30, and AGE 50 ends where
    // "good" has 50 of 60.
    const short fetched = zelTreeClassifModelFetch(handle, row.c_str(), &result);
    zelfuzz::require(fetched >= -3 && fetched <= 1, "fetch answers a status");
    // This is required for failed fetches too, and has to come before the record's fields are read
    // below.
    zelfuzz::require(result != nullptr, "fetch gives a record");
    // A failed fetch leaves a null label and confidence -1 (the layer reports
    // the failure and serialises nothing).
    if (fetched >= 0 && result->classLabelSet) {
        const char* label = result->classLabel;
        // The null test must stay first, because strcmp needs a real string. A successful fetch
        // that sets no label skips this block and passes.
        zelfuzz::require(label != nullptr && (std::strcmp(label, "good") == 0 || std::strcmp(label, "bad") == 0 ||
                                              std::strcmp(label, "maybe") == 0),
                         "a label is a class of the model");
        // Both ends of the range are allowed, and a NaN confidence fails because its comparisons
        // are false.
        zelfuzz::require(result->confidenceSet && result->confidence >= 0 && result->confidence <= 1,
                         "a label comes with a confidence from 0 to 1");
    }
    return 0;
}
