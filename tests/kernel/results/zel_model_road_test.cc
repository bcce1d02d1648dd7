// The road of a stored model from its text to scored rows, as an engine
// takes it: the model's PMML held as big-endian UTF-16 is parsed, read into a
// descriptive-statistics result, matched to the engine's input fields, and
// the matched fields are filled from row strings by the single-record
// feeder. The same road runs on one thread and on eight at once, each thread
// with its own messages, code page, document, result and feeder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/ucnv.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_model_road_test {

using zeltest::MessageScope;

// A result as an engine's model reader has it: bound to its model at once,
// and filled from the model's PMML.
class EngineResult : public ZELDBasicDescrStatsResult {
public:
    explicit EngineResult(short& status) : ZELDBasicDescrStatsResult(status, "model") {}
    using ZELDBasicDescrStatsResult::readDataDictionaryMiningSchemaModelStats;
};

// Converts text between two encodings named as ICU names them.
std::string convert(const char* to, const char* from, const std::string& text) {
    if (text.empty()) return text;
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_convert(to, from, nullptr, 0, text.data(), static_cast<int32_t>(text.size()), &err);
    std::string out(static_cast<size_t>(n), '\0');
    err = U_ZERO_ERROR;
    ucnv_convert(to, from, out.data(), n, text.data(), static_cast<int32_t>(text.size()), &err);
    EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err) << " " << text;
    return out;
}

// A thread's code page: the CCSID its default converter is made from and
// ICU's name for it.
struct CodePage {
    int ccsid;
    const char* name;
};
const CodePage kUTF8{1208, "UTF-8"};
const CodePage kPlatform{0, "UTF-8"};
const CodePage kLatin1{819, "ISO-8859-1"};
const CodePage kWindows{1252, "windows-1252"};

// One row string, in UTF-8, with the status of setRecordValues and the
// expected state of each fed field as "value|validity|value index" (value
// "-" when the field is not valid), in the feeder's field order: color,
// size, âge.
struct Row {
    std::string text;
    short status;
    std::string color, size, age;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // A complete first row with a column that names no input field of the model.
        {"<row><column name=\"color\">blue &amp; grey</column><column name=\"size\">2</column>"
         "<column name=\"âge\">41.5</column><column name=\"größe\">a &lt;b&gt;</column></row>",
         0, "blue & grey|1|2", "2|1|1", "41.5|1|-2"},
        // A null column, without the row element.
        {"<column name=\"color\" null=\"true\"/><column name=\"size\">3</column>"
         "<column name=\"âge\">20</column>",
         0, "-|0|-2", "3|1|2", "20|1|-2"},
        // A missing column: missing for this row, not the last row's value.
        {"<row><column name=\"color\">red</column><column name=\"size\">1</column></row>", 1,
         "red|1|0", "1|1|0", "-|0|-2"},
        // An unknown category and a number outside the closed value range.
        {"<column name=\"color\">purple</column><column name=\"size\">7</column>"
         "<column name=\"âge\">-3</column>",
         0, "purple|1|-1", "7|1|-1", "-3|1|-2"},
        // Columns in another order, blanks between the elements.
        {"<row>\n  <column name=\"âge\">1e2</column>\n  <column name=\"size\">1.0</column>\n"
         "  <column name=\"color\">crème</column>\n</row>",
         0, "crème|1|3", "1|1|0", "100|1|-2"},
        // null="true" with a text, a text that is no number, an empty element.
        {"<column name=\"size\">two</column><column name=\"color\" null=\"true\">red</column>"
         "<column name=\"âge\"/>",
         0, "-|0|-2", "-|0|-2", "0|1|-2"},
        // Entities, a value longer than the field's output width, a number
        // between blanks; a character reference is no number.
        {"<column name=\"color\">&lt;green&gt; &quot;x&quot; &apos;y&apos; &amp;amp; and more</column>"
         "<column name=\"size\">&#50;</column><column name=\"âge\"> 55 </column>",
         0, "<green> \"x\" 'y' &amp; and more|1|-1", "-|0|-2", "55|1|-2"},
        // Known values again after all that.
        {"<column name=\"color\">green</column><column name=\"size\">3</column>"
         "<column name=\"âge\">80.25</column>",
         0, "green|1|1", "3|1|2", "80.25|1|-2"},
        // The empty row: every field missing.
        {"<row/>", 1, "-|0|-2", "-|0|-2", "-|0|-2"},
    };
    return table;
}

