// Oracle errors, pending messages, errors and trace.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace zel_ora_errors_test {

using zel_ora_test::handlesOf;
using zel_ora_test::OraTest;

class OraErrors : public OraTest {};

// Runs isError for a status in a session whose object has started errors
// and trace; returns what was raised.
std::vector<OCIRaisedError> raisedFor(OCIStatus status, const char* oracleText) {
    OCITestSession session;
    // Only OCI_ERROR takes its text from the session's error record; the other statuses run
    // without one and must find their text elsewhere.
    if (oracleText != nullptr) session.setErrorRecord(1234, oracleText);
    // Neither of isError's two answers, so a call that never got that far fails the check below.
    int result = -1;
    OCICallRecord record = session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        ContextObject* object = nullptr;
        EXPECT_EQ(1, checkFirstCall(c, h, object));
        // With messaging started, isError can use the full message texts. The two tests after the
        // next one cover the cases where it can't.
        EXPECT_EQ(0, initializeErrorAndTrace("DM_applyClasModel", *object, 1208, nullptr));
        result = isError(c, h, status, "DM_applyClasModel");
        EXPECT_EQ(0, destroyContextObject(c, h, nullptr));
        return OCIProcedureResult{};
    });
    // OCI_SUCCESS is 0 and OCI_SUCCESS_WITH_INFO is 1; both let the caller go on. Any other status
    // answers 1, which tells the caller to stop because an error has been raised.
    EXPECT_EQ(status == 0 || status == 1 ? 0 : 1, result) << status;
    return record.raised;
}

TEST_F(OraErrors, IsErrorRaisesEachStatusAsItsOracleError) {
    struct Case {
        OCIStatus status;
        const char* oracleText;
        const char* prefix;   // of the one raised text; null: nothing raised
        const char* inside;
    } cases[] = {
        {OCI_SUCCESS, nullptr, nullptr, nullptr},
        {OCI_SUCCESS_WITH_INFO, nullptr, nullptr, nullptr},
        {OCI_ERROR, "XYZ", "XYZ", "XYZ"},
        {OCI_NEED_DATA, nullptr, "ORA-20601: ", "more data"},
        {OCI_INVALID_HANDLE, nullptr, "ORA-20602: ", "handle"},
        {OCI_NO_DATA, nullptr, "ORA-20603: ", "100"},
    };
    for (const auto& c : cases) {
        std::vector<OCIRaisedError> raised = raisedFor(c.status, c.oracleText);
        if (c.prefix == nullptr) {
            EXPECT_TRUE(raised.empty()) << c.status;
            continue;
        }
        ASSERT_EQ(1u, raised.size()) << c.status;
        EXPECT_EQ(29400, raised[0].number);
        // rfind with position 0 tries the start of the text only, so it answers 0 exactly when the
        // text begins with the prefix.
        EXPECT_EQ(0u, raised[0].text.rfind(c.prefix, 0)) << raised[0].text;
        EXPECT_NE(std::string::npos, raised[0].text.find(c.inside)) << raised[0].text;
        // Oracle's own message is passed on whole, without a number of the library in front of it.
        if (c.status == OCI_ERROR) {
            EXPECT_EQ("XYZ", raised[0].text);
        }
    }
}

TEST_F(OraErrors, IsErrorWithoutAMessageObjectRaisesTheFailuresOwnText) {
    OCITestSession session;
    OCICallRecord record = session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        ContextObject* object = nullptr;
        EXPECT_EQ(1, checkFirstCall(c, h, object));
        EXPECT_EQ(0, initializeErrorAndTrace("DM_applyClasModel", *object, 1208, nullptr));
        ZELMsg::exit();   // as an import procedure on this thread does
        // 100 is OCI_NO_DATA. Without message texts its error carries just the status, "100",
        // while OCI_NEED_DATA gives "OCI status 99"; the ORA numbers stay the same as with
        // messaging.
        EXPECT_EQ(1, isError(c, h, 100, "DM_applyClasModel"));
        EXPECT_EQ(1, isError(c, h, OCI_NEED_DATA, "DM_applyClasModel"));
        EXPECT_EQ(0, destroyContextObject(c, h, nullptr));
        return OCIProcedureResult{};
    });
    std::vector<OCIRaisedError> expected = {{29400, "ORA-20603: 100"},
                                            {29400, "ORA-20601: OCI status 99"}};
    EXPECT_EQ(expected, record.raised);
}

