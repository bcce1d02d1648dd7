// Library objects: parameters, float buffers and their stream; agents.
#include "platform/tvk/tvk_object.h"

#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tvk/tvk_backprop.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/zel_comma_locale.h"
#include "tests/platform/tvk/tvk_test_util.h"

namespace tvk_object_test {

// An object with one parameter of each kind, as the layer's objects have.
class ParameterObject : public TVKObject {
public:
    // The base class is handed the addresses of the three members, and its save() and restore()
    // reach them that way. The count starts at 0 and accepts 0 to 100, so the 37 and the 5 used
    // below are valid and differ from a fresh object.
    explicit ParameterObject(const char* name = "Params")
        : TVKObject(IString(name), 4242),
          text(IString("SourceFileName"), IString(""), 1, 1210, 3),
          count(IString("NumFieldsPerRecord"), 0, 0, 100, 1, 1211, 1),
          buffer(IString("OutputBuffer")) {
        registerParameter(&text);
        registerParameter(&count);
        registerParameter(&buffer);
        setErrHandler(recordError);
    }
    TVKStringParameter text;
    TVKDiscreteParameter count;
    TVKFloatBuffer buffer;
};

// A decimal comma and a thousands grouping for the stream itself.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The char value 3 means groups of three digits: a stream with this facet writes the integer
    // 1210 as 1.210. A record that relied on the stream's own number format would not read back.
    std::string do_grouping() const override { return "\3"; }
};

// Each value can be lost in its own way: 0.1 and 1/3 need 17 digits to come back from decimal
// text, -0.0 has only its sign, 5e-324 is the smallest subnormal, the next two are the largest
// finite value and the smallest normal one (negated), and infinities and NaN have no digits at
// all.
const double kDoubles[] = {0.1, 1.0 / 3.0, -0.0, 5e-324, 1.7976931348623157e308,
                           -2.2250738585072014e-308, 123456789.125, 1e21,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};

// Compares bytes because == calls -0.0 and 0.0 equal and a NaN different from itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Saves an object holding text, then restores a fresh one; checks everything
// and returns the saved text.
std::string roundTrip(const char* text) {
    ParameterObject saved;
    saved.text.setValue(IString(ZELString(text, static_cast<unsigned>(std::strlen(text)))));
    EXPECT_EQ(0, saved.count.setValue(37));
    saved.buffer.setSize(std::size(kDoubles));
    for (size_t i = 0; i < std::size(kDoubles); ++i) saved.buffer.getData()[i] = kDoubles[i];

    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it, so the new needs no matching delete.
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    EXPECT_EQ(1, saved.save(out));

    std::istringstream in(out.str());
    in.imbue(std::locale(std::locale::classic(), new CommaPunct));
    ParameterObject restored;
    EXPECT_EQ(1, restored.restore(in)) << out.str();
    EXPECT_STREQ(text, restored.text.getValue().c_str());
    EXPECT_EQ(37, restored.count.getValue());
    EXPECT_EQ(static_cast<long>(std::size(kDoubles)), restored.buffer.getSize());
    // EXPECT_EQ on the size does not end the function, so the loop is bounded by both sizes to
    // stay inside a buffer that came back too short.
    for (size_t i = 0; i < std::size(kDoubles) && i < size_t(restored.buffer.getSize()); ++i)
        EXPECT_TRUE(sameBits(kDoubles[i], restored.buffer.getData()[i])) << i;
    EXPECT_TRUE(takeErrorNumbers().empty());
    return out.str();
}

// The texts hold what a format of words and blanks could trip over: nothing at all, runs of
// blanks, a tab, a line break, the CDATA end mark, percent signs and a character of two bytes
// beyond ASCII.
const char* const kTexts[] = {"", "with  blanks and\ttabs", "a]]>b", "100% > 50%]",
                              "line\nbreak", "caf\xc3\xa9"};

