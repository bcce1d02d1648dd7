/*
 * Google Test cases that drive ZELMsg through init, exception, trace, setMessage and exit, then
 * compare the lines written and the values of the static getters with exact expectations. Many
 * tests build a Messaging object, which makes a temporary directory, starts messaging for the
 * calling thread and ends it in its destructor; readLines fetches the files while messaging is
 * still on. The state under test belongs to a thread, so tests that need a thread without
 * messaging, or several threads at once, start their own and check the results after the join.
 * Tests on the main thread follow one another there, so each must end its messaging, and errno is
 * shared state too because a set value changes the trace.
 */
#include "kernel/foundation/zel_msg.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/ures.h>

#include "kernel/foundation/zel_mutex.h"

namespace zel_msg_test {

// A fresh directory per test for message, trace and status files.
class TempDir {
public:
    // mkdtemp fills in the six X characters in place, so it needs a writable copy of the pattern.
    // With TMPDIR unset or empty the pattern is "/tmp/zelmsgXXXXXX".
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelmsgXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        // The string's iterators stop before its terminator, and mkdtemp needs one.
        buffer.push_back('\0');
        path = mkdtemp(buffer.data());
    }
    // Takes along whatever the test left inside, including links and pipes. The single quotes keep
    // a base path with spaces as one shell word.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Joins names without creating anything, so a test can also ask for a path whose parent
    // directories don't exist.
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Lines come back without their newline. A file that can't be opened gives an empty vector, just
// as an empty file does, so an empty result doesn't prove that the file exists.
std::vector<std::string> readLines(const std::string& fileName) {
    std::ifstream in(fileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Messaging of the calling thread into two files, in the en_US locale,
// ended when the object goes.
class Messaging {
public:
    // Depends on the order of the members below: dir is declared first, so the directory exists
    // when the two file names are made from it, and both names exist when init gets their pointers
    // in the body.
    explicit Messaging(long traceLevel, bool withTraceFile = true, const char* bundle = nullptr)
        : locale(new icu::Locale("en_US")),
          messages(dir.file("messages.log")),
          trace(dir.file("trace.log")) {
        // A failure is kept in status rather than checked here, as a constructor can't use ASSERT.
        // Without a trace file, init gets a null name whatever the level is.
        status = ZELMsg::init(bundle, messages.c_str(), nullptr, traceLevel,
                              withTraceFile ? trace.c_str() : nullptr, nullptr, &locale);
        errno = 0;   // a set errno would add an "OS" line to the next entry
    }
    // The destructor body runs before the members go, so messaging ends while the locale and the
    // directory are still there.
    ~Messaging() { ZELMsg::exit(); }
    // Called while messaging is on, so the tests rely on an entry having reached the file by the
    // time the reporting call returns.
    std::vector<std::string> messageLines() const { return readLines(messages); }
    std::vector<std::string> traceLines() const { return readLines(trace); }

    // Must stay the first member: the file names are built from it, and as members are destroyed
    // in reverse order the directory is removed last.
    TempDir dir;
    // Passed to init by address; as a member it outlives the exit() call in the destructor.
    ZELLocale locale;
    std::string messages;
    std::string trace;
    short status;
};

// "Dec 17, 2026, 9:29:13 AM" (ICU puts U+202F before AM/PM) followed by the
// thread id and the header.
std::string firstLinePattern(const std::string& header) {
    // std::regex works on single bytes here, so the three bytes of U+202F stand as an alternative
    // to \s and not inside a character class. The header goes in unescaped and must hold no regex
    // operators. The thread id is that of the caller, so build the pattern on the thread that made
    // the report.
    return "[A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\s|\xE2\x80\xAF)(AM|PM)"
           " TID: " + std::to_string(ZELMutex::getCurrentThreadID()) + " " + header;
}

// One report gives two lines in each file. The first lines are the same, while the second differ:
// the message file has "2097 (E): text" and the trace file "E2097 (E) Kernel: text". The trace
// level is 0, which doesn't hold back this trace entry.
TEST(Messages, MessageAndTraceEntriesHaveTheirExactLines) {
    Messaging on(0);
    ASSERT_EQ(0, on.status);
    ZELString header("job 7:");
    ZELMsg::setMessageHeader(header);

    EXPECT_EQ(-2, ZELMsg::exception(-2, ZEL_KERNEL, 2097, "x.log"));

    std::vector<std::string> msg = on.messageLines();
    ASSERT_EQ(2u, msg.size());
    EXPECT_TRUE(std::regex_match(msg[0], std::regex(firstLinePattern("job 7:")))) << msg[0];
    EXPECT_EQ("2097 (E): The message file x.log cannot be opened; messages go to standard error.",
              msg[1]);

    std::vector<std::string> trc = on.traceLines();
    ASSERT_EQ(2u, trc.size());
    // Equal to the second, so both entries must carry the same time and not each take their own.
    EXPECT_EQ(msg[0], trc[0]);
    EXPECT_EQ("E2097 (E) Kernel: The message file x.log cannot be opened; "
              "messages go to standard error.", trc[1]);
}

// Severity 0 gives I, 1 gives W and -3 gives S; the other values tried, -1, -2 and 5, give E.
// Components 0 to 10 have names, and the values just outside, -1 and 11, fall back to "Unknown
// Component".
TEST(Messages, TagsAndComponentNamesFollowTheirTables) {
    struct Case { short severity; int component; const char* line; } cases[] = {
        {0, 0, "E7001 (I) Data Access API: An exception occurred."},
        {1, 1, "E7001 (W) Processing Library: An exception occurred."},
        {-2, 2, "E7001 (E) Kernel: An exception occurred."},
        {-3, 3, "E7001 (S) Statistics: An exception occurred."},
        {5, 4, "E7001 (E) Environment Layer API: An exception occurred."},
        {-1, 5, "E7001 (E) Client/Server API: An exception occurred."},
        {0, 6, "E7001 (I) Tavrel Class Library: An exception occurred."},
        {0, 7, "E7001 (I) NBX Call Level Interface: An exception occurred."},
        {0, 8, "E7001 (I) Result API: An exception occurred."},
        {0, 9, "E7001 (I) Graphical User Interface: An exception occurred."},
        {0, 10, "E7001 (I) SQL Function: An exception occurred."},
        {0, 11, "E7001 (I) Unknown Component: An exception occurred."},
        {0, -1, "E7001 (I) Unknown Component: An exception occurred."},
    };
    for (const Case& c : cases) {
        // A new object and directory for each case, so the trace file holds just this case's two
        // lines.
        Messaging on(0);
        // The cast lets the table pass values such as 11 and -1 that are meant to have no name.
        ZELMsg::exception(c.severity, static_cast<ZEL_Component>(c.component), 7001);
        std::vector<std::string> trc = on.traceLines();
        ASSERT_EQ(2u, trc.size());
        EXPECT_EQ(c.line, trc[1]);
    }
}

// A negative severity replaces what is kept, even a worse one: -3 followed by -2 leaves -2. A
// severity of 0 or 1 replaces the kept report if that isn't negative and isn't higher, so 1 after
// 1 takes over but 0 after 1 doesn't. Number and arguments move together with the severity.
TEST(Messages, WorstSeverityNumberAndArgumentsFollowTheWorstReport) {
    struct Report { short severity; long number; const char* arg; };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        short worst;
        long number;
        const char* arg1;
    } cases[] = {
        {"info only", {{0, 7001, "a"}}, 0, 7001, "a"},
        {"info after info", {{0, 7001, "a"}, {0, 7002, "b"}}, 0, 7002, "b"},
        {"warning after info", {{0, 7001, "a"}, {1, 7002, "b"}}, 1, 7002, "b"},
        {"info after warning", {{1, 7001, "a"}, {0, 7002, "b"}}, 1, 7001, "a"},
        {"warning after warning", {{1, 7001, "a"}, {1, 7002, "b"}}, 1, 7002, "b"},
        {"warning after error", {{-2, 7001, "a"}, {1, 7002, "b"}}, -2, 7001, "a"},
        {"info after error", {{-2, 7001, "a"}, {0, 7002, "b"}}, -2, 7001, "a"},
        {"error after severe", {{-3, 7001, "a"}, {-2, 7002, "b"}}, -2, 7002, "b"},
        {"severe after error", {{-2, 7001, "a"}, {-3, 7002, "b"}}, -3, 7002, "b"},
    };
    for (const Case& c : cases) {
        Messaging on(0);
        for (const Report& r : c.reports) {
            // The return value is the severity of this report, not the worst so far, so callers
            // can pass it straight on.
            EXPECT_EQ(r.severity, ZELMsg::exception(r.severity, ZEL_RESULT_API, r.number, r.arg));
        }
        EXPECT_EQ(c.worst, ZELMsg::worstExceptionCode()) << c.name;
        EXPECT_EQ(c.number, ZELMsg::getLastMessageNumber()) << c.name;
        EXPECT_STREQ(c.arg1, ZELMsg::getLastMessageArg1().c_str()) << c.name;
        // An argument that wasn't given reads back as an empty string, not as null.
        EXPECT_STREQ("", ZELMsg::getLastMessageArg2().c_str()) << c.name;
        EXPECT_EQ(ZEL_RESULT_API, ZELMsg::getLastComponent()) << c.name;
        // The object's own getters must agree with the static ones, which look up the calling
        // thread's object.
        EXPECT_EQ(c.worst, ZELMsg::getInstance().getWorstSeverity()) << c.name;
        EXPECT_EQ(c.number, ZELMsg::getInstance().getMessageNumber()) << c.name;
    }
}

// The warning after the error leaves number and argument at the error's 2098 and "t.log", but
// component and text are those of the latest report, 2187. ignorePreviousError then sets the
// severity back to 0 and leaves these four values as they are.
TEST(Messages, IgnorePreviousErrorKeepsTheMessage) {
    Messaging on(0);
    ZELMsg::exception(-2, ZEL_KERNEL, 2098, "t.log");
    ZELMsg::exception(1, ZEL_STATISTICS, 2187);
    ZELMsg::ignorePreviousError();
    EXPECT_EQ(0, ZELMsg::worstExceptionCode());
    EXPECT_EQ(2098, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("t.log", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_EQ(ZEL_STATISTICS, ZELMsg::getLastComponent());
    EXPECT_STREQ("No status file name was given; no status file is written.",
                 ZELMsg::getLastMessage().c_str());
}

// Arguments fill {0}, {1} and so on up to the first null one; later placeholders stay in the text
// as they are. With "s.txt", null and "x", {0} is replaced while {1} and {2} remain, though the
// third argument was given.
TEST(Messages, TextsAreFormattedFromTheBundleWithTheLeadingArguments) {
    struct Case { long number; std::vector<const char*> args; const char* text; } cases[] = {
        {2186, {"s.txt", "13", "Permission denied"},
         "The status file s.txt cannot be opened: error 13, Permission denied."},
        // Formatting stops at the first null argument.
        {2186, {nullptr, "13", "x"}, "The status file {0} cannot be opened: error {1}, {2}."},
        {2186, {"s.txt", nullptr, "x"}, "The status file s.txt cannot be opened: error {1}, {2}."},
        // Arguments are text, whatever they hold.
        {2097, {"{1} it's 50%"}, "The message file {1} it's 50% cannot be opened; "
                                 "messages go to standard error."},
        // UTF-8 passes through the converter both ways.
        {2097, {"Gr\xC3\xBC\xC3\x9F" "e.log"}, "The message file Gr\xC3\xBC\xC3\x9F" "e.log cannot "
                                               "be opened; messages go to standard error."},
        // Numbers missing from the bundle get the default text.
        {7777, {"a"}, "An exception occurred."},
    };
    for (const Case& c : cases) {
        Messaging on(0);
        // The slots start as null, so those a case doesn't fill end its argument list. A case can
        // have at most six arguments.
        const char* a[6] = {};
        for (std::size_t i = 0; i < c.args.size(); ++i) a[i] = c.args[i];
        ZELMsg::exception(-2, ZEL_KERNEL, c.number, a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_STREQ(c.text, ZELMsg::getLastMessage().c_str()) << c.number;
        // at() throws if the second line is missing, which fails the test instead of reading past
        // the end.
        EXPECT_EQ(std::to_string(c.number) + " (E): " + c.text,
                  on.messageLines().at(1));
    }
}

// Every text of the bundle, reported without arguments, reads as ICU's
// message formatting makes it (texts without braces skip the formatter).
TEST(Messages, EveryBundleTextReadsAsTheFormatterMakesIt) {
    Dl_info info;
    // dladdr returns 0 on failure. It names the binary that holds ZELMsg::init, and the bundle is
    // looked for beside that binary rather than in the working directory.
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&ZELMsg::init), &info));
    std::string dir = info.dli_fname;
    // A library at /opt/lib/libx.so, for example, gives /opt/lib/zelmsg/.
    dir = dir.substr(0, dir.rfind('/')) + "/zelmsg/";
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(dir.c_str(), "en_US", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    int checked = 0;
    int withArguments = 0;
    while (ures_hasNext(bundle)) {
        const char* key = nullptr;
        int32_t length = 0;
        // ICU calls do nothing when the status already holds a failure, so without this reset one
        // odd entry would make all later ones fail as well.
        status = U_ZERO_ERROR;
        const UChar* text = ures_getNextString(bundle, &length, &key, &status);
        // Entries that aren't plain strings, such as tables, give a failure here and are passed
        // over.
        if (U_FAILURE(status) || key == nullptr) continue;
        char* end = nullptr;
        long number = std::strtol(key, &end, 10);
        // Message texts have numeric keys; a key with anything left after the digits isn't one and
        // is skipped.
        if (*end != '\0') continue;
        icu::UnicodeString pattern(text, length);
        if (pattern.indexOf(UChar(u'{')) >= 0) ++withArguments;
        // Even without arguments the formatter changes a text, since it resolves apostrophe
        // quoting while {0} stays as it is. That makes its output, not the raw pattern, the
        // expected value. The constructor and format() share one status, checked once below.
        icu::MessageFormat format(pattern, icu::Locale("en_US"), status);
        icu::UnicodeString formatted;
        icu::FieldPosition position;
        format.format(nullptr, 0, formatted, position, status);
        ASSERT_TRUE(U_SUCCESS(status)) << number;
        std::string expected;
        formatted.toUTF8String(expected);
        Messaging on(0);
        ZELMsg::exception(-2, ZEL_KERNEL, number);
        EXPECT_EQ(expected, ZELMsg::getLastMessage().c_str()) << number;
        ++checked;
    }
    ures_close(bundle);
    // Without these two lower bounds the test would pass even if the loop skipped every entry, or
    // met no text with placeholders.
    EXPECT_GT(checked, 100);
    EXPECT_GT(withArguments, 10);
}

// The 5000-character argument must come back whole, with the rest of the text behind it, so a cut
// at a fixed size would show.
TEST(Messages, LongTextsGrowTheFormatBuffer) {
    Messaging on(0);
    std::string name(5000, 'n');
    ZELMsg::exception(-2, ZEL_KERNEL, 2097, name.c_str());
    EXPECT_EQ("The message file " + name + " cannot be opened; messages go to standard error.",
              ZELMsg::getLastMessage().c_str());
}

// setMessage changes the text and the component, while number and severity stay with the earlier
// report. Number 2098 is in the bundle, so its text is used; 7777 isn't, so the text passed in
// becomes the pattern and is itself formatted, turning "Default {0}" into "Default here".
TEST(Messages, SetMessageStoresTextAndComponentOnly) {
    Messaging on(0);
    ZELMsg::exception(1, ZEL_KERNEL, 2187);
    ZELMsg::setMessage("", ZEL_SQL_FUNCTION, 2098, "t.log");
    EXPECT_STREQ("The trace file t.log cannot be opened; the trace goes to standard error.",
                 ZELMsg::getLastMessage().c_str());
    EXPECT_EQ(ZEL_SQL_FUNCTION, ZELMsg::getLastComponent());
    EXPECT_EQ(2187, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
    EXPECT_EQ(2u, on.messageLines().size());   // nothing written
    ZELMsg::setMessage("Default {0}", ZEL_SQL_FUNCTION, 7777, "here");
    EXPECT_STREQ("Default here", ZELMsg::getLastMessage().c_str());
}

// An entry is written if its level isn't above the process level, except that process level 0
// writes none, not even entries of level 0. So 2 lets 2 and 0 through but holds back 3.
TEST(Trace, EntriesAreWrittenUpToTheProcessLevel) {
    struct Case { long processLevel; long entryLevel; bool written; } cases[] = {
        {0, 0, false}, {2, 3, false}, {2, 2, true}, {2, 0, true}, {6, 5, true},
    };
    for (const Case& c : cases) {
        Messaging on(c.processLevel);
        EXPECT_EQ(c.processLevel, ZELMsg::cvTraceLevel.load());
        ZELMsg::trace(ZEL_STATISTICS, c.entryLevel, 2100, "4000");
        std::vector<std::string> trc = on.traceLines();
        if (!c.written) {
            EXPECT_TRUE(trc.empty()) << c.processLevel << " " << c.entryLevel;
            continue;
        }
        ASSERT_EQ(2u, trc.size());
        EXPECT_TRUE(std::regex_match(trc[0], std::regex(firstLinePattern("")))) << trc[0];
        EXPECT_EQ("2100 (T) Statistics: The line buffer was enlarged to 4000 bytes.", trc[1]);
        // Trace entries go to the trace file alone; the message file stays empty.
        EXPECT_TRUE(on.messageLines().empty());
    }
}

// Three entries of two lines each make the six lines: the exception, the ZELDTrace call and the
// plain trace. An OS line for the set errno would make it more, so the count also shows that trace
// entries don't add one.
TEST(Trace, TouchesNeitherTheLastMessageNorErrno) {
    Messaging on(1);
    ZELMsg::exception(1, ZEL_KERNEL, 2187);
    // Set after the exception, which would otherwise report it in an OS line and clear it.
    errno = EACCES;
    // Comes out as message 2099, with the two strings joined as "open: first call".
    ZELDTrace::trace(ZEL_SQL_FUNCTION, "open", "first call");
    ZELMsg::trace(ZEL_KERNEL, 7777);
    EXPECT_EQ(EACCES, errno);
    errno = 0;
    EXPECT_EQ(2187, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
    std::vector<std::string> trc = on.traceLines();
    ASSERT_EQ(6u, trc.size());
    EXPECT_EQ("2099 (T) SQL Function: open: first call", trc[3]);
    // A number missing from the bundle gets a different default text in a trace entry than in an
    // exception.
    EXPECT_EQ("7777 (T) Kernel: Trace information.", trc[5]);
}

// Level 0 stops trace() but not the copy of a report that exception() puts into the trace file.
// The two lines found both belong to the exception.
TEST(Trace, LevelZeroWithATraceFileStillGetsTheMessageEntries) {
    Messaging on(0);
    ZELMsg::trace(ZEL_KERNEL, 0, 2100, "1");
    ZELMsg::exception(0, ZEL_KERNEL, 7777);
    std::vector<std::string> trc = on.traceLines();
    ASSERT_EQ(2u, trc.size());
    EXPECT_EQ("E7777 (I) Kernel: An exception occurred.", trc[1]);
}

// The OS line comes first, ahead of the line with time and thread, so the trace entry has three
// lines. The message file never gets it and keeps two.
TEST(Messages, ASetErrnoGivesAnOsLineInTheTraceAndIsCleared) {
    {
        Messaging on(0);
        // Has to follow the construction, as the Messaging constructor sets errno to 0.
        errno = ENOENT;
        ZELMsg::exception(-2, ZEL_KERNEL, 7777);
        EXPECT_EQ(0, errno);
        std::vector<std::string> trc = on.traceLines();
        ASSERT_EQ(3u, trc.size());
        EXPECT_EQ("OS 2 No such file or directory", trc[0]);
        EXPECT_EQ("E7777 (E) Kernel: An exception occurred.", trc[2]);
        EXPECT_EQ(2u, on.messageLines().size());
    }
    {
        Messaging on(0, false);   // no trace stream: only the reset
        errno = ENOENT;
        ZELMsg::exception(-2, ZEL_KERNEL, 7777);
        EXPECT_EQ(0, errno);
        EXPECT_EQ(2u, on.messageLines().size());
    }
}

// Each init fails at a different point: the message file gives 2097, the trace file 2098 and the
// bundle 2499. The calls follow each other without exit, so the getters must show the latest
// failure each time. After a failed init, reports still work and go to standard error.
TEST(Init, FailuresReportAndReturnMinusTwo) {
    TempDir dir;
    // The parent directories don't exist, so the file can't be created either.
    std::string missing = dir.file("no/such/dir/x.log");

    // The capture redirects standard error of the whole process and must start before init
    // reports. Captures can't be nested, so each is fetched before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(-2, ZELMsg::init(nullptr, missing.c_str(), nullptr, 0, nullptr, nullptr, nullptr));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2097, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(missing, ZELMsg::getLastMessageArg1().c_str());
    // Message and trace entry both on standard error; the bundle is not open yet.
    EXPECT_NE(std::string::npos, err.find("\n2097 (E): An exception occurred.\n")) << err;
    EXPECT_NE(std::string::npos, err.find("\nE2097 (E) Data Access API: An exception occurred.\n"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(-2, ZELMsg::init(nullptr, nullptr, nullptr, 0, missing.c_str(), nullptr, nullptr));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2098, ZELMsg::getLastMessageNumber());
    EXPECT_NE(std::string::npos, err.find("\nE2098 (E) Data Access API: An exception occurred.\n"));

    testing::internal::CaptureStderr();
    ZELLocale german(new icu::Locale("de_DE"));
    // The arguments of this report are the bundle and the locale that didn't open, in that order.
    EXPECT_EQ(-2, ZELMsg::init("nosuchbundle", nullptr, nullptr, 0, nullptr, nullptr, &german));
    EXPECT_STREQ("nosuchbundle", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("de_DE", ZELMsg::getLastMessageArg2().c_str());
    ZELMsg::exception(-2, ZEL_KERNEL, 2097, "m.log");   // default texts from now on
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("\n2499 (E): An exception occurred.\n")) << err;
    EXPECT_NE(std::string::npos, err.find("\n2097 (E): An exception occurred.\n")) << err;
    ZELMsg::exit();
}

// A statement's messaging takes back the bundle that the thread's statement
// before left, but only for the same bundle and locale; reuse in place
// (init again without exit) gives it up the same way.
TEST(Init, ABundleLeftBehindServesOnlyTheSameBundleAndLocale) {
    // The default bundle opens for both locales, while "nosuchbundle" must fail even right after a
    // step that left a good bundle behind. Steps with exitBefore false call init on messaging that
    // is still on; on the first step there is none to end.
    struct Step { const char* bundle; const char* locale; bool exitBefore; short status; } steps[] = {
        {nullptr, "en_US", false, 0},
        {"nosuchbundle", "en_US", true, -2},
        {nullptr, "en_US", true, 0},
        {nullptr, "en_US", true, 0},
        {"nosuchbundle", "en_US", false, -2},
        {nullptr, "de_DE", true, 0},
        {nullptr, "de_DE", false, 0},
    };
    for (const Step& step : steps) {
        if (step.exitBefore) ZELMsg::exit();
        ZELLocale locale(new icu::Locale(step.locale));
        testing::internal::CaptureStderr();
        EXPECT_EQ(step.status, ZELMsg::init(step.bundle, nullptr, nullptr, 0, nullptr, nullptr, &locale))
            << (step.bundle ? step.bundle : "default") << " " << step.locale;
        // Number 2097 has a text in the default bundle, so the last message shows whether this
        // step has a bundle or falls back to the default text.
        ZELMsg::exception(-2, ZEL_KERNEL, 2097, "m.log");
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(step.status == 0 ? "The message file m.log cannot be opened; messages go to standard error."
                                      : "An exception occurred.",
                     ZELMsg::getLastMessage().c_str());
    }
    ZELMsg::exit();
}

// The first half lets init append to an existing message file and create a new trace file; the
// second offers it paths that aren't regular files.
TEST(Init, FilesAreAppendedCreatedPrivateAndOnlyWhenRegular) {
    TempDir dir;
    std::string messages = dir.file("m.log");
    std::string trace = dir.file("t.log");
    {
        // The temporary stream is closed at the end of the statement, so the line is on disk
        // before init opens the file.
        std::ofstream(messages) << "kept\n";
    }
    ASSERT_EQ(0, ZELMsg::init(nullptr, messages.c_str(), nullptr, 1, trace.c_str(), nullptr,
                              nullptr));
    ZELMsg::exception(-2, ZEL_KERNEL, 2097, "x.log");
    ZELMsg::exit();
    std::vector<std::string> lines = readLines(messages);
    // One line from before plus the two of the report.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("kept", lines[0]);   // appended, not truncated
    struct stat info {};
    ASSERT_EQ(0, stat(trace.c_str(), &info));
    // Checked on the trace file because init created it; the message file was there before and has
    // the mode the test gave it. The mask removes the file type bits.
    EXPECT_EQ(0600u, info.st_mode & 0777u);

    // A symbolic link (even to a writable regular file), a directory and a
    // pipe are refused; the link's target is left alone.
    std::string target = dir.file("target.log");
    std::string link = dir.file("link.log");
    std::string pipe = dir.file("pipe.log");
    std::ofstream(target) << "";
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    struct Case {
        std::string path;
        bool asTrace;
        long number;
    };
    // The link is tried in both roles, the directory as message file and the pipe as trace file.
    // The expected number tells the roles apart: 2097 for messages, 2098 for the trace.
    for (const Case& c : std::vector<Case>{{link, false, 2097}, {link, true, 2098},
                                           {dir.path, false, 2097}, {pipe, true, 2098}}) {
        testing::internal::CaptureStderr();
        // Nobody reads from the pipe, so a plain blocking open for writing would hang the test
        // here rather than fail it.
        short status = c.asTrace ? ZELMsg::init(nullptr, nullptr, nullptr, 1, c.path.c_str(),
                                                nullptr, nullptr)
                                 : ZELMsg::init(nullptr, c.path.c_str(), nullptr, 0, nullptr,
                                                nullptr, nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(-2, status) << c.path;
        EXPECT_EQ(c.number, ZELMsg::getLastMessageNumber()) << c.path;
        // Also needed after a failed init, so that the next case doesn't start from this one's
        // state.
        ZELMsg::exit();
    }
    EXPECT_TRUE(readLines(target).empty());
}

// Init creates a file here and looks for a bundle. An errno left over from that work would turn up
// as an OS line in the trace of the first report, which has nothing to do with it.
TEST(Init, LeavesNoErrnoOfItsOwn) {
    TempDir dir;
    std::string messages = dir.file("m.log");
    errno = 0;
    ASSERT_EQ(0, ZELMsg::init(nullptr, messages.c_str(), nullptr, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, errno);
    ZELMsg::exit();
}

// A second init without exit keeps the object's address, so references taken earlier stay valid,
// but severity and number start again from 0. The report made through the old reference must then
// be visible to the static getters. The single exit() in the destructor ends both inits.
TEST(Init, RepeatedInitReusesTheObjectInPlace) {
    Messaging on(0);
    ZELMsg& first = ZELMsg::getInstance();
    ZELMsg::exception(-2, ZEL_KERNEL, 7777);
    ASSERT_EQ(0, ZELMsg::init(nullptr, on.messages.c_str(), nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(&first, &ZELMsg::getInstance());
    EXPECT_EQ(0, first.getWorstSeverity());
    EXPECT_EQ(0, first.getMessageNumber());
    first.iexception(1, ZEL_KERNEL, 2187);
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
}

// Messaging started with the thread's converter follows that converter when
// the thread replaces it later (the replaced one is closed).
TEST(Messages, TextsFollowTheThreadsConverterWhenItIsReplaced) {
    std::vector<std::string> lines;
    std::string last;
    std::string fallbackLast;
    // Runs on a thread of its own so that the changed converter doesn't carry over to other tests.
    // An ASSERT in the lambda leaves the lambda alone, hence the results are copied out and
    // checked after the join.
    std::thread t([&] {
        TempDir dir;
        std::string file = dir.file("messages.log");
        ASSERT_EQ(0, ZELMsg::init(nullptr, file.c_str(), nullptr, 0, nullptr, nullptr, nullptr));
        ASSERT_EQ(0, ZELString::setDefaultConverter(819));   // ISO-8859-1
        // The byte E9 is é in ISO-8859-1. The file must hold it as UTF-8, C3 A9, while
        // getLastMessage gives back the single byte E9 in the thread's own encoding.
        ZELMsg::exception(-2, ZEL_KERNEL, 2097, "caf\xE9.log");
        lines = readLines(file);
        last = ZELMsg::getLastMessage().c_str();
        ZELMsg::exit();
    });
    t.join();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("2097 (E): The message file caf\xC3\xA9.log cannot be opened; "
              "messages go to standard error.", lines[1]);
    EXPECT_EQ("The message file caf\xE9.log cannot be opened; messages go to standard error.",
              last);

    // The stand-in object of a thread without messaging does the same.
    std::string err;
    std::thread u([&] {
        ZELMsg::getInstance();
        ASSERT_EQ(0, ZELString::setDefaultConverter(819));
        testing::internal::CaptureStderr();
        ZELMsg::exception(-2, ZEL_KERNEL, 2097, "caf\xE9.log");
        err = testing::internal::GetCapturedStderr();
        fallbackLast = ZELMsg::getLastMessage().c_str();
    });
    u.join();
    EXPECT_NE(std::string::npos, err.find("2097 (E): The message file caf\xC3\xA9.log")) << err;
    EXPECT_EQ("The message file caf\xE9.log cannot be opened; messages go to standard error.",
              fallbackLast);
}

TEST(Messages, AThreadWithoutAnObjectReportsToStandardError) {
    std::string err;
    short worst = 0;
    long number = 0;
    std::thread t([&] {
        testing::internal::CaptureStderr();
        ZELMsg::exit();   // nothing to end
        EXPECT_EQ(-2, ZELMsg::exception(-2, ZEL_KERNEL, 2098, "t.log"));
        ZELMsg::trace(ZEL_KERNEL, 0, 2100, "1");
        err = testing::internal::GetCapturedStderr();
        worst = ZELMsg::worstExceptionCode();
        number = ZELMsg::getLastMessageNumber();
    });
    t.join();
    EXPECT_EQ(-2, worst);
    EXPECT_EQ(2098, number);
    EXPECT_NE(std::string::npos,
              err.find("\n2098 (E): The trace file t.log cannot be opened; "
                       "the trace goes to standard error.\n")) << err;
    EXPECT_EQ(std::string::npos, err.find("E2098")) << err;
}

// A stand-in taken before the thread starts messaging stays usable after it;
// what it kept before is forgotten.
TEST(Messages, AStandInOutlivesMessagingStartedLater) {
    short worstBefore = 0, worstAfter = 0;
    // Starts at -1 so that the 0 expected at the end must have been read from the object.
    long numberAfter = -1;
    std::thread t([&] {
        ZELMsg& standIn = ZELMsg::getInstance();
        testing::internal::CaptureStderr();
        standIn.iexception(-2, ZEL_KERNEL, 2098, "t.log");
        worstBefore = standIn.getWorstSeverity();
        TempDir dir;
        ASSERT_EQ(0, ZELMsg::init(nullptr, dir.file("m.log").c_str(), nullptr, 0, nullptr,
                                  nullptr, nullptr));
        ZELMsg::exit();
        worstAfter = standIn.getWorstSeverity();
        numberAfter = standIn.getMessageNumber();
        EXPECT_EQ(&standIn, &ZELMsg::getInstance());
        testing::internal::GetCapturedStderr();
    });
    t.join();
    EXPECT_EQ(-2, worstBefore);
    EXPECT_EQ(0, worstAfter);
    EXPECT_EQ(0, numberAfter);
}

// Each thread writes 100 reports, information for even and warnings for odd numbers, and then an
// error: -2 on even threads, -3 on odd ones. At two lines a report the file must have 2 * 101 =
// 202 lines. A report that landed in another thread's file would change the count or a text.
TEST(Messages, EightThreadsReportIntoTheirOwnObjects) {
    constexpr int kThreads = 8;
    constexpr int kReports = 100;
    TempDir dir;
    std::vector<std::thread> threads;
    // Plain ints and not vector<bool>, whose packed bits can't be written from several threads at
    // once without a race. A thread that returns early leaves its 0, which the last loop reports.
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the threads run; the rest is captured by
        // reference and outlives the joins.
        threads.emplace_back([&, t] {
            std::string file = dir.file(("m" + std::to_string(t) + ".log").c_str());
            if (ZELMsg::init(nullptr, file.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != 0) return;
            std::string name = "thread" + std::to_string(t);
            for (int i = 0; i < kReports; ++i) {
                ZELMsg::exception(i % 2 ? 1 : 0, ZEL_KERNEL, 2097, (name + "-" + std::to_string(i)).c_str());
            }
            ZELMsg::exception(-2 - (t % 2), ZEL_KERNEL, 2098, name.c_str());
            bool mine = ZELMsg::worstExceptionCode() == -2 - (t % 2) &&
                        ZELMsg::getLastMessageArg1() == name.c_str();
            ZELMsg::exit();
            std::vector<std::string> lines = readLines(file);
            if (!mine || lines.size() != 2 * (kReports + 1)) return;
            for (int i = 0; i < kReports; ++i) {
                std::string expected = std::string(i % 2 ? "2097 (W)" : "2097 (I)") +
                                       ": The message file " + name + "-" + std::to_string(i) +
                                       " cannot be opened; messages go to standard error.";
                if (lines[2 * i + 1] != expected) return;
            }
            ok[t] = 1;
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(1, ok[t]) << "thread " << t;
}

// A thread keeps its last lookup; ending and starting messaging must never
// leave it on the ended object (nor on the stand-in once an object exists).
TEST(Messages, AnObjectEndedAndStartedAgainIsNeverTheOldOne) {
    // Only the thread writes to it and the test reads it after the join, so it needs no lock.
    std::vector<std::string> failures;
    std::thread t([&] {
        TempDir dir;
        std::string file = dir.file("m.log");
        // Fetched before the first init, as the address to compare with: getInstance must differ
        // from it while messaging is on and equal it again after exit.
        ZELMsg* standIn = &ZELMsg::getInstance();
        for (int round = 0; round < 3; ++round) {
            if (ZELMsg::init(nullptr, file.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != 0) {
                failures.push_back("init");
                return;
            }
            std::string arg = "round" + std::to_string(round);
            ZELMsg* object = &ZELMsg::getInstance();
            if (object == standIn) failures.push_back(arg + ": the stand-in after init");
            // A fresh object: nothing of the previous round's report.
            if (ZELMsg::worstExceptionCode() != 0 || ZELMsg::getLastMessageNumber() != 0) {
                failures.push_back(arg + ": kept the ended object's report");
            }
            ZELMsg::exception(-2, ZEL_KERNEL, 2097, arg.c_str());
            if (ZELMsg::getLastMessageArg1() != arg.c_str()) failures.push_back(arg + ": argument");
            ZELMsg::exit();
            // Anything but the stand-in is the freed object: stop before using it.
            if (&ZELMsg::getInstance() != standIn) {
                failures.push_back(arg + ": not the stand-in after exit");
                return;
            }
            if (ZELMsg::worstExceptionCode() != 0) failures.push_back(arg + ": stand-in severity");
        }
        std::vector<std::string> lines = readLines(file);
        // The file is appended to over the three rounds, two lines each, so the sixth line is the
        // text of the last round.
        if (lines.size() != 6 || lines[5].find("round2") == std::string::npos) {
            failures.push_back("message file has " + std::to_string(lines.size()) + " lines");
        }
    });
    t.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Threads start and end messaging over and over while others report on their
// objects or their stand-ins: every lookup finds the calling thread's own
// object, never one of another thread or one already ended.
TEST(Messages, ThreadsStartingAndEndingMessagingFindOnlyTheirOwnObjects) {
    constexpr int kCycling = 6;
    constexpr int kSteady = 2;
    constexpr int kStandIns = 2;
    constexpr int kRounds = 150;
    TempDir dir;
    // Counts the cycling threads still at work; the other threads keep checking until it reaches
    // 0.
    std::atomic<int> running{kCycling};
    std::vector<int> failures(kCycling + kSteady + kStandIns, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCycling; ++t) {
        threads.emplace_back([&, t] {
            std::string file = dir.file(("c" + std::to_string(t) + ".log").c_str());
            ZELMsg* standIn = &ZELMsg::getInstance();
            for (int i = 0; i < kRounds; ++i) {
                if (ZELMsg::init(nullptr, file.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != 0) {
                    ++failures[t];
                    break;
                }
                std::string arg = "c" + std::to_string(t) + "-" + std::to_string(i);
                // Alternates between error and warning, so a severity left over from the round
                // before doesn't match.
                short severity = i % 2 ? 1 : -2;
                if (&ZELMsg::getInstance() == standIn || ZELMsg::worstExceptionCode() != 0) ++failures[t];
                ZELMsg::exception(severity, ZEL_KERNEL, 2097, arg.c_str());
                if (ZELMsg::worstExceptionCode() != severity ||
                    ZELMsg::getLastMessageArg1() != arg.c_str()) {
                    ++failures[t];
                }
                ZELMsg::exit();
                if (&ZELMsg::getInstance() != standIn) {
                    ++failures[t];   // the freed object: stop before using it
                    break;
                }
                if (ZELMsg::worstExceptionCode() != 0) ++failures[t];
            }
            running.fetch_sub(1);
        });
    }
    for (int t = 0; t < kSteady; ++t) {
        threads.emplace_back([&, t] {
            int slot = kCycling + t;
            std::string file = dir.file(("s" + std::to_string(t) + ".log").c_str());
            if (ZELMsg::init(nullptr, file.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != 0) {
                ++failures[slot];
                return;
            }
            ZELMsg* mine = &ZELMsg::getInstance();
            std::string arg = "s" + std::to_string(t);
            // Gives -2 for the first steady thread and -3 for the second, so finding the other's
            // object would show in the severity as well as in the argument.
            ZELMsg::exception(-2 - t, ZEL_KERNEL, 2098, arg.c_str());
            // The check comes before the test of the counter, so it runs at least once even if the
            // cycling threads are already done.
            do {
                if (&ZELMsg::getInstance() != mine || ZELMsg::worstExceptionCode() != -2 - t ||
                    ZELMsg::getLastMessageArg1() != arg.c_str()) {
                    ++failures[slot];
                }
            } while (running.load() > 0);
            ZELMsg::exit();
        });
    }
    for (int t = 0; t < kStandIns; ++t) {
        threads.emplace_back([&, t] {
            int slot = kCycling + kSteady + t;
            ZELMsg* standIn = &ZELMsg::getInstance();
            ZELMsg::setMessage("kept", ZEL_STATISTICS, 7);
            do {
                if (&ZELMsg::getInstance() != standIn || ZELMsg::getLastComponent() != ZEL_STATISTICS) {
                    ++failures[slot];
                }
            } while (running.load() > 0);
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
}

// Success and warnings (0 and 1) become exit code 0; the negative codes become 2.
TEST(Messages, ExitCodes) {
    struct Case { short status; int code; } cases[] = {{0, 0}, {1, 0}, {-2, 2}, {-3, 2}, {-1, 2}};
    for (const Case& c : cases) EXPECT_EQ(c.code, ZELMsg::rcToExitCode(c.status)) << c.status;
    EXPECT_EQ(nullptr, ZELMsg::getTrace());
}

// ---- out of memory -------------------------------------------------------------

int hostHandlerCalls = 0;
// Just counts and returns. The test reaches it through newHandler and not through a failing
// operator new, which would call a handler that frees nothing again and again.
void hostHandler() { ++hostHandlerCalls; }

TEST(OutOfMemory, HandlerIsInstalledAndTheHostsHandlerRestored) {
    // Must be in place before messaging starts, since init takes over the handler it finds and
    // exit puts that one back.
    std::new_handler before = std::set_new_handler(&hostHandler);
    {
        Messaging on(0);
        EXPECT_EQ(&ZELMsg::newHandler, std::get_new_handler());
        // The reserve buffer is there as long as messaging is on and hasn't run out of memory yet.
        EXPECT_NE(nullptr, ZELMsg::NewHandlerBuffer::pcvNewHandlerBuffer.load());
        // A thread that is not ours goes to the host's handler.
        std::thread([] { ZELMsg::newHandler(); }).join();
        EXPECT_EQ(1, hostHandlerCalls);
    }
    EXPECT_EQ(&hostHandler, std::get_new_handler());
    // Puts back the handler from before the test, so that hostHandler doesn't stay installed for
    // later tests.
    std::set_new_handler(before);
}

// The first call gives up the reserve buffer, reports and throws ZELMemoryException. With the
// buffer gone, the second call throws without reporting, which the exact comparison of the
// captured text shows.
TEST(OutOfMemory, ReportsOnceThenOnlyThrows) {
    Messaging on(0);
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        ZELMsg::newHandler();
    } catch (const ZELMemoryException& e) {
        thrown = true;
        EXPECT_STREQ("bad allocation", e.what());
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(nullptr, ZELMsg::NewHandlerBuffer::pcvNewHandlerBuffer.load());
    EXPECT_THROW(ZELMsg::newHandler(), std::bad_alloc);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("1003 (S) Unknown Component: Memory allocation error occurred.\n", err);
    std::vector<std::string> msg = on.messageLines();
    // This entry is a single line without time and thread id, unlike those of exception(), and its
    // text is longer than the one on standard error.
    ASSERT_EQ(1u, msg.size());
    EXPECT_EQ("1003 (S) Unknown Component: Memory allocation error occurred: "
              "the process has run out of memory.", msg[0]);
    // The report goes past the thread's message state, so the worst severity is still 0.
    EXPECT_EQ(0, ZELMsg::worstExceptionCode());
}

}  // namespace zel_msg_test
