// The clustering model container of a Kohonen map: the ClusteringModel
// document with centres and the serialised map (golden file), the centres
// of clusters named after their units, the document read back, restored,
// bound and scored to the expected units, damaged documents, late write
// failures, and the confidence of a record.
#include "engines/neural/zel_neural_clustering_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_agent.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/results/zel_result.h"
#include "tests/engines/neural/zel_neural_test_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_neural_clustering_test {

using zeltest::MessageScope;

// The agent of a Kohonen clustering model, owning its container.
class KohonenAgent : public ZELNeuralAgent {
public:
    KohonenAgent() : ZELNeuralAgent(IString("SegmentationAgent")) {}
    ~KohonenAgent() override {
        // The filters and the container go first and the agent's objects last, because the
        // container keeps plain pointers to the import object and the map, which the agent owns.
        // The work is done here because the base destructor can no longer reach this class's
        // getModel.
        deleteFilters();
        delete model;
        deleteTVKObjects();
    }
    ZELNeuralModel* getModel() override { return model; }
    ZELNeuralClusteringModel* model = new ZELNeuralClusteringModel();
};

// Map units over the cells (age normalized, colour is "green"): unit 0 at
// (0, 0), unit 1 at (0.5, 1), unit 2 at (1, 0).
const std::vector<double> kUnits = {0, 0, 0.5, 1, 1, 0};

// A clustering model over age (continuous 0, 20, 40, 100: from 0 through the
// mean 40 to 100) and colour {red, green} (one cell, the indicator of
// green), with a 1 x 3 map and the clusters named by the given texts.
struct Model {
    // Fields are declared before the agent, so they are destroyed after it: the agent, its
    // container and the result refer to them until they are gone. The result passes to the
    // container at the bind and the map to the agent at addObject, which is why neither is deleted
    // here.
    std::vector<std::unique_ptr<ZELField>> fields;
    KohonenAgent agent;
    ZELDNeuralClusteringResult* result = new ZELDNeuralClusteringResult();
    KohonenMapNetwork* map = new KohonenMapNetwork(IString("KMapNetwork"));

    explicit Model(std::initializer_list<const char*> clusterNames = {"0", "1", "2"}) {
        fields.emplace_back(zeltest::continuousField("age", 2, 0, 100, {0, 20, 40, 100}));
        fields.emplace_back(zeltest::categoricalField("colour", {"red", "green"}, {2, 2}, 0, 4));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[0].get()));
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(fields[1].get());
        result->updateName("segments");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, nullptr));
        result->resultType = ZEL_NEURAL_CLUSTERING_RESULT;
        for (const char* name : clusterNames) {
            short status = 0;
            // The pointer is not kept on purpose. The constructor enters the cluster into the
            // result it is given, and the order of these calls is the order of the clusters, which
            // decides the centre of a cluster whose name is no unit number.
            new ZELDCluster(status, name, result, ZEL_CLUSTER_BOTH);
            EXPECT_EQ(0, status);
        }
        auto* import = new Import(IString("Import"));
        EXPECT_EQ(0, agent.addObject(import));
        // Two inputs and a map of 1 by 3 units need 2 * 1 * 3 = 6 weights, the length of kUnits.
        // The architecture has to be set first, since it determines how many weights setWeights
        // can take.
        EXPECT_EQ(0, map->setNetArchitecture("2 1 3"));
        EXPECT_EQ(0, map->setWeights(kUnits.data(), static_cast<long>(kUnits.size())));
        EXPECT_EQ(0, agent.addObject(map));
        // The bind looks up the import object and the map among the agent's objects by name, so it
        // must come after both addObject calls.
        EXPECT_EQ(0, zelNeuralBindClusteringModel(*agent.model, &agent, result));
        ZELArray<ZELField*> inputs(nullptr, 2);
        for (const auto& f : fields) inputs.addAsLast(f.get());
        agent.setInputFields(&inputs, 1);
    }

    std::string document() {
        std::ostringstream text;
        {
            // The inner block ends the XML stream before the text is read, so that whatever it
            // still writes when it is destroyed is part of the document.
            ZELUXMLostream out(text);
            EXPECT_EQ(0, agent.model->writePMML(out));
        }
        return text.str();
    }
};

// The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. This matters when the new text contains the old
    // one: "1120 Import" becomes "1120 Importer", and starting again at the same place would find
    // it without end. The text to replace must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The centre Array of the cluster of that name in a document.