void checkRoundTrips() {
    for (const char* t : kTexts) {
        std::string saved = roundTrip(t);
        // The saved text has to be pure ASCII, even for the last text with its bytes 0xC3 and
        // 0xA9, so such bytes must be written in another form and turned back by restore().
        for (unsigned char c : saved) EXPECT_LT(c, 0x80) << t;
        EXPECT_EQ(std::string::npos, saved.find("]]>")) << t;
    }
}

TEST(TVKObjectStream, ParametersAndBuffersRoundTripExactly) { checkRoundTrips(); }

TEST(TVKObjectStream, RoundTripsOnAThreadWithADecimalComma) {
    // The test runs on a thread of its own so that the locale change stays there. The error record
    // is also per thread, which is why roundTrip() checks it on the same thread.
    std::thread worker([] {
        ThreadCommaLocale comma;
        // Without a usable comma locale the test passes with nothing checked.
        if (!comma.active()) return;
        checkRoundTrips();
    });
    worker.join();
}

TEST(TVKObjectStream, RecordsFollowOneAnotherInOneStream) {
    ParameterObject a("A"), b("B");
    a.text.setValue(IString("first"));
    b.text.setValue(IString(""));
    b.count.setValue(5);
    std::stringstream s;
    ASSERT_EQ(1, a.save(s));
    ASSERT_EQ(1, b.save(s));
    // The word follows the second record directly. Reading it back whole shows that each restore()
    // stops at the end of its own record and that the record ends with a separator.
    s << "next";
    ParameterObject ra, rb;
    ASSERT_EQ(1, ra.restore(s));
    ASSERT_EQ(1, rb.restore(s));
    EXPECT_STREQ("first", ra.text.getValue().c_str());
    EXPECT_EQ(5, rb.count.getValue());
    std::string rest;
    s >> rest;
    EXPECT_EQ("next", rest);
}

// A name has to be one word of printable ASCII with 1 to 127 characters and without the CDATA end
// mark; 128 characters are one too many.
TEST(TVKObjectStream, SaveRefusesNamesThatAreNotOneWord) {
    struct Case {
        std::string name;
        int valid;
    } cases[] = {
        {"Import", 1},          {"", 0},    {"two words", 0}, {std::string(127, 'n'), 1},
        {std::string(128, 'n'), 0}, {"a]]>b", 0}, {"tab\there", 0}, {"caf\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        ParameterObject o(c.name.c_str());
        std::ostringstream out;
        EXPECT_EQ(c.valid, o.save(out)) << c.name;
        // A refused save also sets the stream's fail state, so a caller who looks only at the
        // stream still notices.
        EXPECT_EQ(c.valid == 0, out.fail()) << c.name;
        EXPECT_EQ(c.valid ? std::vector<long>{} : std::vector<long>{TVK_ERR_BAD_NAME},
                  takeErrorNumbers())
            << c.name;
    }
}

TEST(TVKObjectStream, SaveRefusesATextBeyondTheLimit) {
    ParameterObject o;
    // One character beyond the limit. The parameter takes the text, and the refusal comes only
    // when it is saved.
    o.text.setValue(IString(std::string(TVK_MAX_TEXT + 1, 'x').c_str()));
    std::ostringstream out;
    EXPECT_EQ(0, o.save(out));
    EXPECT_EQ(std::vector<long>{TVK_ERR_LONG_TEXT}, takeErrorNumbers());
}

TEST(TVKFloatBuffer, InitializeAfterSetSizeGivesZeros) {
    TVKFloatBuffer b(IString("B"));
    ASSERT_EQ(0, b.setSize(3));
    for (int i = 0; i < 3; ++i) b.getData()[i] = i + 1.5;
    // The buffer grows while it holds nonzero values, so initialize() has to clear the three old
    // cells as well as the two new ones.
    ASSERT_EQ(0, b.setSize(5));
    b.initialize();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0, b.getData()[i]) << i;
    // Sizes below 0 or above the limit are refused, and the buffer keeps its 5 cells.
    EXPECT_NE(0, b.setSize(-1));
    EXPECT_NE(0, b.setSize(TVK_MAX_BUFFER_CELLS + 1));
    EXPECT_EQ(5, b.getSize());
}

