// The application-data library oraappdata, its procedures called through the
// stand-in's statement driver as the agent calls them: row strings from a
// text, a CLOB and a collection, columns appended to a CLOB, the session's
// state freed, and trace settings passed to the process.
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_system_variables.h"
#include "libs/oraappdata/oraappdata.h"
#include "oracle/zel_ora_appdata.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "platform/oci/oci_host.h"
#include "platform/oci/oci_procedures.h"
#include "tests/oracle/zel_ora_test_binding.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace zel_ora_appdata_test {

using namespace zel_ora_test;

using Record = OCICallRecord;

// The locator and its indicator go back together, so a Record carries the bytes of the CLOB even
// when the indicator is -1; the NULL tests use this to see that the output kept its old text.
OCIProcedureResult lobResult(OCILobLocator* locator, OCIInd indicator) {
    return OCIProcedureResult{OCIProcedureResult::Kind::locator, locator, 0, indicator};
}

// Reads a CLOB outside any procedure call. A failed read is a non-fatal test failure, and the
// function still returns whatever bytes holds by then.
std::string lob(OCITestSession& session, OCILobLocator* locator) {
    std::string bytes;
    EXPECT_TRUE(session.readLob(locator, bytes));
    return bytes;
}

// impApplData_1 with the text (nullopt: NULL) into the output CLOB.
Record fromText(OCITestSession& session, const std::optional<std::string>& text,
                OCILobLocator* output) {
    // NULL and the empty string differ here: NULL is a null pointer with length 0 and indicator
    // -1, while "" is a valid pointer with length 0 and indicator 0.
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        // 7 is neither 0 (a value) nor -1 (NULL), so a procedure that forgets to set its return
        // indicator fails the checks for either. The other helpers start from the same value.
        OCIInd returned = 7;
        OCILobLocator* l = impApplData_1(context, text ? text->data() : nullptr,
                                         text ? static_cast<int>(text->size()) : 0,
                                         text ? 0 : -1, output, 0, &returned);
        return lobResult(l, returned);
    });
}

Record fromClob(OCITestSession& session, OCILobLocator* input, OCIInd inputInd,
                OCILobLocator* output) {
    // The indicator comes separately from the locator, so a test can pass a real CLOB marked NULL
    // and see that the indicator decides, not the content.
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        OCIInd returned = 7;
        OCILobLocator* l = impApplData_2(context, input, inputInd, output, 0, &returned);
        return lobResult(l, returned);
    });
}

// One element of a collection: name, text and number (nullopt: NULL), and
// the object's own indicator.
struct Item {
    std::string name;
    std::optional<std::string> text;
    // Text and number may both be absent, which gives a null column. When both are present the
    // text is the one written.
    std::optional<double> number;
    // -1 marks the whole object as NULL, and then the element gives no column, whatever its name,
    // text and number hold.
    OCIInd object = 0;
};

// The elements and indicators of a collection, alive as long as the test.
struct Collection {
    // The collection holds raw pointers into these two vectors. They get their full size in the
    // constructor and must not grow afterwards, and a copied Collection would still have a coll
    // that points into the first one's vectors.
    std::vector<ZELAppDataElement> elements;
    std::vector<ZELAppDataElementInd> indicators;
    OCIColl* coll = nullptr;

    Collection(OCITestSession& session, const std::vector<Item>& items)
        : elements(items.size()), indicators(items.size()) {
        std::vector<std::pair<void*, void*>> pairs;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            elements[i].name = session.makeString(item.name);
            // A NULL text still gets a real, empty string object, and a NULL number below gets
            // 0.0. Only the indicators say NULL, so a procedure that ignored them would write an
            // empty text or a 0.
            elements[i].text = session.makeString(item.text.value_or(""));
            ociSetNumber(&elements[i].number, item.number.value_or(0.0));
            // The order is object, a constant 0, text, number. The item {"c", nullopt, 2.5} gives
            // {0, 0, -1, 0}: the object is there, the text is NULL, the number is valid.
            indicators[i] = {item.object, 0, static_cast<OCIInd>(item.text ? 0 : -1),
                             static_cast<OCIInd>(item.number ? 0 : -1)};
            pairs.emplace_back(&elements[i], &indicators[i]);
        }
        coll = session.makeCollection(std::move(pairs));
    }
};

Record fromCollection(OCITestSession& session, OCIColl* collection, OCILobLocator* output) {
    // A null collection pointer is passed with indicator -1. An empty collection is a valid
    // pointer with indicator 0, and its result is an empty text instead of NULL.
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        OCIInd returned = 7;
        OCILobLocator* l = impApplData_3(context, collection, collection ? 0 : -1, output, 0,
                                         &returned);
        return lobResult(l, returned);
    });
}

Record appendText(OCITestSession& session, OCILobLocator* row, const std::string& name,
                  const std::optional<std::string>& value) {
    // The row and the name are passed as not NULL; only the value can be NULL. The row is both
    // input and returned locator, so the column is added to the CLOB that the caller holds.
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        OCIInd returned = 7;
        OCILobLocator* l =
            applData_1(context, row, 0, name.data(), static_cast<int>(name.size()), 0,
                       value ? value->data() : nullptr,
                       value ? static_cast<int>(value->size()) : 0, value ? 0 : -1, &returned);
        return lobResult(l, returned);
    });
}

