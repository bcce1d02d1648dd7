// Threads with different default converters and locales convert and format at
// the same time and must get what one thread alone gets.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_unls.h"
#include "tests/kernel/foundation/zel_string_test_util.h"

namespace zel_string_threads_test {

// The defaults one thread sets for itself before it works. The index of an entry in kSetups is
// also the thread's row in the expected and actual results.
struct ThreadSetup {
    int ccsid;
    const char* language;
    const char* country;
};

// The first test starts one thread for each entry, and its code page check reads entries 0 and 2,
// which must stay a UTF-8 and an EBCDIC one.
const ThreadSetup kSetups[] = {
    {1208, "de", "DE"}, {819, "fr", "FR"}, {37, "en", "US"}, {1047, "it", "IT"},
    {1252, "es", "ES"}, {850, "nl", "NL"}, {273, "de", "AT"}, {437, "en", "GB"},
};

// Writes each unit as a decimal number and a comma, up to the terminating zero, so u must not be
// null. Numbers keep the byte order visible: an A gives 65 in native order and 16640 (0x4100) when
// swapped.
std::string hexUnits(const UChar* u) {
    std::string out;
    for (; *u; ++u) out += std::to_string(static_cast<unsigned>(*u)) + ",";
    return out;
}

// One round of work on the calling thread's defaults; every result as text.
std::vector<std::string> work(int round) {
    // Both defaults belong to the calling thread, so work() has to run on the thread that set
    // them.
    UConverter& cnv = ZELString::getDefaultConverter();
    ZELLocale& locale = ZELString::getDefaultLocale();
    std::vector<std::string> r;
    auto add = [&](const ZELString& s) { r.push_back(bytes(s)); };

    ZELString text(ZELUTF16ptr(u"  Gr\u00f6\u00dfe \u00e9t\u00e9 12,5 stra\u00dfe  "), cnv);
    add(text);
    // The units are turned into text before the next call, because both byte orders share one
    // cache that is swapped in place.
    r.push_back(hexUnits(text.asUTF16BE(cnv)));
    r.push_back(hexUnits(text.asUTF16(cnv)));
    r.push_back(text.asUTF8(cnv));
    r.push_back(std::to_string(text.ulength()));

    ZELString copy(text);
    copy.stripBlanks();
    add(copy);
    // The needle goes through the same converter as the text, since é is two bytes in UTF-8 but
    // one in the other code pages used here.
    r.push_back(std::to_string(copy.find(ZELString(ZELUTF8ptr("\xC3\xA9"), cnv))));
    add(copy.substr(2, 4));
    copy.toUpper(locale);
    add(copy);
    copy.leftJustify(7, '*');
    add(copy);

    for (ZELString::WordIterator it(text); it.position < it.size;) add(it.next());
    r.push_back(std::to_string(text.numWords()));
    add(text.word(3));

    int ok = 0;
    // The round goes into the numbers, so a result left over from another round shows up as a
    // difference.
    double v = 1234.5 + round;
    add(ZELString::fromRealC(v / 7.0, ok, 15, 100));
    add(ZELString::fromRealNLS(v / 7.0, ok, locale, 15, 100));
    add(ZELString::fromRealCDecimal(v, 3));
    add(ZELString::fromRealNLSDecimal(-v, locale, 1));
    add(ZELString::fromInt(-round * 1000003L));
    r.push_back(std::to_string(zelStringToRealC(" -1.25e2 ", ok)) + std::to_string(ok));
    r.push_back(std::to_string(ZELString("42").asInteger(ok)) + std::to_string(ok));

    ZELString many;   // the shared empty representation, from every thread
    // Each pass creates, copies, assigns and destroys empty strings, which makes the threads work
    // on the one shared representation at the same time.
    for (int i = 0; i < 50; ++i) {
        ZELString e, f(e), g("", 0);
        many = f;
        many = g;
    }
    add(many);
    return r;
}

std::vector<std::string> aloneOnAThread(const ThreadSetup& setup, int round) {
    std::vector<std::string> result;
    // Capturing result by reference works because onFreshThread joins the thread before it
    // returns.
    onFreshThread([&] {
        EXPECT_EQ(0, ZELString::setDefaultConverter(setup.ccsid)) << setup.ccsid;
        EXPECT_EQ(0, ZELString::setDefaultLocale(setup.language, setup.country));
        result = work(round);
    });
    return result;
}

TEST(StringThreads, EightThreadsWithTheirOwnCodePagesMatchOneThreadAlone) {
    constexpr int kRounds = 60;
    constexpr size_t kThreads = sizeof kSetups / sizeof kSetups[0];
    std::vector<std::vector<std::vector<std::string>>> expected(kThreads);
    // All expected results are made before the parallel part begins, one short-lived thread after
    // another: 8 setups by 60 rounds make 480 of them.
    for (size_t t = 0; t < kThreads; ++t) {
        for (int round = 0; round < kRounds; ++round) {
            expected[t].push_back(aloneOnAThread(kSetups[t], round));
        }
    }
    // The code pages really differ: the texts of UTF-8 and EBCDIC threads do.
    ASSERT_NE(expected[0][0][0], expected[2][0][0]);

    std::vector<std::vector<std::vector<std::string>>> actual(kThreads);
    // Holds the threads until all have set their defaults, so that the rounds overlap. The count
    // must equal the number of threads started, or the wait never ends.
    std::latch start(static_cast<std::ptrdiff_t>(kThreads));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it. Each thread appends only to its own
        // actual[t], so no lock is needed, and the main thread reads the results after the joins.
        threads.emplace_back([&, t] {
            ZELString::setDefaultConverter(kSetups[t].ccsid);
            ZELString::setDefaultLocale(kSetups[t].language, kSetups[t].country);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) actual[t].push_back(work(round));
        });
    }
    for (auto& th : threads) th.join();

    for (size_t t = 0; t < kThreads; ++t) {
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(expected[t][round], actual[t][round])
                << "code page " << kSetups[t].ccsid << " round " << round;
        }
    }
}

TEST(StringThreads, NewThreadsRegisterWhileOthersLookUp) {
    // Lookups of existing entries run while other threads insert theirs.
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // One counter for each outer thread. Its children write to it one at a time and are joined
    // before the parent does, so plain ints are enough.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 20; ++i) {
                // A child is a new thread each time, so its first request for the defaults finds
                // none of its own yet: 8 threads by 20 rounds give 160 such first requests.
                std::thread child([&, t] {
                    UConverter& c = ZELString::getDefaultConverter();
                    ZELLocale& l = ZELString::getDefaultLocale();
                    if (&c != &ZELString::getDefaultConverter() || l.decimalSeparator == 0) ++failures[t];
                });
                child.join();
                if (ZELString("x").ulength() != 1) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << t;
}

}  // namespace zel_string_threads_test
