// The engine table of nbclassify against the table's contract: open always
// writes its handle place (a handle, or null when it fails), free takes
// whatever open wrote and null, and a handle opened well scores rows. Run under
// AddressSanitizer, a handle that a failed open leaks or frees twice fails here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kernel/foundation/zel_test_scratch.h"
#include "bindings/classify/zel_classify_engines.h"

namespace zel_classif_engines_test {

struct Engine {
    const char* name;
    const ZELClassifEngine* engine;
    std::string model;   // a PMML model that this engine opens
    const char* row;     // a row of that model's fields
};

std::vector<Engine> engines() {
    const ZELClassifEngines& table = zelClassifEngines();
    return {
        {"tree", table.tree, readFile(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"),
         "<row><column name=\"petal_length\">1.4</column>"
         "<column name=\"petal_width\">0.2</column></row>"},
        {"neural", table.neural,
         readFile(ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.pmml"), "<row></row>"},
    };
}

// Texts that every engine refuses: no XML, XML that is no PMML, and the other
// engine's model.
std::vector<std::string> refusedTexts(const std::vector<Engine>& all, const Engine& engine) {
    std::vector<std::string> texts = {"not a model", "<PMML version=\"1.1\"></PMML>"};
    for (const Engine& other : all) {
        if (other.engine != engine.engine) texts.push_back(other.model);
    }
    return texts;
}

TEST(ClassifEngineTable, AFailedOpenWritesNullOrAHandleThatFreeReleases) {
    std::vector<Engine> all = engines();
    for (const Engine& e : all) {
        ASSERT_NE(nullptr, e.engine) << e.name;
        for (const std::string& text : refusedTexts(all, e)) {
            int sentinel = 0;
            void* handle = &sentinel;
            short status = e.engine->open(text.data(), static_cast<long>(text.size()), 0, nullptr,
                                          nullptr, &handle);
            EXPECT_LT(status, 0) << e.name << ": " << text.substr(0, 40);
            EXPECT_NE(static_cast<void*>(&sentinel), handle) << e.name << " left its place as it was";
            if (handle != nullptr && handle != &sentinel) e.engine->free(handle);
        }
        e.engine->free(nullptr);
    }
}

TEST(ClassifEngineTable, EveryEngineOpensScoresAndFrees) {
    for (const Engine& e : engines()) {
        void* handle = nullptr;
        ASSERT_EQ(0, e.engine->open(e.model.data(), static_cast<long>(e.model.size()), 0, nullptr,
                                    nullptr, &handle))
            << e.name;
        ASSERT_NE(nullptr, handle) << e.name;
        ZELModelPredictedClass* record = nullptr;
        EXPECT_GE(e.engine->fetch(handle, e.row, &record), 0) << e.name;
        ASSERT_NE(nullptr, record) << e.name;
        e.engine->free(handle);
    }
}

}  // namespace zel_classif_engines_test