std::string centreOf(const std::string& document, const std::string& name) {
    // The closing quote is part of the search, so the name 1 does not match a cluster called 10.
    const size_t cluster = document.find("<Cluster name=\"" + name + "\"");
    if (cluster == std::string::npos) return "no cluster";
    // The centre is looked for directly behind the start tag of the cluster. If something other
    // than an Array stands there, the cluster has no centre, and the search doesn't run on into
    // the Array of the next cluster.
    const size_t array = document.find('>', cluster) + 1;   // the first child
    if (document.compare(array, 6, "<Array") != 0) return "no centre";
    const size_t end = document.find("</Array>", array);
    // The numbers start one blank after the end of the start tag, so two characters are skipped:
    // the bracket and the blank. For unit 1 this leaves "0.5 1".
    const size_t start = document.find('>', array) + 2;   // after "> "
    return document.substr(start, end - start);
}

TEST(NeuralClusteringModel, DocumentMatchesTheGoldenFile) {
    MessageScope messages;
    Model model;
    // The whole text is compared with the golden file first. The checks after it name the parts
    // that matter, so that a failure after a deliberate change of format still tells whether the
    // content is right.
    const std::string document = model.document();
    EXPECT_EQ(zeltest::readFile(std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/clustering_2_1x3.pmml"),
              document);
    EXPECT_NE(std::string::npos, document.find("<ClusteringModel modelName=\"segments\" modelClass=\"centerBased\" "
                                               "numberOfClusters=\"3\""));
    // The centre fields are the map's input cells, the centres its units.
    EXPECT_NE(std::string::npos,
              document.find("<NormContinuous field=\"age\"><LinearNorm orig=\"0\" norm=\"0\"/>"
                            "<LinearNorm orig=\"40\" norm=\"0.5\"/><LinearNorm orig=\"100\" norm=\"1\"/>"
                            "</NormContinuous"));
    EXPECT_NE(std::string::npos, document.find("<NormDiscrete field=\"colour\" value=\"green\"\n/></CenterFields"));
    EXPECT_EQ("0 0", centreOf(document, "0"));
    EXPECT_EQ("0.5 1", centreOf(document, "1"));
    EXPECT_EQ("1 0", centreOf(document, "2"));
    const size_t extension = document.find("<Extension");
    // The serialised map belongs behind the model element and inside the PMML element. The single
    // end mark of a CDATA section, counted below, shows that the map is written once.
    EXPECT_LT(document.find("</ClusteringModel"), extension);
    EXPECT_LT(extension, document.find("</PMML>"));
    EXPECT_EQ(1u, count(document, "]]>"));
    // Written twice, the document stays the same (the centre fields are
    // replaced, not added).
    EXPECT_EQ(document, model.document());
}

TEST(NeuralClusteringModel, ClustersTakeTheCentreOfTheUnitTheirNameGives) {
    MessageScope messages;
    // In the first case the cluster named 2 stands at position 1 but takes unit 2, the centre "1
    // 0"; going by position it would get "0.5 1". In the third case 7 is a number but beyond the
    // three units, so the cluster at position 1 takes unit 1. In the last case d is at position 3,
    // where the map has no unit, and stays without a centre.
    struct Case {
        const char* what;
        std::initializer_list<const char*> names;
        std::vector<std::pair<std::string, std::string>> centres;   // cluster name, centre
    } cases[] = {
        {"empty clusters left out", {"0", "2"}, {{"0", "0 0"}, {"2", "1 0"}}},
        {"in another order", {"2", "1", "0"}, {{"2", "1 0"}, {"1", "0.5 1"}, {"0", "0 0"}}},
        {"names that are no unit take the position",
         {"north", "7", "-1"}, {{"north", "0 0"}, {"7", "0.5 1"}, {"-1", "1 0"}}},
        {"beyond the map keeps no centre", {"a", "b", "c", "d"},
         {{"a", "0 0"}, {"b", "0.5 1"}, {"c", "1 0"}, {"d", "no centre"}}},
    };
    for (const Case& c : cases) {
        Model model(c.names);
        const std::string document = model.document();
        for (const auto& [name, centre] : c.centres) EXPECT_EQ(centre, centreOf(document, name)) << c.what << " " << name;
    }
}

// Opens a written document the way the scoring engine does: read the
// ClusteringModel, restore the agent from the Extension, bind the
// container, give it the model's input fields and build the input chain
// over a feeder.
struct Opened {
    // The value of reached is the step being tried, so when the constructor returns early it names
    // the step that failed. It becomes kOpen after the last step has succeeded. Score may be
    // called just in that state, because the chain and the network are not ready before.
    enum Step { kRead, kSection, kRestore, kBind, kConnect, kChain, kOpen };
    KohonenAgent agent;
    ZELDSingleRecordFeeder feeder;
    std::unique_ptr<ZELArray<ZELField*>> fields;
    Step reached = kRead;

    explicit Opened(const std::string& document) {
        ZELDOMDocument doc = zeltest::parse(document);
        auto result = std::make_unique<ZELDNeuralClusteringResult>();
        if (zelNeuralReadClusteringPMML(result.get(), doc) < 0) return;
        reached = kSection;
        // The section is a new character array that the caller must delete. It is null when the
        // document has no Extension.
        std::unique_ptr<char[]> section(getnewV6Section(doc));
        if (section == nullptr) return;
        reached = kRestore;
        std::istringstream in(section.get());
        // Restore answers 0 for failure and 1 for success, unlike its neighbours here, where a
        // negative status means failure.
        if (agent.restore(in) == 0) return;
        reached = kBind;
        // Ownership of the result goes to the bind with the release, also when the bind fails.
        // Until then the unique_ptr deletes it on the early returns above.
        if (zelNeuralBindClusteringModel(*agent.model, &agent, result.release()) < 0) return;
        reached = kConnect;
        fields.reset(agent.model->getInputFields());
        // The input fields and the normalisation mode come from the bound container, so this can't
        // move above the bind. It has to precede connectImport, where the number of cells from
        // these fields must match the inputs of the map.
        agent.setInputFields(fields.get(), agent.model->normalizationMode);
        if (agent.model->connectImport(nullptr) < 0) return;
        reached = kChain;
        agent.baseInput = &feeder;
        agent.chainHead = &feeder;
        if (feeder.setFields(fields.get()) < 0) return;
        // The scored rows include missing and unknown values, so the fields must not be taken as
        // valid throughout.
        feeder.allValuesAreValid(0);
        if (agent.buildInputChain() < 0) return;
        KohonenMapNetwork* map = agent.model->getKohonenNetwork();
        // The mode is set before the map's beginEpoch, and the import object begins before the
        // map, which reads the import's output cells.
        map->applyMode = 1;
        agent.model->importObject->beginEpoch();
        map->beginEpoch();
        reached = kOpen;
    }

    ZELModelAssignedCluster score(const std::string& row) {
        ZELModelAssignedCluster record;
        EXPECT_LE(0, feeder.setRecordValues(row.c_str())) << row;
        // The record is pulled from the head of the chain and not from the feeder, so it passes
        // the normalising filter on its way to the fields. The import object then turns the fields
        // into cells, and the map compares these with its units.
        agent.chainHead->getNextRecord();
        zelNeuralClusteringScoreRecord(agent.model->importObject, agent.model->getKohonenNetwork(), record);
        return record;
    }
};

std::string row(const char* age, const char* colour) {
    std::string text = "<row>";
    // A null argument leaves the column out, which makes the value missing; an unknown text such
    // as blue is still passed on as a value. The texts go in without escaping, so they must not
    // contain markup.
    if (age != nullptr) text += std::string("<column name=\"age\">") + age + "</column>";
    if (colour != nullptr) text += std::string("<column name=\"colour\">") + colour + "</column>";
    return text + "</row>";
}

TEST(NeuralClusteringModel, ReadBackRestoresTheMapAndScoresRowsToTheirUnits) {
    MessageScope messages;
    Model model;
    Opened opened(model.document());
    ASSERT_EQ(Opened::kOpen, opened.reached) << messages.number();
    EXPECT_STREQ("segments", opened.agent.model->result->name);
    ASSERT_NE(nullptr, opened.agent.model->networkResult->clustersForApplication);
    EXPECT_EQ(3, opened.agent.model->networkResult->clustersForApplication->size());
    const KohonenMapNetwork* map = opened.agent.model->getKohonenNetwork();
    ASSERT_EQ(6, map->getWeightCount());
    // The weights must come back exactly from their text form, with no tolerance.
    for (long i = 0; i < 6; ++i) EXPECT_EQ(kUnits[i], map->getWeights()[i]) << i;

    const double n = 2;
    // Scores are squared distances. Age 70 lies halfway between 40 and 100 and becomes 0.75, so
    // unit 2 at (1, 0) is 0.25 squared = 0.0625 away and unit 0 is 0.75 squared = 0.5625 away. Age
    // 10 becomes 0.125, and with 0.5 for the unknown colour unit 0 gets 0.015625 + 0.25 = 0.265625
    // and unit 1 gets 0.140625 + 0.25 = 0.390625.
    struct Case {
        const char* age;
        const char* colour;
        int32_t winner;
        double winnerScore;
        int32_t second;
        double secondScore;
    } cases[] = {
        {"0", "red", 0, 0.0, 2, 1.0},
        {"40", "green", 1, 0.0, 0, 1.25},   // units 0 and 2 tie: the lower one
        {"100", "red", 2, 0.0, 0, 1.0},
        {"70", "red", 2, 0.0625, 0, 0.5625},
        {"250", "red", 2, 0.0, 0, 1.0},     // beyond the range: clipped to 1
        {nullptr, "green", 1, 0.0, 0, 1.25}, // missing age: 0.5
        {"10", "blue", 0, 0.265625, 1, 0.390625},   // unknown colour: 0.5
    };
    for (const Case& c : cases) {
        const ZELModelAssignedCluster r = opened.score(row(c.age, c.colour));
        const std::string what = std::string(c.age != nullptr ? c.age : "-") + " " + c.colour;
        EXPECT_EQ(c.winner, r.clusterId1) << what;
        EXPECT_EQ(c.second, r.clusterId2) << what;
        EXPECT_NEAR(c.winnerScore, r.score1, 1e-12) << what;
        EXPECT_NEAR(c.secondScore, r.score2, 1e-12) << what;
        EXPECT_DOUBLE_EQ(zelNeuralClusteringConfidence(c.winnerScore, c.secondScore, 2), r.confidence) << what;
        // The flags are 0 or 1, so a sum of 5 means that the record has both clusters, both scores
        // and the confidence set.
        EXPECT_EQ(5, r.clusterId1Set + r.score1Set + r.clusterId2Set + r.score2Set + r.confidenceSet) << what;
    }
    // A perfect match with the second unit at distance 1 of 2.
    EXPECT_DOUBLE_EQ((1 / std::sqrt(n) + 1) * 0.5, opened.score(row("0", "red")).confidence);
}

// An old clustering result file with the agent appended (CR LF lines), read
// as the import of old result files does: the result from the stream, the
// agent from the rest of it; the PMML written from them scores like the
// original model.
TEST(NeuralClusteringModel, OldResultFileWithTheMapAppendedConvertsToTheSameModel) {
    MessageScope messages;
    Model model;
    zeltest::TempFile old(".res");
    {
        // The block closes the stream before the agent is appended under the same path; otherwise
        // text still in the buffer could land behind the agent or be missing.
        std::ofstream out(old.path, std::ios::binary | std::ios::trunc);
        ASSERT_EQ(0, model.result->saveResultsV6(out));
    }
    ASSERT_EQ(1, model.agent.appendToFile(old.path.c_str()));
    const std::string oldText = zeltest::readFile(old.path);
    EXPECT_NE(std::string::npos, oldText.find("1011 KMapNetwork\r\n"));

    std::ifstream in(old.path, std::ios::binary);
    short status = 0;
    // The constructor reads the result part and leaves the stream where the agent begins. The
    // restore below goes on from there, so nothing may read from or reposition the stream in
    // between.
    auto* result = new ZELDNeuralClusteringResult(status, in, old.path.c_str());
    ASSERT_LE(0, status) << messages.number();
    KohonenAgent agent;
    ASSERT_EQ(1, agent.restore(in)) << messages.number();
    ASSERT_EQ(0, zelNeuralBindClusteringModel(*agent.model, &agent, result));
    std::unique_ptr<ZELArray<ZELField*>> fields(agent.model->getInputFields());
    agent.setInputFields(fields.get(), agent.model->normalizationMode);
    zeltest::TempFile pmml(".pmml");
    // The fields must have been given to the agent before this call, and the container must be
    // bound, since the PMML is written from the result and the map together.
    ASSERT_EQ(0, agent.writeResultFile(pmml.path.c_str()));

    const std::string converted = zeltest::readFile(pmml.path);
    EXPECT_EQ("0.5 1", centreOf(converted, "1"));
    // Both models take the same way through Opened, one from the converted file and one from the
    // original document. Comparing their records for eight rows thus tests the conversion and not
    // the scoring.
    Opened fromOld(converted);
    Opened fromNew(model.document());
    ASSERT_EQ(Opened::kOpen, fromOld.reached) << messages.number();
    ASSERT_EQ(Opened::kOpen, fromNew.reached);
    for (const char* age : {"0", "35", "70", "100"}) {
        for (const char* colour : {"red", "green"}) {
            const ZELModelAssignedCluster a = fromOld.score(row(age, colour));
            const ZELModelAssignedCluster b = fromNew.score(row(age, colour));
            EXPECT_EQ(b.clusterId1, a.clusterId1) << age << " " << colour;
            EXPECT_EQ(b.clusterId2, a.clusterId2) << age << " " << colour;
            // Exact equality is meant: the weights and the normalisation points must survive the
            // old text format and the new one without a changed digit.
            EXPECT_EQ(b.score1, a.score1) << age << " " << colour;
            EXPECT_EQ(b.confidence, a.confidence) << age << " " << colour;
        }
    }
}

TEST(NeuralClusteringModel, DamagedDocumentsFailAtTheirStepWithoutCrash) {
    MessageScope messages;
    Model model;
    const std::string document = model.document();
    auto replaced = [&](const std::string& from, const std::string& to) {
        // A text that is no longer in the document would leave it undamaged, and the case would
        // then fail for a misleading reason. This check names the missing text instead.
        EXPECT_NE(std::string::npos, document.find(from)) << from;
        return replacedAll(document, from, to);
    };
    const size_t extension = document.find("<Extension");
    const size_t extensionEnd = document.find("</Extension") + std::string("</Extension\n").size();
    // The cases go through the steps in order, with the whole document as the control. For the
    // missing Cluster, start and end tags are renamed together, so the document still parses. The
    // last two maps keep the product at six weights, 3 * 1 * 2 and 1 * 1 * 6, so the restore
    // accepts them; they fail later, when the map's inputs don't match the two cells of the
    // fields.
    struct Case {
        const char* what;
        std::string text;
        Opened::Step step;
        long message;   // 0: not checked
    } cases[] = {
        {"whole", document, Opened::kOpen, 0},
        {"no ClusteringModel", replaced("ClusteringModel", "ClusterModel"), Opened::kRead, 0},
        {"no Cluster", replacedAll(replaced("<Cluster name", "<Klaster name"), "</Cluster\n", "</Klaster\n"),
         Opened::kRead, 0},
        {"no Extension", document.substr(0, extension) + document.substr(extensionEnd), Opened::kSection, 0},
        {"map weights miscounted", replaced("weights 6", "weights 7"), Opened::kRestore, TVK_ERR_OUT_OF_RANGE},
        {"map of an unknown type", replaced("1011 KMapNetwork", "1099 KMapNetwork"), Opened::kRestore,
         TVK_ERR_UNKNOWN_TYPE},
        {"map cut short", replaced("end\n]]>", "]]>"), Opened::kRestore, TVK_ERR_STREAM_END},
        {"map under another name", replaced("1011 KMapNetwork", "1011 OtherNetwork"), Opened::kBind, 0},
        {"no Import", replaced("1120 Import", "1120 Importer"), Opened::kBind, 0},
        {"map of three inputs", replaced("KohonenMapNetwork 2 1 3", "KohonenMapNetwork 3 1 2"),
         Opened::kConnect, 0},
        {"map of one input", replaced("KohonenMapNetwork 2 1 3", "KohonenMapNetwork 1 1 6"),
         Opened::kConnect, 0},
    };
    for (const Case& c : cases) {
        // Clears what the case before reported, so that the number checked below belongs to this
        // document.
        messages.restart();
        ZELDiagnosticCapture diagnostics;   // "No Cluster tag"
        Opened opened(c.text);
        EXPECT_EQ(c.step, opened.reached) << c.what;
        if (c.message != 0) {
            EXPECT_EQ(c.message, messages.number()) << c.what;
        }
    }
}

TEST(NeuralClusteringModel, AnOutputThatFailsAnywhereIsReported) {
    MessageScope messages;
    Model model;
    const size_t size = model.document().size();
    // The output fails after k bytes, for each k below the size of the document, so a failure is
    // tried at each position, up to the last byte. This catches a write whose error is noticed too
    // late or dropped at the end. It relies on repeated writes giving the same document.
    for (size_t k = 0; k < size; ++k) {
        LimitedBuffer buffer(k);
        std::ostream stream(&buffer);
        ZELUXMLostream out(stream);
        EXPECT_EQ(-2, model.agent.model->writePMML(out)) << "after " << k << " bytes";
    }
    // The control for the loop above: with room for exactly the whole document the write succeeds,
    // so the failures came from the limit and not from the buffer itself.
    LimitedBuffer whole(size);
    std::ostream stream(&whole);
    ZELUXMLostream out(stream);
    EXPECT_EQ(0, model.agent.model->writePMML(out));

    // Nothing to write without a clustering result, nor a footer without a
    // container.
    ZELNeuralClusteringModel empty;
    std::ostringstream text;
    {
        ZELUXMLostream none(text);
        EXPECT_EQ(-2, empty.writePMML(none));
        // A result that was never bound has no container to take the map from, so its footer is an
        // error. The check on the text afterwards makes sure that neither failure left partial
        // output behind.
        ZELDNeuralClusteringResult alone;
        EXPECT_EQ(-2, alone.writePMMLFooterExtensions(none));
    }
    EXPECT_EQ("", text.str());
    ZELDOMDocument doc;
    EXPECT_EQ(-2, zelNeuralReadClusteringPMML(nullptr, doc));
}

TEST(NeuralClusteringScore, ConfidenceFollowsTheScoresAndTheInputWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a width of 4 and scores 1 and 2.25, the roots are 1 and 1.5 and the confidence is (0.5
    // / 2 + 1) * 0.5 = 0.625. Once the second score reaches the width, only the winner counts: 1 -
    // 1 / 2 = 0.5. The case at exactly 4 fixes the border, as the first formula would give 0.75
    // there. Negative scores, a NaN and a width of 0 give 0.
    struct Case {
        const char* what;
        double s1, s2;
        long n;
        double confidence;
    } cases[] = {
        {"equal scores below the width", 0.7, 0.7, 4, 0.5},
        {"second below the width", 1, 2.25, 4, ((1.5 - 1) / 2 + 1) * 0.5},
        {"second at the width", 1, 4, 4, 1 - 1.0 / 2},
        {"second above the width", 0.25, 9, 4, 1 - 0.5 / 2},
        {"perfect winner, far second", 0, 4, 4, 1},
        {"negative winner score", -0.1, 1, 4, 0},
        {"negative second score", 0.1, -1, 4, 0},
        {"no input width", 0, 1, 0, 0},
        {"NaN score", nan, 1, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.confidence, zelNeuralClusteringConfidence(c.s1, c.s2, c.n)) << c.what;
}

TEST(NeuralClusteringScore, AMapWithoutAWinnerGivesNoCluster) {
    MessageScope messages;
    Import import(IString("Import"));
    std::unique_ptr<ZELNumericField> x(new ZELNumericField("x", 0, ZEL_CONTINUOUS));
    ZELArray<ZELField*> inputs(nullptr, 1);
    inputs.addAsLast(x.get());
    import.setInputFields(&inputs, 1, nullptr);
    KohonenMapNetwork map(IString("KMapNetwork"));
    ASSERT_EQ(0, map.setNetArchitecture(1, 1, 2));
    const double weights[] = {0.25, 0.5};
    ASSERT_EQ(0, map.setWeights(weights, 2));
    // The map reads straight from the import's output buffer, so the import must have its input
    // fields before the two are linked.
    ASSERT_EQ(0, map.linkInputBuffer(import.getOutputBuffer()));

    ZELModelAssignedCluster record;
    x->allValuesValid = 0;
    // The value 0.3 lies 0.05 from the unit at 0.25 and 0.2 from the one at 0.5, so cluster 0 wins
    // and cluster 1 comes second.
    x->value = 0.3;
    x->validity = 1;
    zelNeuralClusteringScoreRecord(&import, &map, record);
    EXPECT_EQ(0, record.clusterId1);
    EXPECT_EQ(1, record.clusterId2);
    EXPECT_EQ(5, record.clusterId1Set + record.score1Set + record.clusterId2Set + record.score2Set +
                     record.confidenceSet);

    // Comparisons with NaN are false, so no unit can be the nearest. The field is still marked
    // valid, which means the value gets past the handling of missing values and reaches the map.
    x->value = std::numeric_limits<double>::quiet_NaN();
    // The record of the first score is used again on purpose: its ids, scores and flags are
    // filled, and the scoring has to take them back. The ids become -1 and their flags 0, while
    // the confidence is set to 0 and counts as known.
    zelNeuralClusteringScoreRecord(&import, &map, record);
    EXPECT_EQ(-1, record.clusterId1);
    EXPECT_EQ(-1, record.clusterId2);
    EXPECT_EQ(0, record.clusterId1Set + record.score1Set + record.clusterId2Set + record.score2Set);
    EXPECT_EQ(1, record.confidenceSet);
    EXPECT_EQ(0.0, record.confidence);
}

}  // namespace zel_neural_clustering_test
