// Reading the object records of a serialised network stream: header records,
// connection records, the neural layer's own objects and library objects;
// damaged and cut streams fail without crash or loop.
#include "engines/neural/zel_neural_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_buffer_link.h"
#include "engines/neural/zel_neural_import.h"
#include "kernel/foundation/zel_msg.h"
#include "platform/tvk/tvk_backprop.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_neural_stream_test {

// Messaging of the test thread into a file of its own, ended with the object.
struct Messages {
    // mkstemp fills in the X characters in place, so path afterwards holds the real file name. The
    // descriptor is closed at once because messaging is given the name, not the descriptor.
    Messages() : path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zelneural_stream_XXXXXX") {
        int fd = mkstemp(path.data());
        if (fd >= 0) close(fd);
        ZELMsg::init(nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    }
    ~Messages() {
        // Messaging ends before its file is removed.
        ZELMsg::exit();
        std::remove(path.c_str());
    }
    std::string path;
};

// The record of an object as an agent's save writes it: type, name, data.
std::string record(TVKObject& object) {
    // Type and name are written here because save writes only the data that follows them. The line
    // break at the end separates the record from the next one.
    std::ostringstream out;
    out << object.getType() << ' ' << object.getName().c_str() << ' ';
    EXPECT_EQ(1, object.save(out)) << object.getName().c_str();
    out << '\n';
    return out.str();
}

// The damage test searches the record for the default name in order to replace it.
std::string importRecord(const char* name = "Import") {
    Import import{IString(name)};
    return record(import);
}

std::string nullFilterRecord(const char* name) {
    ZELNeuralNullFilter filter{IString(name)};
    return record(filter);
}

// A buffer link whose output buffer starts with 0.5.
std::string bufferLinkRecord(const char* name) {
    ZELNeuralBufferLink link{IString(name)};
    EXPECT_EQ(0, link.setWindow(2, 0, 1, 1));
    link.getOutputBuffer()->getData()[0] = 0.5;
    return record(link);
}

std::string networkRecord(const char* name) {
    BackPropNetwork network{IString(name)};
    EXPECT_EQ(0, network.setNetArchitecture(2, 0, 0, 0, 1, 0));
    // 0.1 has no exact binary form, so it shows whether the text carries enough digits to restore
    // the same double.
    const double weights[] = {0.1, -2.75};
    EXPECT_EQ(0, network.setWeights(1, weights, 2));
    return record(network);
}

struct Restored {
    // Neither of the results the tests expect, 1 for success and 0 for failure.
    int result = -1;
    std::vector<std::unique_ptr<TVKObject>> objects;

    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& o : objects) n.push_back(o->getName().c_str());
        return n;
    }
};

// The callback takes ownership of each object as it arrives, so objects read before some damage
// are kept and can be counted. Its return value 0 means accepted; any other value stops the
// reading.
Restored restore(const std::string& text) {
    std::istringstream in(text);
    Restored r;
    r.result = zelNeuralRestoreObjects(in, [&r](TVKObject* object) {
        r.objects.emplace_back(object);
        return 0;
    });
    return r;
}