Record appendNumber(OCITestSession& session, OCILobLocator* row, const std::string& name,
                    std::optional<double> value) {
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        OCINumber number;
        // The number is set even for a NULL value, so the procedure gets an initialized OCINumber
        // and the indicator alone carries the NULL.
        ociSetNumber(&number, value.value_or(0.0));
        OCIInd returned = 7;
        OCILobLocator* l = applData_2(context, row, 0, name.data(), static_cast<int>(name.size()),
                                      0, &number, value ? 0 : -1, &returned);
        return lobResult(l, returned);
    });
}

// The name is a plain pointer so that a test can tell a NULL name (nullptr, indicator -1) from an
// empty one (length 0, indicator 0).
Record pass(OCITestSession& session, const char* name, const std::optional<std::string>& value) {
    return session.runOneCall([&](OCIExtProcContext* context, int) {
        passEnvironment(context, name, name ? static_cast<int>(std::strlen(name)) : 0,
                        name ? 0 : -1, value ? value->data() : nullptr,
                        value ? static_cast<int>(value->size()) : 0, value ? 0 : -1);
        // The procedure returns nothing, so the Record is of use only for its fault and its raised
        // errors.
        return OCIProcedureResult{};
    });
}

Record freeMemory(OCITestSession& session) {
    return session.runOneCall([](OCIExtProcContext* context, int) {
        memoryFree(context);
        return OCIProcedureResult{};
    });
}

class AppData : public OraTest {};

// ---- impApplData_1 and impApplData_2 --------------------------------------------------

TEST_F(AppData, ARowTextLosesItsRowElementAndReplacesTheWholeOutput) {
    // Blanks and line ends between the row element and its columns go away with the element. Text
    // without a row element passes unchanged, even when it is no XML at all, and an empty text
    // gives an empty CLOB with indicator 0, not NULL.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"<row><column name=\"a\">1</column></row>", "<column name=\"a\">1</column>"},
        {"<row>\n <column name=\"a\">1</column>\n</row>", "<column name=\"a\">1</column>"},
        {"<column name=\"b\" null=\"true\"/>", "<column name=\"b\" null=\"true\"/>"},
        {"not a row at all", "not a row at all"},
        {"", ""},
    };
    // A procedure that only overwrote the start of the CLOB would leave a tail of x behind the new
    // text, and the comparison of lobBytes would show it.
    const std::string stale(200, 'x');   // longer than every new text
    for (const auto& c : cases) {
        // Each text goes through both entry points: round 0 passes it as a string to
        // impApplData_1, round 1 as a CLOB to impApplData_2. Both must give the same result.
        for (int clob = 0; clob < 2; ++clob) {
            OCITestSession session;
            OCILobLocator* output = session.makeClob(stale);
            OCILobLocator* input = session.makeClob(c.text);
            Record r = clob ? fromClob(session, input, 0, output)
                            : fromText(session, std::string(c.text), output);
            EXPECT_EQ("", r.fault);
            EXPECT_TRUE(r.raised.empty()) << c.text;
            EXPECT_EQ(0, r.indicator) << c.text;
            EXPECT_EQ(c.written, r.lobBytes) << c.text << (clob ? " (CLOB)" : " (text)");
            // Descriptors are counted before session.end(), so anything the call left allocated
            // shows up here, apart from what ending the session reports.
            EXPECT_EQ(0, session.liveDescriptors());
            EXPECT_EQ("", session.end());
        }
    }
}

TEST_F(AppData, ANullInputGivesNullAndRaisesNothing) {
    OCITestSession session;
    OCILobLocator* output = session.makeClob("old");
    // This CLOB has content, but it is passed with indicator -1, so the result must be NULL
    // although there would be a text to read.
    OCILobLocator* input = session.makeClob("<row/>");
    // The elements of a braced list are evaluated from left to right, so all three calls have run
    // on the same output before the first check. Each Record keeps the bytes as they were after
    // its own call.
    for (const Record& r : {fromText(session, std::nullopt, output),
                            fromClob(session, input, -1, output),
                            fromCollection(session, nullptr, output)}) {
        EXPECT_EQ(-1, r.indicator);
        EXPECT_TRUE(r.raised.empty());
        EXPECT_EQ("old", r.lobBytes);
    }
    EXPECT_EQ("", session.end());
}

// The row CLOB may be its own output: it is read whole before it is written.
TEST_F(AppData, ARowCLOBCanBeRewrittenInPlace) {
    OCITestSession session;
    // The text shrinks from 40 characters to 27, as the row element and the two blanks go. The
    // output must therefore be cut as well as overwritten, although it is also the input.
    OCILobLocator* clob = session.makeClob("<row> <column name=\"a\">1</column> </row>");
    Record r = fromClob(session, clob, 0, clob);
    EXPECT_TRUE(r.raised.empty());
    EXPECT_EQ(0, r.indicator);
    EXPECT_EQ("<column name=\"a\">1</column>", r.lobBytes);
    EXPECT_EQ("", session.end());
}