// checkFirstCall isn't called here, so the session has no object that could carry the message. The
// temporary one must serve for the report and be gone afterwards: the session's value stays null,
// while the message number can still be read.
TEST_F(OraErrors, IsErrorWithoutASessionObjectReportsThroughATemporaryOne) {
    OCITestSession session;
    OCICallRecord record = session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        EXPECT_EQ(1, isError(c, h, OCI_INVALID_HANDLE, "DM_getClasMdlName"));
        return OCIProcedureResult{};
    });
    ASSERT_EQ(1u, record.raised.size());
    EXPECT_EQ(0u, record.raised[0].text.rfind("ORA-20602: ", 0));
    EXPECT_EQ(20602, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(nullptr, session.contextValue("01234567"));
}

TEST_F(OraErrors, AFailureThatCannotBeReportedStillReachesSql) {
    // Without the user session neither a session object nor a temporary one
    // can be had: the failure is raised with its own text all the same.
    OCITestSession session;
    // Fails the first attribute read, so getOCIHandles returns with its handles incomplete.
    // isError is then called with these same handles and has to manage without the missing ones.
    ociInjectStatus(OCIFunction::attrGet, 1, OCI_ERROR);
    OCICallRecord record = session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h;
        OCIStatus status = getOCIHandles(c, h);
        EXPECT_EQ(OCI_ERROR, status);
        EXPECT_EQ(1, isError(c, h, status, "DM_impClasModel"));
        // The second failure has no Oracle text of its own, which shows the other fallback: number
        // and status. The first one still raises Oracle's text.
        EXPECT_EQ(1, isError(c, h, OCI_NEED_DATA, "DM_impClasModel"));
        return OCIProcedureResult{};
    });
    std::vector<OCIRaisedError> expected = {
        {29400, ociInjectedErrorText(OCIFunction::attrGet)},
        {29400, "ORA-20601: OCI status 99"}};
    EXPECT_EQ(expected, record.raised);
}

// Issues a kernel error with the arguments and returns the pending message.
std::string pendingFor(const std::vector<std::string>& args) {
    ContextObject object;
    EXPECT_EQ(0, initializeErrorAndTrace("F", object, 1208, nullptr));
    // Arguments that aren't given stay null, so the message ends after the last one given. There
    // is room for five; a longer list would write past the array.
    const char* a[5] = {};
    for (std::size_t i = 0; i < args.size(); ++i) a[i] = args[i].c_str();
    ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_KERNEL, 8651, a[0], a[1], a[2], a[3], a[4]);
    EXPECT_EQ(ZEL_STATUS_ERROR, zelGenerateKernelMessage(object, ZEL_STATUS_ERROR, 0));
    EXPECT_STREQ("20001", object.sqlCode);
    // The text is copied into the returned string before the object goes out of scope.
    return object.sqlMessage;
}

// The arguments share 246 bytes, and each spends 4 of them on "%n=" and its closing blank. One
// argument gets 246 - 4 = 242 bytes. Five get (246 - 20) / 5 = 45 each, rounded down. With "E8651
// " in front, the first message has 252 bytes, within the 255 allowed.
TEST_F(OraErrors, KernelArgumentsShareTheBudgetOfThePendingMessage) {
    std::string one = pendingFor({std::string(300, 'a')});
    EXPECT_EQ("E8651 %1=" + std::string(242, 'a') + " ", one);

    std::vector<std::string> five(5, std::string(100, 'b'));
    std::string cut = pendingFor(five);
    EXPECT_LE(cut.size(), 255u);
    std::string expected = "E8651 ";
    for (int i = 1; i <= 5; ++i) expected += "%" + std::to_string(i) + "=" + std::string(45, 'b') + " ";
    EXPECT_EQ(expected, cut);

    // A short one leaves its share to the long one.
    std::string shared = pendingFor({"x", std::string(300, 'c')});
    // Two arguments have 246 - 8 = 238 bytes between them; "x" needs 1, which leaves 237 for the
    // other.
    EXPECT_EQ("E8651 %1=x %2=" + std::string(237, 'c') + " ", shared);

    std::string e = "\xC3\xA9";   // two bytes, one character
    std::string wide;
    // Each argument is 300 bytes long, so all three have to be cut, and the cut must fall between
    // two characters.
    for (int i = 0; i < 150; ++i) wide += e;
    std::string multibyte = pendingFor({wide, wide, wide});
    EXPECT_LE(multibyte.size(), 255u);
    // (246 - 12) / 3 = 78 bytes each: 39 whole characters.
    std::string part;
    for (int i = 0; i < 39; ++i) part += e;
    EXPECT_EQ("E8651 %1=" + part + " %2=" + part + " %3=" + part + " ", multibyte);
}