TEST(TVKFloatBuffer, SavesAndRestoresAlone) {
    TVKFloatBuffer b(IString("B"));
    b.setSize(2);
    b.getData()[0] = 0.1;
    b.getData()[1] = -7.0;
    std::stringstream s;
    ASSERT_EQ(1, b.save(s));
    // The restoring buffer has another name and no size yet; the size comes from the record.
    TVKFloatBuffer r(IString("R"));
    ASSERT_EQ(1, r.restore(s));
    ASSERT_EQ(2, r.getSize());
    EXPECT_TRUE(sameBits(0.1, r.getData()[0]));
    EXPECT_EQ(-7.0, r.getData()[1]);
}

TEST(TVKDiscreteParameter, SetValueKeepsTheRange) {
    TVKDiscreteParameter p(IString("P"), 3, 0, 10, 1, 1, 1);
    EXPECT_EQ(0, p.setValue(10));
    // Both ends of the range are checked from outside, and the refused values leave the 10 in
    // place.
    EXPECT_NE(0, p.setValue(11));
    EXPECT_NE(0, p.setValue(-1));
    EXPECT_EQ(10, p.getValue());
}

TEST(TVKErrors, GoToTheThreadsMessagesWithoutAHandler) {
    MessageLog log;
    TVKObject o(IString("Lonely"), 4242);
    // The stream ends after the record word, which makes restore() fail. With no handler set, the
    // error goes to the thread's messages, where its text names the object.
    std::istringstream in("TVKObject");
    EXPECT_EQ(0, o.restore(in));
    std::vector<MessageLog::Entry> entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(TVK_ERR_STREAM_END, entries[0].number);
    EXPECT_EQ("(E)", entries[0].tag);
    EXPECT_NE(std::string::npos, entries[0].text.find("Lonely")) << entries[0].text;
}

// Null except while a test collects names, so that LoggedObjects of other tests are destroyed
// without writing to a vector that is gone.
std::vector<std::string>* deletionLog = nullptr;

class LoggedObject : public TVKObject {
public:
    explicit LoggedObject(const char* name) : TVKObject(IString(name), 4242) {}
    ~LoggedObject() override {
        if (deletionLog != nullptr) deletionLog->push_back(getName().c_str());
    }
};

TEST(TVKAgentTable, FindsByNameAndTypeAndRefusesAnEleventhObject) {
    TestAgent agent;
    for (int i = 0; i < TVK_MAX_AGENT_OBJECTS; ++i) {
        std::string name = "o" + std::to_string(i);
        ASSERT_EQ(0, agent.append(new LoggedObject(name.c_str())));
    }
    // This object lives on the stack, so a refused append must not take ownership; the caller
    // keeps the object.
    LoggedObject eleventh("o10");
    EXPECT_NE(0, agent.append(&eleventh));
    EXPECT_EQ(std::vector<long>{TVK_ERR_AGENT_FULL}, takeErrorNumbers());
    EXPECT_EQ(TVK_MAX_AGENT_OBJECTS, agent.getTVKObjectCount());

    // Type 0 matches any type. Any other type has to agree with the object's own, so o3 of type
    // 4242 is not found under 1010.
    EXPECT_EQ(agent.getTVKObjectAt(3), agent.getTVKObject(IString("o3"), 0));
    EXPECT_EQ(agent.getTVKObjectAt(3), agent.getTVKObject(IString("o3"), 4242));
    EXPECT_EQ(nullptr, agent.getTVKObject(IString("o3"), 1010));
    EXPECT_EQ(nullptr, agent.getTVKObject(IString("absent"), 0));
    EXPECT_EQ(nullptr, agent.getTVKObject(IString("o10"), 0));
    EXPECT_EQ(0, agent.beginEpoch());
    EXPECT_EQ(0, agent.process());
    EXPECT_EQ(0, agent.endEpoch());
    EXPECT_EQ(0, agent.reset());
}