// A CLOB in UTF-8 counts characters: the new text replaces as many
// characters of the old one, whatever their lengths in bytes, and the output
// is cut behind the last written character, not behind as many bytes.
TEST_F(AppData, AMultiByteTextReplacesCharactersOfTheOutput) {
    // One character of three bytes, which makes character counts and byte counts differ clearly.
    const std::string euro = "\xE2\x82\xAC";
    auto repeated = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += piece;
        return text;
    };
    // In the second case 14 characters (42 bytes) give way to 29 characters (31 bytes), so the
    // text grows in characters while it shrinks in bytes. In the last case 30 characters are
    // replaced by 29 characters of 33 bytes: a cut at 33 would leave one old character standing.
    struct Case {
        std::string stale;
        std::string text;
    } cases[] = {
        {std::string(40, 'y'), "<column name=\"n\">\xC3\xA4" + euro + "</column>"},
        {repeated(euro, 14), "<column name=\"c\">\xC3\xA9t\xC3\xA9</column>"},   // longer in characters
        {repeated(euro, 40), "<column name=\"c\">\xC3\xA9t\xC3\xA9</column>"},   // shorter
        {repeated("\xC3\xA4", 30), "<column name=\"c\">" + euro + "x" + euro + "</column>"},
    };
    for (const Case& c : cases) {
        for (int clob = 0; clob < 2; ++clob) {
            OCITestSession session;
            OCILobLocator* output = session.makeClob(c.stale);
            OCILobLocator* input = session.makeClob("<row>" + c.text + "</row>");
            Record r = clob ? fromClob(session, input, 0, output) : fromText(session, "<row>" + c.text + "</row>", output);
            EXPECT_EQ(0, r.indicator) << c.text;
            EXPECT_TRUE(r.raised.empty()) << c.text;
            EXPECT_EQ(c.text, r.lobBytes) << c.text << (clob ? " (CLOB)" : " (text)");
            EXPECT_EQ("", session.end());
        }
    }
}

// ---- impApplData_3 ----------------------------------------------------------------