TEST_F(OraErrors, AWarningOnEveryFetchIsPendingOncePerObject) {
    ContextObject object;
    ASSERT_EQ(0, initializeErrorAndTrace("F", object, 1208, nullptr));
    ZELMsg::exception(ZEL_STATUS_WARNING, ZEL_KERNEL, 8651, "w");
    // The last argument tells whether the call comes from a fetch: 1 reports the warning once and
    // notes that in warningIssued, 0 reports it without touching the mark.
    EXPECT_EQ(ZEL_STATUS_WARNING, zelGenerateKernelMessage(object, ZEL_STATUS_WARNING, 1));
    EXPECT_STREQ("20002", object.sqlCode);
    EXPECT_STREQ("W8651 %1=w ", object.sqlMessage);
    EXPECT_EQ(1, object.warningIssued);
    // Emptied by hand, so a second report in the loop below would show up as a code written anew.
    object.sqlCode[0] = '\0';
    for (int row = 0; row < 3; ++row) {
        // The repeated warning comes back as OK, not as a warning, so the fetch goes on as if
        // nothing had happened.
        EXPECT_EQ(ZEL_STATUS_OK, zelGenerateKernelMessage(object, ZEL_STATUS_WARNING, 1));
        EXPECT_STREQ("", object.sqlCode);
    }
    // Off the fetch road every warning is reported.
    ContextObject opening;
    ASSERT_EQ(0, initializeErrorAndTrace("F", opening, 1208, nullptr));
    EXPECT_EQ(ZEL_STATUS_WARNING, zelGenerateKernelMessage(opening, ZEL_STATUS_WARNING, 0));
    EXPECT_EQ(0, opening.warningIssued);
}