// Only the exact tag makes the reader drop lines: two for each one counted, after the rest of the
// header's own line. A count of 2 thus swallows the four lines up to 4711 W, a type that would
// otherwise fail the reading. Other tags and a negative count drop nothing, so A and B survive. A
// count beyond the end uses up the stream and still succeeds with no objects.
TEST(NeuralStream, HeaderRecordsDropTheirLinesOnlyForTheVersionTag) {
    Messages messages;
    const std::string twoRecords = nullFilterRecord("A") + nullFilterRecord("B");
    struct Case { const char* name; std::string text; std::vector<std::string> objects; } cases[] = {
        {"header of two", "0 H TVKNET-301 2 tail\n1120 X\n1121 Y\n1123 Z\n4711 W\n" + importRecord(), {"Import"}},
        {"a longer tag", "0 H TVKNET-3011 1\n" + twoRecords + importRecord(), {"A", "B", "Import"}},
        {"a shorter tag", "0 H TVKNET-30 1\n" + twoRecords, {"A", "B"}},
        {"the tag with CR LF", "0 H TVKNET-301 1\r\n1120 X\r\n1120 Y\r\n" + importRecord(), {"Import"}},
        {"long lines", "0 H TVKNET-301 1 " + std::string(5000, 'x') + "\n" + std::string(9000, 'y') + "\n" +
                           std::string(300, 'z') + "\n" + importRecord(),
         {"Import"}},
        {"a negative count", "0 H TVKNET-301 -1\n" + twoRecords, {"A", "B"}},
        {"a count beyond the end", "0 H TVKNET-301 999999999999\n" + twoRecords, {}},
        {"a header at the end", "0 H", {}},
        {"only the agent's record", "", {}},
        {"white space only", " \r\n\t\n", {}},
        {"a connection record", "1005 c from to 2 0.5 0.25\n" + importRecord(), {"Import"}},
        {"every kind of object", importRecord("I") + nullFilterRecord("N") + bufferLinkRecord("L") +
                                     networkRecord("ClassificationNetwork"),
         {"I", "N", "L", "ClassificationNetwork"}},
    };
    for (const Case& c : cases) {
        Restored r = restore(c.text);
        EXPECT_EQ(1, r.result) << c.name;
        EXPECT_EQ(c.objects, r.names()) << c.name;
    }
    // Names alone do not show that the right class was built, so the objects are restored again
    // and their types checked.
    Restored all = restore(importRecord("I") + nullFilterRecord("N") + bufferLinkRecord("L") + networkRecord("Net"));
    ASSERT_EQ(4, all.objects.size());
    EXPECT_EQ(ZEL_NEURAL_TYPE_IMPORT, all.objects[0]->getType());
    EXPECT_NE(nullptr, dynamic_cast<Import*>(all.objects[0].get()));
    EXPECT_NE(nullptr, dynamic_cast<ZELNeuralNullFilter*>(all.objects[1].get()));
    EXPECT_NE(nullptr, dynamic_cast<ZELNeuralBufferLink*>(all.objects[2].get()));
    auto* network = dynamic_cast<BackPropNetwork*>(all.objects[3].get());
    ASSERT_NE(nullptr, network);
    // Two inputs and one output without a hidden layer make two weights; the count is asserted
    // before the second is read.
    ASSERT_EQ(2, network->getWeightCount(1));
    EXPECT_EQ(-2.75, network->getWeights(1)[1]);   // bit for bit
}

// Null alone does not tell a skipped record from an error; the stream state does, and it stays
// good for a header, a connection and the end. The header count 0 drops no lines, so the
// connection after it is still read as a record of its own.
TEST(NeuralStream, SingleRecordsAnswerNullForHeadersConnectionsAndTheEnd) {
    Messages messages;
    std::istringstream in("0 H TVKNET-301 0\n1005 c a b 0\n" + importRecord());
    EXPECT_EQ(nullptr, zelNeuralRestoreObject(in));
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(nullptr, zelNeuralRestoreObject(in));
    EXPECT_FALSE(in.fail());
    std::unique_ptr<TVKObject> import(zelNeuralRestoreObject(in));
    ASSERT_NE(nullptr, import);
    EXPECT_STREQ("Import", import->getName().c_str());
    EXPECT_EQ(nullptr, zelNeuralRestoreObject(in));
    EXPECT_FALSE(in.fail());
}