TEST_F(AppData, ACollectionBecomesColumnsOfTheRowString) {
    // Markup characters in a text are escaped, a column without text and number gets null="true",
    // and whole numbers are written without a fraction (7.0 would be 7). NULL objects are left out
    // without disturbing the order of their neighbours: h, NULL i, j gives h and then j.
    struct Case {
        std::vector<Item> items;
        const char* written;
    } cases[] = {
        {{{"a", "x<y&z", std::nullopt}}, "<column name=\"a\">x&lt;y&amp;z</column>"},
        {{{"b", std::nullopt, std::nullopt}}, "<column name=\"b\" null=\"true\"/>"},
        {{{"c", std::nullopt, 2.5}}, "<column name=\"c\">2.5</column>"},
        {{{"d", "t", 7.0}}, "<column name=\"d\">t</column>"},   // the text wins
        {{{"e", std::nullopt, 0.1}}, "<column name=\"e\">0.1</column>"},
        {{{"f", std::nullopt, -1234567.0}}, "<column name=\"f\">-1234567</column>"},
        {{{"g", "1", std::nullopt, -1}}, ""},   // a NULL object: no column
        {{{"h", "1", std::nullopt}, {"i", "2", std::nullopt, -1}, {"j", std::nullopt, 3.0}},
         "<column name=\"h\">1</column><column name=\"j\">3</column>"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        OCITestSession session;
        OCILobLocator* output = session.makeClob(std::string(300, 'o'));
        // Must stay alive until the call has returned, because the OCI collection points at the
        // elements inside this object.
        Collection collection(session, c.items);
        Record r = fromCollection(session, collection.coll, output);
        EXPECT_EQ("", r.fault);
        // The message operands are evaluated only when the check fails, and then raised has at
        // least one entry, so raised[0] can be read. Other checks in these tests rely on the same.
        EXPECT_TRUE(r.raised.empty()) << c.written << ": " << r.raised[0].text;
        EXPECT_EQ(0, r.indicator) << c.written;
        EXPECT_EQ(c.written, r.lobBytes);
        EXPECT_EQ("", session.end());
    }
}

// Each column has 25 characters of markup, its name and 500 characters of value, 533890 bytes in
// all for the 1000 columns. Losing or repeating a part of the output on the way changes the size
// or the text.
TEST_F(AppData, ALargeCollectionIsWrittenWhole) {
    std::vector<Item> items;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "column" + std::to_string(i);
        // The letter changes from column to column and repeats after 26, so values that land under
        // a neighbour's name are noticed.
        const std::string value(500, static_cast<char>('a' + i % 26));
        items.push_back({name, value, std::nullopt});
        expected += "<column name=\"" + name + "\">" + value + "</column>";
    }
    OCITestSession session;
    OCILobLocator* output = session.makeClob("");
    Collection collection(session, items);
    Record r = fromCollection(session, collection.coll, output);
    EXPECT_TRUE(r.raised.empty());
    EXPECT_EQ(0, r.indicator);
    EXPECT_EQ(expected.size(), r.lobBytes.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of half a megabyte;
    // the size check above gives the readable difference.
    EXPECT_TRUE(expected == r.lobBytes);
    EXPECT_EQ("", session.end());
}

// What cannot be written is raised, and the output stays as it was.
TEST_F(AppData, AnElementThatCannotBeWrittenRaisesAndLeavesTheOutput) {
    // Each case has a first element or a CLOB text that is fine by itself, so the unchanged output
    // shows that nothing is written before all elements have been read and checked.
    struct Case {
        const char* what;
        std::vector<Item> items;
        OCIFunction failing;   // count_: none
        // Counts from 1, while the raised text numbers elements from 0: the second OCICollGetElem
        // fails for element 1. The first OCINumberToReal also belongs to element 1, because
        // element 0 has a text and no number to convert.
        int atCall;
        const char* raisedStart;
        std::vector<std::string> named;   // in the raised text
    } cases[] = {
        {"a name with a double quote", {{"a", "1", std::nullopt}, {"a\" null=\"true", "2", std::nullopt}},
         OCIFunction::count_, 0, "ORA-20001: E2508", {"a\" null=\"true"}},
        {"an element that cannot be read", {{"a", "1", std::nullopt}, {"b", "2", std::nullopt}},
         OCIFunction::collGetElem, 2, "ORA-20503: ", {"1", "injected failure of OCICollGetElem"}},
        {"a number that cannot be converted", {{"a", "1", std::nullopt}, {"b", std::nullopt, 4.0}},
         OCIFunction::numberToReal, 1, "ORA-20503: ", {"1", "b", "injected failure of OCINumberToReal"}},
        {"a name that cannot be read", {{"a", "1", std::nullopt}},
         OCIFunction::stringPtr, 1, "ORA-20503: ", {"0", "column name"}},
    };
    for (const auto& c : cases) {
        OCITestSession session;
        OCILobLocator* output = session.makeClob("old row");
        Collection collection(session, c.items);
        // Set only after the collection has been built, so that the count starts with the
        // procedure's own calls.
        if (c.failing != OCIFunction::count_) ociInjectStatus(c.failing, c.atCall, OCI_ERROR);
        Record r = fromCollection(session, collection.coll, output);
        // Cleared before the checks, so that a fault that did not strike cannot hit session.end()
        // or the next case.
        ociClearFaults();
        EXPECT_EQ(-1, r.indicator) << c.what;
        EXPECT_EQ("old row", r.lobBytes) << c.what;
        // Fatal, because the lines below read raised[0].
        ASSERT_EQ(1u, r.raised.size()) << c.what;
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest of the text.
        EXPECT_EQ(0u, r.raised[0].text.rfind(c.raisedStart, 0)) << r.raised[0].text;
        for (const std::string& n : c.named) {
            EXPECT_NE(std::string::npos, r.raised[0].text.find(n)) << r.raised[0].text;
        }
        EXPECT_FALSE(ZELMsg::hasInstance()) << c.what;   // the call's messaging ended
        EXPECT_EQ("", session.end());
    }
}

// ---- applData_1 and applData_2 ----------------------------------------------------

TEST_F(AppData, ColumnsAppendedToACLOBAreReadBackByTheFeeder) {
    OCITestSession session;
    OCILobLocator* row = session.makeClob("");
    // The braced list fixes the order of the four calls, and so the order of the columns in the
    // row.
    std::vector<Record> records = {
        appendText(session, row, "name", std::string("a<b & c")),
        appendNumber(session, row, "size", 0.30000000000000004),
        appendText(session, row, "gone", std::nullopt),
        appendNumber(session, row, "none", std::nullopt),
    };
    for (const Record& r : records) {
        EXPECT_EQ("", r.fault);
        EXPECT_TRUE(r.raised.empty());
        EXPECT_EQ(0, r.indicator);
    }
    const std::string text = lob(session, row);
    // 0.30000000000000004 is written as 0.3, so a number is not kept to its last binary digit. The
    // markup characters of the text are escaped, and a NULL text and a NULL number look the same
    // in the row.
    EXPECT_EQ("<column name=\"name\">a&lt;b &amp; c</column>"
              "<column name=\"size\">0.3</column>"
              "<column name=\"gone\" null=\"true\"/><column name=\"none\" null=\"true\"/>",
              text);

    ZELCategoricalField name{"name", 20, ZEL_CATEGORICAL};
    ZELNumericField size{"size", 20, ZEL_CONTINUOUS};
    ZELCategoricalField gone{"gone", 20, ZEL_CATEGORICAL};
    ZELNumericField none{"none", 20, ZEL_CONTINUOUS};
    ZELDSingleRecordFeeder feeder;
    ZELArray<ZELField*> fields(nullptr, 4);
    fields.addAsLast(&name);
    fields.addAsLast(&size);
    fields.addAsLast(&gone);
    fields.addAsLast(&none);
    feeder.setFields(&fields);
    feeder.allValuesAreValid(0);
    // A negative result means that the record was not accepted; the values below mean something
    // only after a successful parse, hence the fatal check.
    ASSERT_LE(0, feeder.setRecordValues(text.c_str()));
    // The feeder undoes the escaping, so the value is again the text that was passed to
    // applData_1.
    EXPECT_STREQ("a<b & c", name.getStringValue());
    EXPECT_TRUE(size.isValidValue());
    EXPECT_DOUBLE_EQ(0.3, size.value);
    // A null="true" column comes back as an invalid value, for a categorical and a numeric field
    // alike.
    EXPECT_FALSE(gone.isValidValue());
    EXPECT_FALSE(none.isValidValue());
    EXPECT_EQ("", session.end());
}

TEST_F(AppData, AppendingRefusesAQuotedNameAndLeavesTheRow) {
    OCITestSession session;
    OCILobLocator* row = session.makeClob("<column name=\"a\">1</column>");
    // Unescaped, the quote in the first name would end the name attribute, and the rest would be
    // read as an attribute null="true" of the column.
    for (const Record& r : {appendText(session, row, "b\" null=\"true", std::string("2")),
                            appendNumber(session, row, "c\"", 3.0)}) {
        // An append that raises still returns the row with indicator 0, unlike the impApplData
        // procedures, which return NULL on an error.
        EXPECT_EQ(0, r.indicator);
        ASSERT_EQ(1u, r.raised.size());
        EXPECT_EQ(0u, r.raised[0].text.rfind("ORA-20001: E2508", 0)) << r.raised[0].text;
    }
    EXPECT_EQ("<column name=\"a\">1</column>", lob(session, row));
    EXPECT_EQ("", session.end());
}

// ---- passEnvironment ----------------------------------------------------------------

TEST_F(AppData, TraceSettingsPassedFromSQLStartTheNextTrace) {
    // Kept as a pointer and later compared as a pointer: EXPECT_EQ on two char pointers does not
    // compare their texts. A variable newly set in the process environment would give a different
    // address.
    const char* before = std::getenv("ZEL_MX_TRACE");
    OCITestSession session;
    for (const Record& r : {pass(session, "ZEL_MX_TRACE", std::string("DEFAULT")),
                            pass(session, "ZEL_MX_TRACELEVEL", std::string("3"))}) {
        EXPECT_TRUE(r.raised.empty()) << r.raised[0].text;
    }
    EXPECT_EQ(before, std::getenv("ZEL_MX_TRACE"));
    EXPECT_EQ(nullptr, std::getenv("ZEL_MX_TRACELEVEL"));
    std::string value;
    // The setting lives in the table read by zelSystemVariable, not in the process environment,
    // which the two checks above find untouched.
    ASSERT_TRUE(zelSystemVariable("ZEL_MX_TRACELEVEL", value));
    EXPECT_EQ("3", value);

    // The next start of errors and trace writes the default trace file.
    ContextObject object;
    // Settings take effect when messaging starts, not when they are passed: this start picks up
    // level 3 and DEFAULT from the table.
    ASSERT_EQ(0, initializeErrorAndTrace("DM_test", object, 1208, nullptr));
    EXPECT_EQ(3, ZELMsg::cvTraceLevel.load());
    // The test started messaging itself, outside a procedure, and so has to end it; other tests
    // expect that no instance exists.
    ZELMsg::exit();
    EXPECT_TRUE(std::filesystem::exists(dir / "zelMXTrace.log"));
    EXPECT_EQ("", session.end());
}

TEST_F(AppData, OnlyTheSystemsTraceSwitchesCanBeSetFromSQL) {
    // A tab in a value starts a further variable, so "DEFAULT\tZEL_MX_TRACELEVEL=4" sets two. Each
    // name and each value is checked: a path for the trace, the level 5 and a foreign name behind
    // the tab are refused, even when the first part alone would be accepted.
    struct Case {
        const char* name;
        std::optional<std::string> value;
        const char* refused;   // the variable named, or null when accepted
    } cases[] = {
        {"ZEL_MX_TRACE", std::string("/srv/x"), "ZEL_MX_TRACE"},
        {"TMPDIR", std::string("/"), "TMPDIR"},
        {"ZEL_DEBUG", std::string("1"), "ZEL_DEBUG"},
        {"ZEL_MX_TRACELEVEL", std::string("1\tTMPDIR=/"), "TMPDIR"},
        {"ZEL_MX_TRACELEVEL", std::string("5"), "ZEL_MX_TRACELEVEL"},
        {"ZEL_MX_TRACELEVEL", std::string("1\tZEL_MX_TRACE=/tmp/t"), "ZEL_MX_TRACE"},
        {"ZEL_MX_TRACE", std::string("DEFAULT\tLD_PRELOAD"), "LD_PRELOAD"},
        {"ZEL_MX_TRACE", std::string("DEFAULT\tZEL_MX_TRACELEVEL=4"), nullptr},
        {"ZEL_MX_TRACE", std::nullopt, nullptr},   // NULL: the empty value
        {"ZEL_MX_TRACELEVEL", std::string(""), nullptr},
    };
    for (const auto& c : cases) {
        // A value accepted in an earlier case would otherwise still be in the table and break the
        // check that a refused call sets nothing.
        zelClearSystemVariables();
        OCITestSession session;
        Record r = pass(session, c.name, c.value);
        EXPECT_EQ("", r.fault);
        std::string value;
        if (c.refused == nullptr) {
            EXPECT_TRUE(r.raised.empty()) << c.name;
            // Passing NULL or "" still creates an entry: the variable must be found, even though
            // its value is empty.
            EXPECT_TRUE(zelSystemVariable(c.name, value)) << c.name;
            continue;
        }
        ASSERT_EQ(1u, r.raised.size()) << c.name;
        EXPECT_EQ(0u, r.raised[0].text.rfind("ORA-20502: ", 0)) << r.raised[0].text;
        EXPECT_NE(std::string::npos, r.raised[0].text.find(std::string("variable ") + c.refused))
            << r.raised[0].text;
        // Nothing was set: neither the table nor the process environment.
        for (const char* variable : {"ZEL_MX_TRACE", "ZEL_MX_TRACELEVEL", "TMPDIR", "ZEL_DEBUG"}) {
            // TMPDIR is already set in the process environment to the test's directory, so it is
            // checked for its old value there, while the others must be missing from the table.
            if (std::strcmp(variable, "TMPDIR") == 0) {
                EXPECT_EQ(dir.string(), std::getenv("TMPDIR"));
            } else {
                EXPECT_FALSE(zelSystemVariable(variable, value)) << variable;
            }
        }
        EXPECT_FALSE(ZELMsg::hasInstance());
        EXPECT_EQ("", session.end());
    }
    OCITestSession session;
    // The cast gives both list elements the type const char*; a bare nullptr next to a literal
    // would leave the loop's list without a common type.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        Record r = pass(session, name, std::string("x"));   // no name: nothing
        EXPECT_TRUE(r.raised.empty());
    }
}