// Everything one run of the road shows, in UTF-8 whatever the thread's code
// page, so that runs on different code pages compare equal.
struct Road {
    short parse = 99, read = 99, check = 99, predicted = 99;
    std::vector<std::string> model;         // the result's fields as read
    std::vector<std::string> application;   // the matched input fields
    std::vector<std::string> messages;      // the message file's entries, in report order
    std::string checkText;                  // text of the last report of the check
    std::string rowText;                    // text of the last report of the first row
    std::vector<std::string> rows;          // "status|record" then the fields, per row

    bool operator==(const Road& o) const {
        return parse == o.parse && read == o.read && check == o.check &&
               predicted == o.predicted && model == o.model && application == o.application &&
               messages == o.messages && checkText == o.checkText && rowText == o.rowText &&
               rows == o.rows;
    }
};

std::ostream& operator<<(std::ostream& out, const Road& r) {
    out << "statuses " << r.parse << " " << r.read << " " << r.check << " " << r.predicted << "\n";
    for (const auto* list : {&r.model, &r.application, &r.messages, &r.rows})
        for (const std::string& line : *list) out << "  " << line << "\n";
    return out << "  check: " << r.checkText << "\n  row: " << r.rowText << "\n";
}

std::string number(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// "value|validity|value index" of a fed field, its text back in UTF-8.
std::string cell(const ZELField* field, const CodePage& cp) {
    std::string value = "-";
    if (field->isValidValue()) {
        if (field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY) {
            const char* text = field->getStringValue();
            value = convert("UTF-8", cp.name, text != nullptr ? text : "<null>");
        } else {
            value = number(field->getRealValue());
        }
    }
    return value + "|" + std::to_string(field->isValidValue()) + "|" +
           std::to_string(field->getIndexValue());
}

// A field's name, type, value dictionary and statistics, in UTF-8.
std::string describe(const ZELField* field, long indicator, const CodePage& cp) {
    std::string line = convert("UTF-8", cp.name, field->name) + " type " + std::to_string(field->type) +
                       " use " + std::to_string(indicator) + " closed " +
                       std::to_string(field->valueRangeIsClosed());
    if (field->type == ZEL_CONTINUOUS) {
        const ZELContinuousStatistics* s = static_cast<const ZELNumericField*>(field)->contStatistics;
        if (s == nullptr) return line + " no statistics";
        line += " total " + std::to_string(s->totalFrequency) + " buckets " +
                std::to_string(s->numberOfBuckets) + " [" + number(s->lowestLimit) + "," +
                number(s->highestLimit) + "] counts";
        for (long i = 0; i <= s->numberOfBuckets + 1; ++i) line += " " + std::to_string(s->getFrequency(i));
        return line;
    }
    line += " values";
    if (field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY) {
        std::unique_ptr<ZELArray<char*>> values(field->getAllStringValues());
        for (long i = 0; values != nullptr && i < values->size(); ++i) {
            line += " [" + convert("UTF-8", cp.name, values->get(i)) + "]";
            delete[] values->get(i);
        }
    } else {
        std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
        for (long i = 0; values != nullptr && i < values->size(); ++i) line += " [" + number(values->get(i)) + "]";
    }
    const ZELDiscreteStatistics* s = field->getDiscrStatistics();
    if (s == nullptr) return line + " no statistics";
    line += " total " + std::to_string(s->totalFrequency) + " counts";
    for (long i = 0; s->frequencies != nullptr && i < s->frequencies->size(); ++i)
        line += " " + std::to_string(s->frequencies->get(i));
    return line;
}

// The engine's input columns: made in the thread's code page.
struct Inputs {
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELField*> list{nullptr, 2};
    explicit Inputs(const CodePage& cp) {
        add(new ZELCategoricalField("color", 10, ZEL_CATEGORICAL));
        add(new ZELNumericField("size", 0, ZEL_NUMERIC));
        add(new ZELNumericField(convert(cp.name, "UTF-8", "âge").c_str(), 0, ZEL_NUMERIC));
        add(new ZELNumericField("income", 0, ZEL_NUMERIC));
        add(new ZELCategoricalField("note", 10, ZEL_CATEGORICAL));
    }
    void add(ZELField* field) {
        owned.emplace_back(field);
        list.addAsLast(field);
    }
};

// The entries of a message file: the lines that start with a message
// number, without what precedes the number.
std::vector<std::string> entries(const std::string& path) {
    std::vector<std::string> result;
    std::istringstream in(zeltest::readFile(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') result.push_back(line);
    return result;
}

// Parses a stored model's text, big-endian UTF-16 whatever it declares, as
// the block named "model".
short parseStored(const std::string& model, ZELDOMDocument& doc) {
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELDMemData data{model.data(), static_cast<unsigned>(model.size()), "model"};
    return ZELDOMDocument::parseDocument(data, 0, &context, doc);
}

// Runs the whole road on the calling thread, which takes the code page for
// the run. model is the big-endian UTF-16 text of the model.
Road runRoad(const std::string& model, const CodePage& cp) {
    Road road;
    zeltest::TempFile file(".msg");
    EXPECT_EQ(0, ZELMsg::init(nullptr, file.path.c_str(), nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ZELString::setDefaultConverter(cp.ccsid)) << cp.name;

    ZELDOMDocument doc;
    road.parse = parseStored(model, doc);

    short constructed = 0;
    EngineResult result(constructed);
    EXPECT_EQ(0, constructed);
    road.read = result.readDataDictionaryMiningSchemaModelStats(doc);
    result.updateName(convert(cp.name, "UTF-8", "modèle").c_str());
    for (long i = 0; result.discreteFields != nullptr && i < result.discreteFields->size(); ++i)
        road.model.push_back("discrete " + describe(result.discreteFields->get(i),
                                                    result.discreteIndicators->get(i), cp));
    for (long i = 0; result.continuousFields != nullptr && i < result.continuousFields->size(); ++i)
        road.model.push_back("continuous " + describe(result.continuousFields->get(i),
                                                      result.continuousIndicators->get(i), cp));
    road.model.push_back("outliers " + std::to_string(result.outlierTreatment));

    Inputs inputs(cp);
    ZELArray<ZELField*>* discrete = nullptr;
    ZELArray<ZELNumericField*>* numeric = nullptr;
    road.check = result.checkFieldsForApplication(&inputs.list, discrete, numeric, 1, 1);
    road.checkText = convert("UTF-8", cp.name, ZELMsg::getLastMessage().c_str());
    ZELCategoricalField risk("risk", 10, ZEL_CATEGORICAL);
    road.predicted = result.checkPredictedField(&risk, 1, 0);

    ZELArray<ZELField*> fed(nullptr, 2);
    for (long i = 0; discrete != nullptr && i < discrete->size(); ++i) fed.addAsLast(discrete->get(i));
    for (long i = 0; numeric != nullptr && i < numeric->size(); ++i) fed.addAsLast(numeric->get(i));
    for (long i = 0; i < fed.size(); ++i) road.application.push_back("input " + describe(fed.get(i), 0, cp));
    road.application.push_back("predicted " + describe(&risk, -2, cp));
    delete discrete;
    delete numeric;

    ZELDSingleRecordFeeder feeder;
    EXPECT_EQ(0, feeder.setFields(&fed));
    feeder.allValuesAreValid(0);
    EXPECT_EQ(0, feeder.open());
    for (const Row& row : rows()) {
        std::string text = convert(cp.name, "UTF-8", row.text);
        short status = feeder.setRecordValues(text.c_str());
        std::string line = std::to_string(status) + "|" + std::to_string(feeder.getNextRecord());
        for (long i = 0; i < fed.size(); ++i) line += " " + cell(fed.get(i), cp);
        road.rows.push_back(line);
        if (road.rowText.empty()) road.rowText = convert("UTF-8", cp.name, ZELMsg::getLastMessage().c_str());
    }
    ZELMsg::exit();
    road.messages = entries(file.path);
    return road;
}

Road runOnThread(const std::string& model, const CodePage& cp) {
    Road road;
    std::thread t([&] { road = runRoad(model, cp); });
    t.join();
    return road;
}

// The model as stored: the fixture's text turned into big-endian UTF-16 as
// it is (its declaration still names UTF-8), or rewritten by the parser with
// a UTF-16BE declaration as an import writes it.
std::string storedAsIs() {
    return convert("UTF-16BE", "UTF-8", zeltest::readFile(zeltest::dataFile("model_road.pmml")));
}

std::string storedByImport() {
    std::string text = zeltest::readFile(zeltest::dataFile("model_road.pmml"));
    std::string stored;
    std::thread t([&] {
        MessageScope messages;
        ZELDOMDocument doc;
        ZELDMemData in{text.data(), static_cast<unsigned>(text.size()), "model_road.pmml"};
        ZELDMemData out{nullptr, 0, nullptr};
        ASSERT_EQ(0, ZELDOMDocument::saveAsUTF16BE(in, 0, nullptr, out, doc));
        stored.assign(out.buffer, out.length);
        delete[] out.buffer;
    });
    t.join();
    return stored;
}

TEST(ModelRoad, StoredModelScoresRowsAsTheModelSays) {
    struct Case {
        const char* what;
        std::string model;
    } models[] = {{"as is", storedAsIs()}, {"by import", storedByImport()}};
    for (const Case& m : models) {
        SCOPED_TRACE(m.what);
        ASSERT_FALSE(m.model.empty());
        Road road = runOnThread(m.model, kUTF8);
        EXPECT_EQ(0, road.parse);
        EXPECT_EQ(0, road.read);
        EXPECT_EQ((std::vector<std::string>{
                      "discrete color type 0 use 0 closed 1 values [red] [green] [blue & grey] [crème] "
                      "total 10 counts 4 3 1 1",
                      "discrete size type 2 use 0 closed 1 values [1] [2] [3] total 9 counts 2 3 4",
                      "discrete risk type 0 use -2 closed 1 values [low] [high] total 10 counts 7 3",
                      "continuous âge type 1 use 0 closed 0 total 6 buckets 1 [20,50] counts 1 3 2",
                      "continuous income type 1 use -1 closed 0 total 3 buckets 0 [3000,3000] counts 2 1",
                      "outliers 0",
                  }),
                  road.model);

        // The engine's inputs take the model's types and value ranges; with
        // the reset flag the discrete ones take no counts and the continuous
        // ones an empty copy of the histogram.
        EXPECT_EQ(1, road.check);
        EXPECT_EQ(0, road.predicted);
        EXPECT_EQ((std::vector<std::string>{
                      "input color type 0 use 0 closed 1 values [red] [green] [blue & grey] [crème] "
                      "no statistics",
                      "input size type 2 use 0 closed 1 values [1] [2] [3] no statistics",
                      "input âge type 1 use 0 closed 0 total 0 buckets 1 [20,50] counts 0 0 0",
                      "predicted risk type 0 use -2 closed 1 values [low] [high] total 10 counts 7 3",
                  }),
                  road.application);
        // The message file holds UTF-8 whatever the thread's code page.
        EXPECT_EQ((std::vector<std::string>{
                      "2119 (W): The input field income is an inactive continuous field of the "
                      "model and is not used.",
                      "2118 (W): The field note is not a field of the result modèle.",
                      "2502 (W): The row string has a column größe that names no input field of the model.",
                  }),
                  road.messages);
        EXPECT_EQ("The field note is not a field of the result modèle.", road.checkText);
        EXPECT_EQ("The row string has a column größe that names no input field of the model.", road.rowText);

        ASSERT_EQ(rows().size(), road.rows.size());
        for (size_t i = 0; i < rows().size(); ++i) {
            const Row& row = rows()[i];
            std::string expected = std::to_string(row.status) + "|1 " + row.color + " " + row.size +
                                   " " + row.age;
            EXPECT_EQ(expected, road.rows[i]) << row.text;
        }
    }
}

// ModelStats is optional: without it the inputs get the value ranges and no
// statistics, and the rows are fed as before.
TEST(ModelRoad, ModelWithoutStatisticsFeedsTheSameRows) {
    std::string text = zeltest::readFile(zeltest::dataFile("model_road.pmml"));
    size_t from = text.find("<ModelStats>");
    size_t to = text.find("</ModelStats>");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    text.erase(from, to + std::strlen("</ModelStats>") - from);
    const Road full = runOnThread(storedAsIs(), kUTF8);
    for (const CodePage& cp : {kUTF8, kLatin1}) {
        Road road = runOnThread(convert("UTF-16BE", "UTF-8", text), cp);
        EXPECT_EQ(0, road.read) << cp.name;
        EXPECT_EQ(1, road.check) << cp.name;
        EXPECT_EQ(0, road.predicted) << cp.name;
        for (const std::string& line : road.application)
            EXPECT_NE(std::string::npos, line.find("no statistics")) << cp.name << ": " << line;
        EXPECT_EQ(full.messages, road.messages) << cp.name;
        EXPECT_EQ(full.rows, road.rows) << cp.name;
    }
}

// A damaged stored model stops the road at the parse, with a message that
// says where; a byte-order mark before the text changes nothing.
TEST(ModelRoad, DamagedModelTextFailsTheParseWithItsPosition) {
    const std::string model = storedAsIs();
    struct Case {
        const char* what;
        std::string text;
        short status;
        const char* where;   // in the message text
    } cases[] = {
        {"cut in the middle", model.substr(0, model.size() / 2), -2, "model (line "},
        {"cut in the first comment", model.substr(0, 101), -2, "model (line 2, column 12)"},
        {"empty", std::string(), -2, "model (line 1, column 1)"},
        {"with a byte-order mark", "\xFE\xFF" + model, 0, ""},
    };
    for (const Case& c : cases) {
        std::thread t([&] {
            MessageScope messages;
            ZELDOMDocument doc;
            EXPECT_EQ(c.status, parseStored(c.text, doc)) << c.what;
            if (c.status < 0) {
                EXPECT_EQ(2497, messages.number()) << c.what;
                std::string text = ZELMsg::getLastMessage().c_str();
                EXPECT_NE(std::string::npos, text.find(c.where)) << c.what << ": " << text;
                EXPECT_TRUE(doc.getDOMDocumentElement().isNull()) << c.what;
            } else {
                short constructed = 0;
                EngineResult result(constructed);
                EXPECT_EQ(0, result.readDataDictionaryMiningSchemaModelStats(doc)) << c.what;
                ASSERT_NE(nullptr, result.findFieldByName("risk")) << c.what;
            }
        });
        t.join();
    }
}

TEST(ModelRoad, EightThreadsScoreAsOneDoesWhateverTheirCodePage) {
    const std::string model = storedAsIs();
    const Road single = runOnThread(model, kUTF8);
    // Each code page alone first: the texts differ in bytes only.
    for (const CodePage& cp : {kPlatform, kLatin1, kWindows}) {
        EXPECT_EQ(single, runOnThread(model, cp)) << cp.name;
    }

    const CodePage pages[8] = {kUTF8, kLatin1, kPlatform, kWindows, kUTF8, kLatin1, kUTF8, kPlatform};
    for (int round = 0; round < 3; ++round) {
        Road roads[8];
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] { roads[i] = runRoad(model, pages[i]); });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(single, roads[i]) << "thread " << i << " " << pages[i].name;
    }
}

}  // namespace zel_model_road_test