TEST_F(OraErrors, PendingMessagesAreBoundedAndCarryTheirNumber) {
    ContextObject object;
    // The code is cut to its first five characters, "2049812" to "20498". A number and an argument
    // are appended as " - 2098: trace"; with 0 and null, as in the next call, nothing is appended.
    zel2sqlMessage(object, "2049812", "Error and trace cannot be initialized", 2098, "trace");
    EXPECT_STREQ("20498", object.sqlCode);
    EXPECT_STREQ("Error and trace cannot be initialized - 2098: trace", object.sqlMessage);
    zel2sqlMessage(object, "20001", std::string(400, 'z').c_str(), 0, nullptr);
    EXPECT_EQ(255u, std::strlen(object.sqlMessage));

    struct Case {
        std::string text;
        // Counted in bytes, not characters. With a limit of 4, "a" and one two-byte letter take 3
        // bytes and the next letter would reach 5, so the cut falls at 3. A three-byte character
        // with a limit of 2 leaves nothing.
        std::size_t maximum;
        std::string cut;
    } cases[] = {
        {"abcdef", 10, "abcdef"},
        {"abcdef", 3, "abc"},
        {"a\xC3\xA9\xC3\xA9", 4, "a\xC3\xA9"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, "\xF0\x9F\x98\x80"},   // surrogate pairs
        {"\xE2\x82\xAC\xE2\x82\xAC", 2, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cut, cutString(c.text, c.maximum)) << c.text;
}

TEST_F(OraErrors, RaisedTextsHaveTheirFormAndBound) {
    OCITestSession session;
    OCICallRecord record = session.runOneCall([](OCIExtProcContext* c, int) {
        raiseSQLException(c, 20016L, "not a stored model");
        // The bound of 1023 bytes holds for the whole raised text, the "ORA-20501: " in front
        // included, so only 1012 of the 2000 letters remain.
        raiseSQLException(c, "20501", std::string(2000, 'm').c_str());
        ContextObject object;
        // An object without a pending message raises nothing: the five lines of this call give
        // three errors.
        raiseSQLException(c, object);   // nothing pending
        zel2sqlMessage(object, "20018", "another model", 0, nullptr);
        raiseSQLException(c, object);
        return OCIProcedureResult{};
    });
    ASSERT_EQ(3u, record.raised.size());
    EXPECT_EQ("ORA-20016: not a stored model", record.raised[0].text);
    EXPECT_EQ(1023u, record.raised[1].text.size());
    EXPECT_EQ("ORA-20018: another model", record.raised[2].text);
}

class TraceSettings : public OraTest {};

// A trace needs both a file name and a level above 0. Without a name the level is 0 even if "3" is
// set. With a name, a missing or empty level counts as 1, while "0" and the unreadable "x" switch
// the trace off and no file is made.
TEST_F(TraceSettings, TheEnvironmentChoosesTraceFileAndLevel) {
    struct Case {
        const char* trace;   // null: unset
        const char* level;
        long expectedLevel;
        const char* file;    // expected trace file in the directory; null: none
    } cases[] = {
        {nullptr, nullptr, 0, nullptr},
        {"", "3", 0, nullptr},
        {"DEFAULT", nullptr, 1, "zelMXTrace.log"},
        {"DEFAULT", "", 1, "zelMXTrace.log"},
        {"DEFAULT", "0", 0, nullptr},
        {"DEFAULT", "x", 0, nullptr},
        {"own.trc", "3", 3, "own.trc"},
    };
    for (const auto& c : cases) {
        // The directory starts empty for each case, so the file count below belongs to this case
        // alone.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string trace = c.trace == nullptr ? "" : c.trace;
        if (trace == "own.trc") trace = (dir / "own.trc").string();
        // Unset and empty are different states of the environment and both have to be tried, hence
        // unsetenv for null instead of an empty value.
        if (c.trace == nullptr) {
            unsetenv("ZEL_MX_TRACE");
        } else {
            setenv("ZEL_MX_TRACE", trace.c_str(), 1);
        }
        if (c.level == nullptr) {
            unsetenv("ZEL_MX_TRACELEVEL");
        } else {
            setenv("ZEL_MX_TRACELEVEL", c.level, 1);
        }
        ContextObject object;
        ASSERT_EQ(0, initializeErrorAndTrace("DM_applyRegModel", object, 1208, nullptr));
        EXPECT_EQ(1, object.initialized);
        EXPECT_EQ(c.expectedLevel, ZELMsg::cvTraceLevel.load()) << trace;
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // The error log may exist with or without a trace, so it is left out of the count.
            if (entry.path().filename() != "zelMXError.log") ++files;
        }
        if (c.file == nullptr) {
            EXPECT_EQ(0u, files) << trace;
        } else {
            EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << trace;
            EXPECT_EQ(1u, files) << trace;
        }
        // Ends messaging, so the next case reads its own environment instead of going on with this
        // case's trace file.
        ZELMsg::exit();
    }
}

TEST_F(TraceSettings, ASymbolicLinkAsTracePathIsRefused) {
    std::filesystem::path target = dir / "target.trc";
    std::filesystem::path link = dir / "link.trc";
    { std::ofstream(target.string()) << ""; }
    // The link leads to an existing empty file. Had the path been followed, opening it would have
    // worked and the trace would have gone into the target; its size of 0 at the end shows that
    // nothing was written there.
    std::filesystem::create_symlink(target, link);
    setenv("ZEL_MX_TRACE", link.c_str(), 1);
    ContextObject object;
    EXPECT_GT(0, initializeErrorAndTrace("DM_applyRegModel", object, 1208, nullptr));
    EXPECT_EQ(0, object.initialized);
    EXPECT_STREQ("20498", object.sqlCode);
    // Only the beginning is compared, up to the number 2098 of the message behind the failure; the
    // rest depends on the path.
    EXPECT_EQ(0u, std::string(object.sqlMessage).rfind("Error and trace cannot be initialized - 2098: ", 0))
        << object.sqlMessage;
    EXPECT_EQ(0u, std::filesystem::file_size(target));
}

