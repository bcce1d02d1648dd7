/*
 * Checks how messages raised in the kernel or in the NBX layer reach a statement as a return code,
 * an SQLSTATE and a short text, and how messaging, trace and converters are set up for it. The
 * fixture's start() opens messaging into buffers and a language context that the fixture owns, and
 * the tests then raise messages and compare what the generating calls write. Messaging, the trace
 * level, the default converter and the environment variables outlive a single call, so tests that
 * loop over cases call start() again or clear the previous error first. One test runs a whole
 * statement with its state in the scratchpad, and the last one checks the buffer writers without
 * any messaging.
 */
#include "udf/zel_udf_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "platform/nbx/nbx_driver.h"
#include "tests/udf/zel_udf_test_util.h"

namespace zel_udf_messages_test {

// Owns the output buffers and the context that a statement would supply, so that each test can
// inspect them after a call.
class UdfMessages : public UdfTest {
protected:
    // The context goes first, while messaging and the default converter are still in place. The
    // base class then ends messaging, resets the converter and deletes the directory with the
    // logs.
    void TearDown() override {
        zelFreeLangContext(context);
        UdfTest::TearDown();
    }
    // Starts messaging as a statement does, with the given code pages.
    short start(int32_t sbcs, int32_t comp, ZELApply_Scratchpad* pad = nullptr) {
        // A test may call start() several times, so the context of the previous call is released
        // here. The pointer is cleared as well: if the next initialization failed before setting
        // it, TearDown would otherwise free the same context twice.
        zelFreeLangContext(context);
        context = nullptr;
        // The order is single-byte, double-byte, composite. The double-byte page stays 0 in all
        // these tests, and a composite page of 0 makes the single-byte page count.
        dbinfo.codepg = {sbcs, 0, comp};
        // Both outputs start as "no error, no text", so whatever a test finds in them afterwards
        // was written by this initialization.
        std::strcpy(sqlstate, "00000");
        message[0] = '\0';
        return ZELInitializeMessagingAndTrace("DM_testFunction", pad, nullptr, &dbinfo, sqlstate,
                                              message, &context);
    }
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    sqludf_dbinfo dbinfo{};
    // Owned by the fixture. When a test passes a scratchpad, its langContext holds the same
    // pointer and must not be freed separately.
    ZELLangContext* context = nullptr;
};

TEST_F(UdfMessages, KernelTextsShareTheirBudgetAmongTheArguments) {
    ASSERT_EQ(0, start(1208, 0));
    const std::string a9(9, 'a'), b50(50, 'b'), t20(20, 't'), c70(70, 'c');
    struct Case {
        const char* args[5];
        std::string text;
    };
    // The expected texts have at most 66 characters: 6 for "E8651 " and 4 for the "%n=" and blank
    // of each argument shown, the rest shared by the values. Two arguments leave 66 - 6 - 8 = 52;
    // the first needs only 9, so the second gets 43. Five arguments leave 40, 8 for each. Null and
    // empty arguments are left out and cost nothing, but the others keep their position number, as
    // in "%3=" with 56 characters.
    const Case cases[] = {
        {{a9.c_str(), b50.c_str()}, "E8651 %1=" + a9 + " %2=" + std::string(43, 'b') + " "},
        {{}, "E8651 "},
        {{t20.c_str(), t20.c_str(), t20.c_str(), t20.c_str(), t20.c_str()},
         "E8651 %1=tttttttt %2=tttttttt %3=tttttttt %4=tttttttt %5=tttttttt "},
        {{nullptr, nullptr, c70.c_str()}, "E8651 %3=" + std::string(56, 'c') + " "},
        {{"x", nullptr, "", "y"}, "E8651 %1=x %4=y "},
    };
    for (const Case& c : cases) {
        // All cases run under one start(), so the error of the previous case is cleared before the
        // next is raised.
        ZELMsg::ignorePreviousError();
        // Arguments that a case does not list are null, so the empty case passes five null
        // pointers.
        ZELMsg::exception(-2, ZEL_KERNEL, 8651, c.args[0], c.args[1], c.args[2], c.args[3],
                          c.args[4]);
        int32_t warned = 0;
        EXPECT_EQ(-2, ZELGenerateKernelMessage(-2, sqlstate, message, warned));
        EXPECT_STREQ("38900", sqlstate);
        EXPECT_EQ(c.text, message);
    }
    EXPECT_EQ(66u, cases[0].text.size());
}

TEST_F(UdfMessages, StatusSequencesFollowTheWarningFlagAndTheWorstSeverity) {
    // One call of ZELGenerateKernelMessage: what is raised before it, the status passed in, and
    // what it must write and return.
    struct Step {
        short raised;   // severity of a message raised before the step; 0: none
        short status;
        const char* sqlstate;
        const char* text;
        short returned;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A warning is reported once: the second one gives "00000", no text and 0. An error persists:
    // a later status of 0 still returns -2 with the error's text. The worst severity raised also
    // beats the status passed in, so -3 raised with status -2 returns -3.
    const std::vector<Case> cases = {
        {"warning, warning",
         {{1, 1, "01H00", "W2097 %1=w1 ", 1}, {1, 1, "00000", "", 0}}},
        {"warning, error",
         {{1, 1, "01H00", "W2097 %1=w1 ", 1}, {-2, -2, "38900", "E2098 %1=e1 ", -2}}},
        {"error, success", {{-2, -2, "38900", "E2098 %1=e1 ", -2}, {0, 0, "38900", "E2098 %1=e1 ", -2}}},
        {"warning, success", {{1, 1, "01H00", "W2097 %1=w1 ", 1}, {0, 0, "00000", "", 0}}},
        {"severe", {{-3, -2, "38900", "E2098 %1=e1 ", -3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting messaging drops the worst severity of the previous case; without it the error
        // of "error, success" would still be reported in "warning, success".
        ASSERT_EQ(0, start(1208, 0));
        // Lives across the steps of a case, as the flag in the scratchpad does across the calls of
        // a statement.
        int32_t warned = 0;
        for (const Step& s : c.steps) {
            if (s.raised == 1) ZELMsg::exception(1, ZEL_KERNEL, 2097, "w1");
            if (s.raised < 0) ZELMsg::exception(s.raised, ZEL_KERNEL, 2098, "e1");
            // Stale values in both buffers prove that the call writes them even when there is
            // nothing to report.
            std::strcpy(sqlstate, "XXXXX");
            std::strcpy(message, "old");
            EXPECT_EQ(s.returned, ZELGenerateKernelMessage(s.status, sqlstate, message, warned));
            EXPECT_STREQ(s.sqlstate, sqlstate);
            EXPECT_STREQ(s.text, message);
        }
        // The flag must be set exactly when some step reported 01H00; an error alone leaves it at
        // 0.
        bool warnedOnce = false;
        for (const Step& s : c.steps) warnedOnce = warnedOnce || std::strcmp(s.sqlstate, "01H00") == 0;
        EXPECT_EQ(warnedOnce ? 1 : 0, warned);
    }
}

TEST_F(UdfMessages, TraceFollowsTheEnvironment) {
    struct Case {
        const char* trace;   // null: unset
        const char* level;   // null: unset
        long expectedLevel;
        const char* traceFile;   // in the temporary directory; null: none
    };
    // Without a trace file the level is 0 whatever the level variable says. With one, a level that
    // is missing, below 1 or not a number becomes 1, so "0", "-2" and "many" all give 1 while "3"
    // is kept.
    const Case cases[] = {
        {nullptr, "3", 0, nullptr},
        {"DEFAULT", "0", 1, "zelMXTrace.log"},
        {"DEFAULT", nullptr, 1, "zelMXTrace.log"},
        {"own.trc", "3", 3, "own.trc"},
        {"own.trc", "-2", 1, "own.trc"},
        {"own.trc", "many", 1, "own.trc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trace ? c.trace : "-") + " " + (c.level ? c.level : "-"));
        std::string traceValue;
        if (c.trace != nullptr) {
            // DEFAULT is passed on as a word and selects zelMXTrace.log in TMPDIR; other names
            // become full paths in the test's directory.
            traceValue = std::strcmp(c.trace, "DEFAULT") == 0 ? c.trace : file(c.trace);
            setenv("ZEL_MX_TRACE", traceValue.c_str(), 1);
        } else {
            unsetenv("ZEL_MX_TRACE");
        }
        if (c.level != nullptr) {
            setenv("ZEL_MX_TRACELEVEL", c.level, 1);
        } else {
            unsetenv("ZEL_MX_TRACELEVEL");
        }
        // No case expects 7, so a start() that left the level alone would be noticed.
        ZELMsg::cvTraceLevel.store(7);
        ASSERT_EQ(0, start(1252, 0));
        EXPECT_EQ(c.expectedLevel, ZELMsg::cvTraceLevel.load());
        // Ends messaging before the trace is read, so that its text is complete in the file.
        ZELMsg::exit();
        if (c.traceFile != nullptr) {
            std::string trace = readFile(file(c.traceFile));
            for (const char* line : {"sbcs in DBINFO: 1252\n", "dbcs in DBINFO: 0\n",
                                     "comp in DBINFO: 0\n"}) {
                EXPECT_NE(std::string::npos, trace.find(line)) << trace;
            }
            EXPECT_NE(std::string::npos, trace.find("DM_testFunction\n2099 (T) SQL Function"))
                << trace;
            // The two DEFAULT cases write the same file; removing it keeps the second from passing
            // on the text of the first.
            std::remove(file(c.traceFile).c_str());
        } else {
            EXPECT_NE(0, access(file("zelMXTrace.log").c_str(), F_OK));
        }
        struct stat info {};
        ASSERT_EQ(0, stat(errorLog().c_str(), &info));
        // The error log is readable and writable by its owner only, with or without a trace.
        EXPECT_EQ(0600u, info.st_mode & 0777u);
    }
}

// The first character of bytes read with a converter.
UChar firstChar(UConverter& cnv, const char* bytes) {
    // Room for a few characters is enough, as the inputs have at most two bytes. A failed
    // conversion returns 0, which no case expects.
    UChar out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUChars(&cnv, out, 4, bytes, static_cast<int32_t>(std::strlen(bytes)), &status);
    return U_SUCCESS(status) ? out[0] : 0;
}

TEST_F(UdfMessages, CodePagesSetUpTwoConvertersOfTheirOwn) {
    struct Case {
        int32_t sbcs, comp;
        const char* bytes;
        UChar first;
    };
    // The same two bytes tell the code pages apart: 1252 reads C3 as a character of its own, while
    // 1208 (UTF-8) joins C3 A9 into U+00E9. In 1250, B9 is U+0105, where 1252 would give U+00B9.
    const Case cases[] = {
        {1252, 0, "\xC3\xA9", 0x00C3},   // comp 0: the single-byte code page
        {1252, 1208, "\xC3\xA9", 0x00E9},  // comp wins
        {1250, 0, "\xB9", 0x0105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sbcs) + "/" + std::to_string(c.comp));
        ZELApply_Scratchpad pad{};
        ASSERT_EQ(0, start(c.sbcs, c.comp, &pad));
        EXPECT_STREQ("00000", sqlstate);
        ASSERT_NE(nullptr, context);
        EXPECT_EQ(context, pad.langContext);
        ASSERT_NE(nullptr, context->converter);
        // An ICU converter carries conversion state, so the context needs its own object and not a
        // pointer to the default one. Both must still decode alike, which the next checks show.
        EXPECT_NE(context->converter, &ZELString::getDefaultConverter());
        EXPECT_EQ(c.first, firstChar(ZELString::getDefaultConverter(), c.bytes));
        EXPECT_EQ(c.first, firstChar(*context->converter, c.bytes));
        EXPECT_EQ(0, context->isUTF16BE);
        EXPECT_TRUE(context->encodingName.empty());
    }
}

TEST_F(UdfMessages, ImpossibleCodePageGives38999) {
    ZELApply_Scratchpad pad{};
    EXPECT_GT(0, start(99999, 0, &pad));
    EXPECT_STREQ("38999", sqlstate);
    EXPECT_STREQ("Codepage conversion cannot be initialized", message);
    // The context is handed out for the caller to release.
    EXPECT_NE(nullptr, context);
    EXPECT_EQ(context, pad.langContext);
}

TEST_F(UdfMessages, LogOrTraceBehindASymbolicLinkIsRefused) {
    std::string target = file("target.log");
    // The target exists and is empty, so the link resolves and a refusal is due to the link
    // itself. Any byte written through it would show up in the target.
    std::ofstream(target) << "";
    struct Case {
        std::string link;
        bool asTrace;
        long number;
    };
    const Case cases[] = {{errorLog(), false, 2097}, {file("t.trc"), true, 2098}};
    for (const Case& c : cases) {
        // symlink() fails if the name is taken, so no start() may have created the error log in
        // this directory before the first case.
        ASSERT_EQ(0, symlink(target.c_str(), c.link.c_str()));
        if (c.asTrace) setenv("ZEL_MX_TRACE", c.link.c_str(), 1);
        // Messaging has no usable log here and may write to standard error; the captured output is
        // dropped.
        testing::internal::CaptureStderr();
        short status = start(1208, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(-2, status);
        EXPECT_STREQ("38900", sqlstate);
        // The path is expected uncut, which holds up to 56 characters; below /tmp the error log's
        // path has 32.
        EXPECT_EQ("E" + std::to_string(c.number) + " %1=" + c.link + " ", message);
        EXPECT_EQ("", readFile(target));
        std::remove(c.link.c_str());
        unsetenv("ZEL_MX_TRACE");
    }
}

TEST_F(UdfMessages, LayerMessagesHaveTextsSqlStatesAndSeverities) {
    ASSERT_EQ(0, start(1208, 0));
    const long numbers[] = {38800, 38801, 38802, 38803, 38804, 38805, 38806, 38900, 38901,
                            38902, 38903, 38904, 38905, 38906, 38907, 38909, 38910, 38911,
                            38912, 38914, 38916, 38917, 38918, 38919, 38920};
    for (long number : numbers) {
        // Also resets the worst severity: 38905 leaves -3 behind, and the next number, 38906, must
        // report -2 again.
        ZELMsg::ignorePreviousError();
        short severity = zelReportLayerMessage(number, sqlstate, message, "a1", "a2");
        short expected = number == 38905 ? -3 : number == 38917 ? 1 : -2;
        EXPECT_EQ(expected, severity) << number;
        EXPECT_EQ(expected, ZELMsg::worstExceptionCode()) << number;
        // An error's SQLSTATE is its message number; the one warning, 38917, uses 01H00 instead.
        EXPECT_STREQ(number == 38917 ? "01H00" : std::to_string(number).c_str(), sqlstate);
        std::string text = ZELMsg::getLastMessage().c_str();
        EXPECT_EQ(std::string::npos, text.find("An exception occurred")) << number;
        EXPECT_EQ(text.substr(0, NBX_MESSAGE_TEXT_LEN), message) << number;
        EXPECT_EQ(ZEL_SQL_FUNCTION, ZELMsg::getLastComponent());
    }
    // Arguments that the user needs are in the text.
    zelReportLayerMessage(38919, sqlstate, message, "1080", "1079");
    // Both values must lie within the part of the text that survives the cut.
    EXPECT_NE(nullptr, std::strstr(message, "1080"));
    EXPECT_NE(nullptr, std::strstr(message, "1079"));
    // A long text is cut to 70 characters and terminated.
    std::string path = "/" + std::string(100, 'p');
    zelReportLayerMessage(38906, sqlstate, message, path.c_str());
    EXPECT_EQ(NBX_MESSAGE_TEXT_LEN, std::strlen(message));
}

// A layer message goes to the statement's messaging where it runs (its
// trace stays on); a thread without messaging starts it with the trace
// settings and the function's name as header.
TEST_F(UdfMessages, GenerateMessageKeepsTheTraceOn) {
    setenv("ZEL_MX_TRACE", "DEFAULT", 1);
    setenv("ZEL_MX_TRACELEVEL", "3", 1);
    ASSERT_EQ(0, start(1208, 0));
    EXPECT_EQ(3, ZELMsg::cvTraceLevel.load());
    EXPECT_EQ(-2, ZELGenerateMessage(-2, sqlstate, message, "38804", 38804, &dbinfo,
                                     "DM_impClasFile", nullptr));
    EXPECT_EQ(3, ZELMsg::cvTraceLevel.load());
    EXPECT_STREQ("38804", sqlstate);
    EXPECT_STREQ(ZELMsg::getLastMessage().c_str(), message);
    EXPECT_EQ(38804, ZELMsg::getLastMessageNumber());
    // The log is read while messaging is still open, so the entry must be in the file without
    // waiting for an exit.
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("\n38804 (E): ")) << readFile(errorLog());

    // Puts the thread in the state of one that never started messaging. With the level at 0, the 3
    // found below can only come from reading the environment again.
    ZELMsg::exit();
    ZELMsg::cvTraceLevel.store(0);
    EXPECT_EQ(-2, ZELGenerateMessage(-2, sqlstate, message, "38804", 38804, &dbinfo,
                                     "DM_impClasFile", nullptr));
    EXPECT_TRUE(ZELMsg::hasInstance());
    EXPECT_EQ(3, ZELMsg::cvTraceLevel.load());
    std::string log = readFile(errorLog());
    // The name passed to the call stands in the header line because this call had to start
    // messaging itself.
    EXPECT_NE(std::string::npos, log.find("DM_impClasFile\n38804 (E): ")) << log;
}

// A statement run by the stand-in keeps its messaging state in the
// scratchpad: the context from the first call, one warning per statement.
TEST_F(UdfMessages, AStatementKeepsItsStateInTheScratchpad) {
    NBXCallFrame frame(NBX_APPLY_RESULT_SIZE, sizeof(ZELApply_Scratchpad));
    frame.setCodePages(1252, 0, 0);
    NBXStatementPlan plan;
    plan.normalCalls = 3;
    // Remembers the context of the first call, so that the later calls can show that the
    // scratchpad still holds that pointer.
    ZELLangContext* made = nullptr;
    auto records = nbxRunStatement(frame, plan, [&](NBXCallFrame& f, const sqludf_nullind*,
                                                    sqludf_call_type type, int index) {
        ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        f.resultIndicator = 0;
        if (type == NBX_FIRST_CALL) {
            // The first call relies on a scratchpad that starts out zeroed.
            EXPECT_EQ(nullptr, pad->langContext);
            ZELLangContext* context = nullptr;
            EXPECT_EQ(0, ZELInitializeMessagingAndTrace("DM_applyClasModel", pad, nullptr,
                                                        f.dbinfo(), f.sqlstate(), f.message(),
                                                        &context));
            made = context;
            return;
        }
        if (type == NBX_FINAL_CALL) {
            // The scratchpad is the only owner left by now, so the final call releases the context
            // through it and clears the pointer. The fixture's own context stays null in this
            // test.
            zelFreeLangContext(pad->langContext);
            pad->langContext = nullptr;
            ZELMsg::exit();
            return;
        }
        EXPECT_EQ(made, pad->langContext);
        // Calls 2 and 3 both raise a warning, but warningIssued in the scratchpad lets only the
        // first through.
        if (index >= 2) ZELMsg::exception(1, ZEL_KERNEL, 2097, "w");
        (void)ZELGenerateKernelMessage(index >= 2 ? 1 : 0, f.sqlstate(), f.message(),
                                 pad->warningIssued);
    });
    // One first call, three normal calls and one final call; only record 2 carries the warning.
    ASSERT_EQ(5u, records.size());
    const char* states[] = {"00000", "00000", "01H00", "00000", "00000"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(states[i], records[i].sqlstate) << i;
        EXPECT_EQ("", records[i].fault) << i;
    }
    EXPECT_EQ("W2097 %1=w ", records[2].message);
}

TEST(MessageBuffers, TextsAreCutTo70AndTerminated) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The lengths 69 and 70 lie at the limit and must come through whole; 200 is cut to 70.
    const Case cases[] = {
        {"", ""},
        {std::string(69, 'a'), std::string(69, 'a')},
        {std::string(70, 'b'), std::string(70, 'b')},
        {std::string(200, 'c'), std::string(70, 'c')},
    };
    for (const Case& c : cases) {
        // The extra byte behind the real buffer size is a guard: it must still hold its fill
        // character after the call, which shows that the terminator was the last byte written at
        // most.
        char buffer[NBX_MESSAGE_TEXT_SIZE + 1];
        std::memset(buffer, 'X', sizeof buffer);
        zelWriteMessageText(buffer, c.in.c_str());
        EXPECT_EQ(c.out, buffer);
        EXPECT_EQ('X', buffer[NBX_MESSAGE_TEXT_SIZE]);
    }
    char state[NBX_SQLSTATE_SIZE + 1];
    std::memset(state, 'Y', sizeof state);
    zelWriteSqlState(state, "38914");
    EXPECT_STREQ("38914", state);
    EXPECT_EQ('Y', state[NBX_SQLSTATE_SIZE]);
}

}  // namespace zel_udf_messages_test