TEST(NeuralStream, DamagedStreamsFailWithAMessage) {
    const std::string good = importRecord();
    std::string badName = good;
    // The first match is the name, since the type before it is a number. A name may have 127
    // characters; 128 are refused.
    badName.replace(badName.find("Import"), 6, std::string(128, 'n'));
    std::string longestName = good;
    longestName.replace(longestName.find("Import"), 6, std::string(127, 'n'));
    // The last member is the number of objects handed over before the damage. Good records placed
    // after the damage must not be reached, so it stays 0 for them.
    struct Case { const char* name; std::string text; size_t kept; } cases[] = {
        {"a name of 128 characters", badName, 0},
        {"a type the factory does not know", "4711 Mystery 1 2 3\n" + good, 0},
        {"the agent's own type", "1122 Agent TVKObject 0 end\n", 0},
        {"a word for the type", "x Import\n" + good, 0},
        {"a type beyond long", "99999999999999999999 Import\n", 0},
        {"garbage in the object's data", "1120 Import garbage 1 2\n", 0},
        {"a word for the header count", "0 H TVKNET-301 many\n" + good, 0},
        {"a damaged connection", "1005 c a b -1\n" + good, 0},
        {"a connection cut short", "1005 c a b 3 0.5\n", 0},
        {"a name that save could not write", "1121 a]]>b TVKObject 0 end\n", 0},
        {"damage after a good record", good + "1120", 1},
    };
    for (const Case& c : cases) {
        // Messaging starts afresh for each case, so the worst code checked below comes from this
        // case alone.
        Messages messages;
        Restored r = restore(c.text);
        EXPECT_EQ(0, r.result) << c.name;
        EXPECT_EQ(c.kept, r.objects.size()) << c.name;
        EXPECT_EQ(-2, ZELMsg::worstExceptionCode()) << c.name;
    }
    Messages messages;
    Restored r = restore(longestName);
    EXPECT_EQ(1, r.result);
    ASSERT_EQ(1, r.objects.size());
    EXPECT_EQ(127u, std::string(r.objects[0]->getName().c_str()).size());

    std::istringstream failedAlready(good);
    // A stream that has failed before the call gives failure even though its text is good.
    failedAlready.setstate(std::ios::failbit);
    EXPECT_EQ(0, zelNeuralRestoreObjects(failedAlready, [](TVKObject*) { return 0; }));

    // An object that its keeper refuses fails the reading and is deleted.
    std::istringstream in(good + nullFilterRecord("N"));
    int offered = 0;
    // The first offer returns 1, which counts as a refusal, so the second record is never offered
    // and the counter stays at 1.
    EXPECT_EQ(0, zelNeuralRestoreObjects(in, [&offered](TVKObject*) { return ++offered; }));
    EXPECT_EQ(1, offered);
}

// Cut at every byte, a stream reads whole exactly when the cut falls between
// records; anything else fails, never crashes and never loops.
TEST(NeuralStream, AStreamCutAtEveryByteFailsInsideARecord) {
    Messages messages;
    // The connection comes first and yields no object, which is why the object counts below are
    // one less than the record counts.
    const std::vector<std::string> records = {"1005 c a b 0\n", importRecord(), nullFilterRecord("N"),
                                              bufferLinkRecord("L"), networkRecord("Net")};
    std::string text;
    std::vector<size_t> ends;   // length of the text up to each record's last word
    for (const std::string& r : records) {
        text += r;
        // White space after the last word is left out, since a record is already whole without its
        // line break.
        ends.push_back(text.find_last_not_of(" \r\n") + 1);
    }
    for (size_t cut = 0; cut < text.size(); ++cut) {
        const std::string prefix = text.substr(0, cut);
        Restored r = restore(prefix);
        // Counts the records whose last word lies within the prefix. The first record is 12
        // characters and a line break: cuts at 12 and 13 find one complete record and succeed
        // without objects, while a cut at 14 adds the first character of the next record and must
        // fail.
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut) ++complete;
        // Between records: after a record's last word, before the next one's first.
        const bool atBoundary = cut == 0 || (complete > 0 && prefix.find_last_not_of(" \r\n") + 1 == ends[complete - 1]);
        EXPECT_EQ(atBoundary ? 1 : 0, r.result) << "cut at " << cut;
        // The test for zero keeps the unsigned subtraction from wrapping round.
        const size_t objects = complete == 0 ? 0 : complete - 1;   // the connection makes none
        if (atBoundary) {
            EXPECT_EQ(objects, r.objects.size()) << "cut at " << cut;
        } else {
            // After a failure only an upper bound holds: no more objects than there were complete
            // object records.
            EXPECT_LE(r.objects.size(), objects) << "cut at " << cut;
        }
    }
}

// The records are both written and read under the comma locale. Code that followed the locale
// could write 0,5 or stop reading 0.5 at the point; the exact comparisons below would catch
// either.
TEST(NeuralStream, NumbersReadTheSameOnAThreadWithADecimalComma) {
    ThreadCommaLocale comma;
    // The locale may not be installed on the machine, and then the test would prove nothing.
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
    Messages messages;
    Restored r = restore(bufferLinkRecord("L") + networkRecord("Net"));
    ASSERT_EQ(1, r.result);
    ASSERT_EQ(2, r.objects.size());
    auto* link = dynamic_cast<ZELNeuralBufferLink*>(r.objects[0].get());
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(0.5, link->getOutputBuffer()->getData()[0]);
    EXPECT_EQ(0.1, dynamic_cast<BackPropNetwork*>(r.objects[1].get())->getWeights(1)[0]);
}

}  // namespace zel_neural_stream_test