TEST_F(TraceSettings, ACodePageWithoutConverterIsPending20499) {
    ContextObject object;
    // Same result sign as for a trace that can't be opened, but with a code of its own, and the
    // text carries no number or argument.
    EXPECT_GT(0, initializeErrorAndTrace("F", object, 99999, nullptr));
    EXPECT_STREQ("20499", object.sqlCode);
    EXPECT_STREQ("Character set conversion cannot be initialized", object.sqlMessage);
}

TEST_F(TraceSettings, MessagingStartsAgainOnAThreadThatAnImportEnded) {
    ContextObject object;
    ASSERT_EQ(0, initializeErrorAndTrace("DM_applyClasModel", object, 1208, nullptr));
    // Ends messaging while the object still says it is initialized. The next call has to look at
    // the thread's instance as well; trusting the object's mark alone would leave the thread
    // without messages.
    ZELMsg::exit();
    ASSERT_FALSE(ZELMsg::hasInstance());
    EXPECT_EQ(0, initializeErrorAndTrace("DM_applyClasModel", object, 1208, nullptr));
    EXPECT_TRUE(ZELMsg::hasInstance());
    ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, 20018);
    EXPECT_EQ(20018, ZELMsg::getLastMessageNumber());
    // The log carries the procedure's header again.
    ZELMsg::exit();
    std::ifstream log((dir / "zelMXError.log").string());
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of reading the file.
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("DM_applyClasModel")) << text;
    EXPECT_NE(std::string::npos, text.find("20018")) << text;
}

TEST_F(OraErrors, TheModelDumpNeverPassesItsBuffer) {
    std::string text;
    // Builds 45 units of two bytes, high byte first: A to Z, then A to S. The two zero bytes added
    // after the loop end the text; the dump gets no length and has to find the end by them.
    for (int i = 0; i < 45; ++i) {
        text += '\0';
        text += static_cast<char>('A' + i % 26);
    }
    text += std::string(2, '\0');
    auto* units = reinterpret_cast<const unsigned char*>(text.data());

    // The buffer is 16 bytes longer than the size passed on, and those bytes must keep their '#'.
    // At 79 bytes, one short of the 80 reserved for the first and last line, the result is an
    // empty but terminated string.
    std::vector<char> small(79 + 16, '#');
    createUTF16log(units, small.data(), 79);
    EXPECT_STREQ("", small.data());
    EXPECT_EQ(std::string(16, '#'), std::string(small.data() + 79, 16));

    // Room for the first line, 2 of the 3 data lines and the last line.
    std::size_t room = 80 + 2 * 105;
    // 80 + 2 * 105 = 290 bytes. The 45 characters need three data lines of 20, 20 and 5, so the
    // third one, OPQRS, no longer fits and is left out.
    std::vector<char> two(room + 16, '#');
    createUTF16log(units, two.data(), room);
    std::string dump = two.data();
    // The length is that of the whole model, 45, although only 40 characters are shown.
    EXPECT_EQ(0u, dump.rfind("begin model (length=45 characters)\n", 0));
    EXPECT_NE(std::string::npos, dump.find("0041004200430044"));
    EXPECT_NE(std::string::npos, dump.find("ABCDEFGHIJKLMNOPQRST\n"));
    EXPECT_NE(std::string::npos, dump.find("UVWXYZABCDEFGHIJKLMN\n"));
    EXPECT_EQ(std::string::npos, dump.find("\nOPQRS\n"));
    // "end model\n" has 10 characters, so this says that the dump ends with it: the closing line
    // keeps its room even when data lines are dropped.
    EXPECT_EQ(dump.size() - 10, dump.rfind("end model\n"));
    EXPECT_EQ(std::string(16, '#'), std::string(two.data() + room, 16));

    // All three data lines need 80 + 3 * 105 = 395 bytes, so 1000 is ample and the short last line
    // must now appear.
    std::vector<char> all(1000, '#');
    createUTF16log(units, all.data(), all.size());
    EXPECT_NE(std::string::npos, std::string(all.data()).find("\nOPQRS\nend model\n"));
}

}  // namespace zel_ora_errors_test