TEST(TVKAgentTable, DeletesContainedObjectsLastFirst) {
    std::vector<std::string> log;
    deletionLog = &log;
    {
        // The inner block ends the agent's life while the log is still set; the pointer is cleared
        // before the local vector goes away.
        TestAgent agent;
        agent.append(new LoggedObject("first"));
        agent.append(new LoggedObject("second"));
        agent.append(new LoggedObject("third"));
    }
    deletionLog = nullptr;
    EXPECT_EQ((std::vector<std::string>{"third", "second", "first"}), log);
}

TEST(TVKAgentStream, RestoresItsNetworksByTypeAndName) {
    TestAgent saved("ClassificationAgent");
    auto* net = new BackPropNetwork(IString("ClassificationNetwork"));
    // Layer sizes of 0 are left out, so these numbers give 2-1-1. That makes 2 x 1 = 2 weights
    // into the middle layer and 1 x 1 = 1 into the last, matching w1 and w2.
    ASSERT_EQ(0, net->setNetArchitecture(2, 1, 0, 0, 1, 0));
    const double w1[] = {0.25, -4.0}, w2[] = {1.0 / 3.0};
    net->setWeights(1, w1, 2);
    net->setWeights(2, w2, 1);
    saved.append(net);
    saved.append(new BackPropNetwork(IString("Second")));   // no architecture yet
    std::stringstream s;
    ASSERT_EQ(1, saved.save(s));

    // The new agent starts empty; restore() creates both networks from the type and name in the
    // stream.
    TestAgent restored("ClassificationAgent");
    ASSERT_EQ(1, restored.restore(s)) << s.str();
    ASSERT_EQ(2, restored.getTVKObjectCount());
    auto* r = dynamic_cast<BackPropNetwork*>(restored.getTVKObject(IString("ClassificationNetwork"), 0));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(TVK_TYPE_BACKPROP, r->getType());
    EXPECT_EQ(IString("2-1-1"), r->getArchitectureText());
    EXPECT_EQ(-4.0, r->getWeights(1)[1]);
    EXPECT_TRUE(sameBits(1.0 / 3.0, r->getWeights(2)[0]));
    EXPECT_EQ(0, dynamic_cast<BackPropNetwork*>(restored.getTVKObjectAt(1))->getLayerCount());
    EXPECT_TRUE(takeErrorNumbers().empty());
}

TEST(TVKFactory, KnowsOnlyTheLibrarysTypes) {
    MessageLog log;
    TVKObject* net = NewTVKObject(TVK_TYPE_BACKPROP, IString("N"));
    ASSERT_NE(nullptr, dynamic_cast<BackPropNetwork*>(net));
    EXPECT_STREQ("N", net->getName().c_str());
    delete net;
    for (long type : {0L, 1005L, 1120L, 1121L, 1122L, 1123L, -1L}) {
        EXPECT_EQ(nullptr, NewTVKObject(type, IString("N"))) << type;
    }
    // Seven refused types leave seven errors; the parentheses build a vector of seven equal
    // elements.
    EXPECT_EQ(std::vector<long>(7, TVK_ERR_UNKNOWN_TYPE), log.takeNumbers());
}

TEST(TVKConnection, RestoreReadsOneRecordAndStopsAfterIt) {
    MessageLog log;
    std::istringstream good("Import Net 3\n0.5 -1 2e3\n1123 Link");
    EXPECT_EQ(1, TVKConnection__restore(good));
    // The next number in the stream is 1123, so restore() consumed the three values up to 2e3 and
    // nothing beyond.
    long type = 0;
    good >> type;
    EXPECT_EQ(1123, type);
    // The bad records have too few values, a negative count, a huge count, a value that is no
    // number, and no words at all. Each returns 0 and adds one error, five in total.
    for (const char* bad : {"Import Net 3 0.5 1", "Import Net -1", "Import Net 2000000000",
                            "Import Net 1 x", ""}) {
        std::istringstream in(bad);
        EXPECT_EQ(0, TVKConnection__restore(in)) << bad;
    }
    EXPECT_EQ(5u, log.takeNumbers().size());
}

}  // namespace tvk_object_test