// ---- memoryFree ----------------------------------------------------------------------

TEST_F(AppData, MemoryFreeDestroysTheSessionsObjectOnce) {
    OCITestSession session;
    // With no object in the session, memoryFree raises an error instead of quietly doing nothing.
    Record none = freeMemory(session);
    ASSERT_EQ(1u, none.raised.size());
    EXPECT_EQ("ORA-20500: There is no memory to be freed", none.raised[0].text);

    // An object that the layer built, with an engine open in it.
    const int released = gOraTestReleases.load();
    session.runOneCall([](OCIExtProcContext* context, int) {
        ocictx handles = handlesOf(context);
        ContextObject* object = nullptr;
        // The result 1 stands for a newly made object. It is stored in the session context under
        // CTX_KEY_SESSION, where memoryFree finds it in a later call.
        EXPECT_EQ(1, checkFirstCall(context, handles, object));
        EXPECT_EQ(0, initializeErrorAndTrace("DM_test", *object, 1208, nullptr));
        // Static, because the handle is still in the object after this lambda has returned. Only
        // its address matters, so the engine is counted as open by hand below.
        static int engine = 0;
        object->treeHandle = &engine;
        ++gOraTestOpenEngines;
        return OCIProcedureResult{};
    });
    ASSERT_NE(nullptr, session.contextValue(CTX_KEY_SESSION));
    Record freed = freeMemory(session);
    EXPECT_TRUE(freed.raised.empty()) << freed.raised[0].text;
    // The key has to be cleared along with the object; a pointer left there would make the second
    // memoryFree release the same object again.
    EXPECT_EQ(nullptr, session.contextValue(CTX_KEY_SESSION));
    EXPECT_EQ(released + 1, gOraTestReleases.load());   // through the maker's release
    EXPECT_FALSE(ZELMsg::hasInstance());
    // One execution after two calls of memoryFree: the first call, which found no object, ran no
    // statement.
    EXPECT_EQ(1, session.executions("BEGIN DBMS_SESSION.FREE_UNUSED_USER_MEMORY; END;"));

    Record again = freeMemory(session);
    ASSERT_EQ(1u, again.raised.size());
    EXPECT_EQ("ORA-20500: There is no memory to be freed", again.raised[0].text);
    EXPECT_EQ("", session.end());
}

