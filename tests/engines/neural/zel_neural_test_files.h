// The inputs and files of the neural test models and edits of the
// serialised agent in a PMML document; shared by the tests of the neural and
// clustering engines.
#ifndef ZEL_NEURAL_TEST_FILES_H
#define ZEL_NEURAL_TEST_FILES_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_agent.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/engines/neural/zel_neural_stream_edit.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace neuraltest {

// The container's PMML document.
inline std::string pmmlText(ZELNeuralModel& model) {
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        EXPECT_EQ(0, model.writePMML(out));
    }
    return text.str();
}

// An old result file: the result's old form, then the agent appended (CR
// LF). 0, or the first failing status.
template <class Result>
short writeOldResultFile(ZELNeuralAgent& agent, const Result& result, const std::string& path) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const short status = result.saveResultsV6(out);
        if (status < 0 || !out) return status < 0 ? status : -2;
    }
    return agent.appendToFile(path.c_str()) == 1 ? 0 : -2;
}

// The document with n extra objects after the agent's (null filters of the
// layer's type 1121).
inline std::string withExtraObjects(const std::string& pmml, int n) {
    return withStream(pmml, [n](const std::string& s) {
        std::string more = s;
        for (int i = 0; i < n; ++i) more += " 1121 Null" + std::to_string(i) + " TVKObject 0 end";
        return more;
    });
}

// The inputs of the colour test models: numeric "x1" (values seen 0 and 10)
// and "x2" (0 and 4), and "colour" {red, green, blue} or {red, green}.
inline void addColourInputs(std::vector<std::unique_ptr<ZELField>>& fields, bool threeColours) {
    fields.emplace_back(zeltest::continuousField("x1", 2, 0, 10, {0, 10}));
    fields.emplace_back(zeltest::continuousField("x2", 2, 0, 4, {0, 4}));
    if (threeColours) {
        fields.emplace_back(zeltest::categoricalField("colour", {"red", "green", "blue"}, {1, 1, 1}, 0, 3));
    } else {
        fields.emplace_back(zeltest::categoricalField("colour", {"red", "green"}, {2, 1}, 0, 3));
    }
}

}  // namespace neuraltest

#endif