// ---- memory exhaustion --------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
// A constant instead of a conditional around the test, so the test's body is compiled in every
// build and only skipped at run time.
constexpr bool kSanitized = false;
#endif

// Caps the address space of this process (a death test's child) a little
// above what it maps now, so that any large allocation fails.
void capAddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned long kilobytes = 0;
    while (std::getline(status, line)) {
        // VmSize is given in kB. substr(7) drops the label, and stoul skips the blanks before the
        // digits and stops at the unit behind them.
        if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoul(line.substr(7));
    }
    // 48 << 10 is 48 MiB in kB, and the outer shift turns kB into bytes: 100000 kB mapped gives
    // 149152 kB, a limit of 152731648 bytes. A further copy of a 64 MiB text cannot fit into that
    // room.
    const rlim_t bytes = static_cast<rlim_t>(kilobytes + (48UL << 10)) << 10;
    // The hard limit is lowered with the soft one, so an ordinary process cannot raise it again.
    // That is why only a child process may call this.
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

// Memory exhaustion is raised as ORA-20022 and is never success: the row
// CLOB stays as it was and a built row is NULL.
TEST_F(AppData, MemoryExhaustionIsRaisedAndLeavesTheCLOB) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve the address space a cap would limit";
    const std::string old = "<column name=\"a\">1</column>";
    // 64 MiB, more than the 48 MiB that the cap leaves free. The text, the session and both CLOBs
    // are made before the cap, so only what the procedures allocate can fail.
    const std::optional<std::string> big = std::string(std::size_t{64} << 20, 'v');
    OCITestSession session;
    OCILobLocator* row = session.makeClob(old);
    OCILobLocator* input = session.makeClob(*big);
    // The block runs in a child process, so neither the cap nor the CLOB calls touch this process.
    // Failed checks in the child would not be reported here, so the outcome is gathered in ok and
    // handed over as the exit code.
    EXPECT_EXIT(
        {
            capAddressSpace();
            const Record appended = appendText(session, row, "b", big);
            const Record built = fromClob(session, input, 0, row);
            const std::string after = lob(session, row);
            bool ok = true;
            for (const Record* r : {&appended, &built}) {
                if (r->raised.size() != 1 || r->raised[0].text != "ORA-20022: Memory is exhausted") {
                    // Goes to stderr because the death test shows the child's stderr when the exit
                    // code is not the expected one.
                    std::fprintf(stderr, "raised %zu: %s\n", r->raised.size(),
                                 r->raised.empty() ? "" : r->raised[0].text.c_str());
                    ok = false;
                }
            }
            ok = ok && appended.indicator == 0 && built.indicator == -1 && after == old;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ("", session.end());
}

// ---- failures of every OCI call -------------------------------------------------------

// A procedure run on a fresh session: its record, the OCI calls it made, and
// what the session held afterwards.
struct ProcedureRun {
    // For a scenario that builds a context object first, this is the record of the measured call
    // only, not of the preparation or the clean-up.
    Record record;
    std::map<int, long> calls;   // by OCIFunction
    std::string rowAfter;        // the row CLOB
    long liveDescriptors = 0;
    std::string end;
};

// Called right before the procedure, to inject a fault that counts from there.
using BeforeCall = std::function<void()>;

std::map<int, long> callCounts() {
    std::map<int, long> counts;
    // count_ is the end mark of the enumeration, not a function, so the loop stops before it.
    // Functions with no calls get an entry as well.
    for (int f = 0; f < static_cast<int>(OCIFunction::count_); ++f) {
        counts[f] = ociCallCount(static_cast<OCIFunction>(f));
    }
    return counts;
}

// Counts the calls of `call` into run.calls.
void measured(ProcedureRun& run, const BeforeCall& beforeCall, const std::function<Record()>& call) {
    // The fault is set first, then the counts are taken, then the procedure runs, so preparation
    // done earlier by the caller is in neither the count nor the fault's reach.
    beforeCall();
    const std::map<int, long> before = callCounts();
    run.record = call();
    // Both snapshots have the same keys, so at() finds each one. A function at 5 before and 8
    // after has made 3 calls.
    for (const auto& [f, n] : callCounts()) run.calls[f] = n - before.at(f);
    // Callers go on to read CLOBs and end the session, which must not run into a fault still
    // waiting.
    ociClearFaults();
}

ProcedureRun runWith(const BeforeCall& beforeCall,
            const std::function<Record(OCITestSession&, OCILobLocator*)>& call) {
    // Each run has its own session and row, so what one injected failure leaves behind cannot
    // influence the next run.
    OCITestSession session;
    OCILobLocator* row = session.makeClob("<column name=\"a\">1</column>");
    ProcedureRun run;
    measured(run, beforeCall, [&] { return call(session, row); });
    run.rowAfter = lob(session, row);
    // Taken before session.end(), for the descriptors still held while the session is alive.
    run.liveDescriptors = session.liveDescriptors();
    run.end = session.end();
    return run;
}

// memoryFree after the layer built an object; a second call frees what a
// failed first call left.
ProcedureRun freeBuiltObject(const BeforeCall& beforeCall) {
    OCITestSession session;
    // Built before the measured part, so injected faults can strike only in memoryFree and not
    // while the object is made.
    session.runOneCall([](OCIExtProcContext* context, int) {
        ocictx handles = handlesOf(context);
        ContextObject* object = nullptr;
        EXPECT_EQ(1, checkFirstCall(context, handles, object));
        return OCIProcedureResult{};
    });
    ProcedureRun run;
    measured(run, beforeCall, [&] { return freeMemory(session); });
    // Its record is dropped on purpose: after a successful first call this one raises that there
    // is nothing to free, which is not what the scenario checks.
    freeMemory(session);
    run.liveDescriptors = session.liveDescriptors();
    run.end = session.end();
    return run;
}

struct Scenario {
    const char* name;
    // Takes the hook as a parameter so that the same scenario can run once without a fault, to
    // count the calls, and then again for each failure.
    std::function<ProcedureRun(const BeforeCall&)> run;
};

TEST_F(AppData, AFailureAtAnyOciCallRaisesAndLeavesNothingLive) {
    // One element with a text, one with a number and one with neither, so the run passes through
    // the three ways of writing a column.
    const std::vector<Item> items = {{"a", "1", std::nullopt}, {"b", std::nullopt, 2.0},
                                     {"c", std::nullopt, std::nullopt}};
    const std::string rowText = "<row><column name=\"x\">1</column></row>";
    const std::vector<Scenario> scenarios = {
        {"impApplData_1", [&](const BeforeCall& b) {
             return runWith(b, [&](OCITestSession& s, OCILobLocator* row) {
                 return fromText(s, rowText, row);
             });
         }},
        {"impApplData_2", [&](const BeforeCall& b) {
             return runWith(b, [&](OCITestSession& s, OCILobLocator* row) {
                 return fromClob(s, s.makeClob(rowText), 0, row);
             });
         }},
        {"impApplData_3", [&](const BeforeCall& b) {
             return runWith(b, [&](OCITestSession& s, OCILobLocator* row) {
                 // Local to the lambda and thus alive until fromCollection has returned, which is
                 // as long as the procedure uses the elements.
                 Collection collection(s, items);
                 return fromCollection(s, collection.coll, row);
             });
         }},
        {"applData_1", [](const BeforeCall& b) {
             return runWith(b, [](OCITestSession& s, OCILobLocator* row) {
                 return appendText(s, row, "b", std::string("2"));
             });
         }},
        {"applData_2", [](const BeforeCall& b) {
             return runWith(b, [](OCITestSession& s, OCILobLocator* row) {
                 return appendNumber(s, row, "b", 2.0);
             });
         }},
        {"passEnvironment", [](const BeforeCall& b) {
             return runWith(b, [](OCITestSession& s, OCILobLocator*) {
                 // A refused name makes even the run without faults raise an error, so this
                 // scenario covers failures inside the reporting of an error.
                 return pass(s, "TMPDIR", std::string("/"));   // refused
             });
         }},
        {"memoryFree", [](const BeforeCall& b) { return freeBuiltObject(b); }},
    };
    // Must be the same text that runWith puts into the row at the start.
    const std::string unchangedRow = "<column name=\"a\">1</column>";
    const int openEngines = gOraTestOpenEngines.load();
    for (const Scenario& scenario : scenarios) {
        // Position 0 keeps the two groups apart: "applData" does not start the name
        // "impApplData_1", so no scenario is in both.
        const bool appends = std::string(scenario.name).rfind("applData", 0) == 0;
        const bool builds = std::string(scenario.name).rfind("impApplData", 0) == 0;
        const ProcedureRun clean = scenario.run([] {});
        ASSERT_EQ("", clean.end) << scenario.name;
        const bool cleanRaises = !clean.record.raised.empty();
        // The clean run gives the range of the faults: a function called 3 times leads to three
        // further runs, failing at call 1, 2 and 3. One that is not called leads to none.
        for (const auto& [f, n] : clean.calls) {
            const auto function = static_cast<OCIFunction>(f);
            // ociepmsg hands the error to the database, so a failure there would remove the very
            // record that is checked below.
            if (function == OCIFunction::ociepmsg) continue;   // the raise itself
            for (long k = 1; k <= n; ++k) {
                const ProcedureRun r = scenario.run(
                    [&] { ociInjectStatus(function, static_cast<int>(k), OCI_ERROR); });
                const std::string injected = ociInjectedErrorText(function);
                const std::string what =
                    std::string(scenario.name) + ": " + injected + " at call " + std::to_string(k);
                EXPECT_EQ("", r.record.fault) << what;
                // A failure at any point gives exactly one error: none is swallowed, and a failure
                // during the clean-up does not raise a second one.
                ASSERT_EQ(1u, r.record.raised.size()) << what;
                // The raised text need not name the injected error in three cases: the clean run
                // already raises its own error, ociepgoe failed and gave no handles to fetch an
                // error text with, or stringPtr failed, which returns a pointer and no status.
                if (!cleanRaises && function != OCIFunction::ociepgoe &&
                    function != OCIFunction::stringPtr) {
                    // Compared from the colon on, so the error code in front may differ. The
                    // injected text must contain a colon, as substr throws otherwise.
                    EXPECT_NE(std::string::npos,
                              r.record.raised[0].text.find(injected.substr(injected.find(':'))))
                        << what << ": " << r.record.raised[0].text;
                }
                if (builds) {
                    EXPECT_EQ(-1, r.record.indicator) << what;
                }
                // Only the appending procedures are held to an unchanged row here; for the
                // building ones the NULL result tells the caller not to use the output.
                if (appends) {
                    EXPECT_EQ(0, r.record.indicator) << what;
                    EXPECT_EQ(unchangedRow, r.rowAfter) << what;
                }
                EXPECT_EQ(0, r.liveDescriptors) << what;
                EXPECT_EQ("", r.end) << what;
            }
        }
    }
    // Compared with the count before the loop instead of with 0, so engines left open by other
    // tests do not matter here.
    EXPECT_EQ(openEngines, gOraTestOpenEngines.load());
}

// ---- the library ------------------------------------------------------------------------

TEST(AppDataLibrary, ExportsItsSevenProceduresAndNothingElseOfOurs) {
    // RTLD_NOW resolves all functions at once, so a missing one fails the load here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols out of the test program's own lookups.
    void* handle = dlopen(ZEL_ORAAPPDATA_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const std::vector<std::string> procedures = {"impApplData_1", "impApplData_2",
                                                 "impApplData_3", "applData_1",
                                                 "applData_2",    "memoryFree",
                                                 "passEnvironment"};
    for (const std::string& name : procedures) {
        // Looked up by plain name, so this also fails when a procedure is exported with a C++
        // mangled name.
        EXPECT_NE(nullptr, dlsym(handle, name.c_str())) << name;
    }
    EXPECT_EQ(0, dlclose(handle));

    const std::string command = std::string("nm -D --defined-only ") + ZEL_ORAAPPDATA_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::vector<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // In a line such as "0000000000001a20 T memoryFree" the name follows the last blank and
        // the type letter stands right before it.
        const std::size_t blank = text.rfind(' ');
        const std::string symbol = text.substr(blank + 1);
        const std::string type = blank >= 2 ? text.substr(blank - 1, 1) : "";
        // Counts defined code, data and read-only symbols, and weak and unique ones too. Inline
        // functions and template instances of C++ often end up as weak symbols, so a library that
        // let them out would fail the comparison.
        if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V" ||
            type == "R" || type == "u") {
            exported.push_back(symbol);
        }
    }
    // A nonzero status means that nm was missing or failed, in which case the list read from the
    // pipe proves nothing.
    EXPECT_EQ(0, pclose(pipe));
    std::sort(exported.begin(), exported.end());
    std::vector<std::string> expected = procedures;
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted, so order does not matter, but a surplus, missing or repeated symbol
    // makes them differ.
    EXPECT_EQ(expected, exported);
}

}  // namespace zel_ora_appdata_test
