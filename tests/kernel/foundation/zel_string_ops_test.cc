/*
 * Checks searching, editing, word splitting, blank stripping and stream input of ZELString, mostly
 * by comparing the resulting bytes with literals. Most tests pass their body to onFreshThread,
 * because the bytes of a string depend on the default converter of the running thread, and one
 * test replaces that converter. Positions and lengths count UTF-16 units, except in leftJustify,
 * whose width counts bytes. Accented letters and surrogate pairs therefore appear throughout,
 * since units, bytes and characters differ there.
 */
#include <memory>
#include <sstream>
#include <vector>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/foundation/zel_string_test_util.h"

namespace zel_string_ops_test {

// Every test runs on a thread of its own whose default converter is UTF-8
// unless the test sets another.

TEST(StringSearch, FindsUnitPositions) {
    onFreshThread([] {
        ZELString s("\xC3\xA9" "abcabc");   // é then abcabc: positions count units, not bytes
        // The é is unit 0, so abc starts at 1 and 4, and a search from 2 finds the second one. An
        // empty needle, or a start at or past the length of 7, gives npos.
        struct Case { const char* needle; unsigned start; unsigned at; } cases[] = {
            {"abc", 0, 1}, {"abc", 2, 4}, {"abc", 5, ZELString::npos}, {"c", 0, 3},
            {"\xC3\xA9", 0, 0}, {"x", 0, ZELString::npos}, {"", 0, ZELString::npos},
            {"a", 7, ZELString::npos}, {"a", 100, ZELString::npos},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.at, s.find(ZELString(c.needle), c.start)) << c.needle << " from " << c.start;
        }
        EXPECT_EQ(6u, s.find('c', 4));
        EXPECT_EQ(ZELString::npos, ZELString().find(ZELString("a")));
    });
}

TEST(StringSearch, CountsNonOverlappingOccurrences) {
    onFreshThread([] {
        EXPECT_EQ(2u, ZELString("aaaa").occurrencesOf(ZELString("aa")));
        // After the match at 0 the search resumes at 2, where a single a is left, so the count is
        // 1 and not 2.
        EXPECT_EQ(1u, ZELString("aaa").occurrencesOf(ZELString("aa")));
        // An empty pattern counts as absent; it has no length by which a search could advance.
        EXPECT_EQ(0u, ZELString("abc").occurrencesOf(ZELString("")));
        EXPECT_EQ(3u, ZELString("x\xC3\xA9x\xC3\xA9x").occurrencesOf(ZELString("x")));
    });
}

TEST(StringSubstr, TakesUnitsAndStopsAtTheEnd) {
    onFreshThread([] {
        ZELString s("\xC3\xA9t\xC3\xA9");   // été: 3 units, 5 bytes
        // A length that runs past the end is cut to the text, and a start at or beyond the end
        // gives an empty string instead of an error.
        struct Case { unsigned pos, len; const char* result; } cases[] = {
            {0, ZELString::npos, "\xC3\xA9t\xC3\xA9"}, {1, 1, "t"}, {1, 100, "t\xC3\xA9"},
            {2, ZELString::npos, "\xC3\xA9"}, {3, 1, ""}, {4000000, 2, ""}, {0, 0, ""},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.result, bytes(s.substr(c.pos, c.len))) << c.pos << "," << c.len;
        }
    });
}

TEST(StringEdit, InsertAndReplaceWorkOnUnits) {
    onFreshThread([] {
        struct Case { const char* text; unsigned pos, len; const char* with; const char* result; } cases[] = {
            {"\xC3\xA9z", 1, 0, "ab", "\xC3\xA9" "abz"},   // insert after the é
            {"abc", 99, 0, "d", "abcd"},                    // beyond the end appends
            {"abc", 1, 1, "XYZ", "aXYZc"},
            {"abc", 1, 99, "", "a"},                        // len cut to the text
            {"abc", 0, 3, "", ""},
            {"", 0, 0, "new", "new"},
            {"abc", 1, 0, "", "abc"},                       // nothing to do
        };
        for (const auto& c : cases) {
            ZELString s(c.text);
            // A copy made before the edit must still show the old text afterwards, even if copies
            // share their storage.
            ZELString sharer(s);
            s.replace(c.pos, c.len, ZELString(c.with));
            EXPECT_EQ(c.result, bytes(s)) << c.text << " " << c.pos << " " << c.len;
            EXPECT_EQ(c.text, bytes(sharer));
        }
        ZELString t("ac");
        t.insert(1, ZELString("b"));
        // This overload takes a count and a character: two dashes go in front of abc.
        t.insert(0, 2u, '-');
        EXPECT_EQ("--abc", bytes(t));
        ZELString self("ab");
        // Source and target are the same string, so its text must be read before it is changed: a,
        // then ab, then b.
        self.insert(1, self);
        EXPECT_EQ("aabb", bytes(self));
    });
}

TEST(StringEdit, EditsRebuildTheTextInTheThreadsCodePage) {
    onFreshThread([] {
        // The switch affects later strings on this thread, so it comes before the converter is
        // fetched and the strings are built.
        ASSERT_EQ(0, ZELString::setDefaultConverter(37));
        UConverter& ebcdic = ZELString::getDefaultConverter();
        ZELString s(ZELUTF16ptr(u"\u00e9t\u00e9"), ebcdic);
        // In this code page é is 0x51, t is 0xA3 and the dash 0x60, so an edit that rebuilt the
        // text as UTF-8 would fail here.
        EXPECT_EQ("\x51\xA3\x51", bytes(s));
        s.replace(1, 1, ZELString(ZELUTF16ptr(u"-"), ebcdic));
        EXPECT_EQ("\x51\x60\x51", bytes(s));
        EXPECT_EQ(u"\u00e9-\u00e9", units(s.asUTF16(ebcdic)));
    });
}

TEST(StringEdit, ToUpperFollowsTheLocale) {
    onFreshThread([] {
        ZELLocale german(new icu::Locale("de", "DE"));
        ZELString s("stra\xC3\x9F" "e");   // straße
        // Upper case can be longer: ß becomes SS, turning six units into seven.
        s.toUpper(german);
        EXPECT_EQ("STRASSE", bytes(s));
        ZELLocale turkish(new icu::Locale("tr", "TR"));
        ZELString i("i");
        i.toUpper(turkish);
        EXPECT_EQ("\xC4\xB0", bytes(i));   // dotted capital I
        ZELString empty;
        empty.toUpper(german);
        EXPECT_EQ("", bytes(empty));
    });
}

TEST(StringEdit, LeftJustifyPadsOrCutsWholeCharacters) {
    onFreshThread([] {
        // The width n is in bytes, and a character that does not fit whole is dropped and its room
        // padded. Two é take 4 bytes; at width 3 one stays, using 2, and one dot fills the rest.
        struct Case { const char* text; unsigned n; const char* result; } cases[] = {
            {"a", 3, "a.."},
            {"abcdef", 3, "abc"},
            {"abc", 3, "abc"},
            {"abc", 0, ""},
            {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9."},              // no half é
            {"a\xF0\x9D\x84\x9E" "b", 3, "a.."},               // no half surrogate pair
            {"a\xF0\x9D\x84\x9E" "b", 5, "a\xF0\x9D\x84\x9E"},
        };
        for (const auto& c : cases) {
            ZELString s(c.text);
            s.leftJustify(c.n, '.');
            EXPECT_EQ(c.result, bytes(s)) << c.text << " to " << c.n;
        }
    });
}

TEST(StringWords, CountsAndTakesWordsSeparatedByAnyBlank) {
    onFreshThread([] {
        ZELString s("  alpha beta");
        // Leading blanks do not produce an empty first word. Words are numbered from 1, and number
        // 0 or one past the last gives an empty string.
        EXPECT_EQ(2u, s.numWords());
        EXPECT_EQ("alpha", bytes(s.word(1)));
        EXPECT_EQ("beta", bytes(s.word(2)));
        EXPECT_EQ("", bytes(s.word(3)));
        EXPECT_EQ("", bytes(s.word(0)));
        // Tab, no-break-free ideographic space (U+3000) and line separator split too.
        ZELString mixed("a\tb\xE3\x80\x80" "c\xE2\x80\xA8" "d ");
        EXPECT_EQ(4u, mixed.numWords());
        EXPECT_EQ("c", bytes(mixed.word(3)));
        EXPECT_EQ(0u, ZELString().numWords());
        EXPECT_EQ(0u, ZELString("   ").numWords());
    });
}

TEST(StringWords, IteratorYieldsEveryWordAndOwnsItsUnits) {
    onFreshThread([] {
        ZELString s(" one  two\xE3\x80\x80three ");
        ZELString::WordIterator it(s);
        s.append("four");                           // the iterator keeps its own units
        s.asUTF8(ZELString::getDefaultConverter());
        // The text ends in a blank, yet the loop must stop after three words. So next() has to
        // step over the blanks behind a word too, or a fourth, empty word would be collected.
        std::vector<std::string> words;
        while (it.position < it.size) words.push_back(bytes(it.next()));
        EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), words);
        EXPECT_EQ("", bytes(it.next()));

        it.reset();
        // The caller owns the returned array and must free it with delete[]. It shares its
        // position with next(), so the next() call below skips two; at the end it returns an empty
        // text, not null.
        std::unique_ptr<char[]> first(it.createNextWord());
        EXPECT_STREQ("one", first.get());
        it.next();
        std::unique_ptr<char[]> third(it.createNextWord());
        EXPECT_STREQ("three", third.get());
        std::unique_ptr<char[]> end(it.createNextWord());
        EXPECT_STREQ("", end.get());
    });
}

TEST(StringBlanks, StripsBlankCodePointsAtEitherEnd) {
    onFreshThread([] {
        struct Case { const char* text; const char* leading; const char* trailing; } cases[] = {
            {"  ab  ", "ab  ", "  ab"},
            {" ", "", ""},                                       // one blank too
            {"  ", "", ""},
            {"a", "a", "a"},
            {"", "", ""},
            {"\xE3\x80\x80x\xE2\x80\xA8", "x\xE2\x80\xA8", "\xE3\x80\x80x"},   // ICU white space
            {"x\xF0\x9D\x84\x9E ", "x\xF0\x9D\x84\x9E ", "x\xF0\x9D\x84\x9E"}, // pair tested whole
        };
        // Kept as an address: EXPECT_EQ on two char pointers compares the pointers, so a string
        // stripped to nothing must use the same empty text as a default-constructed one.
        const char* emptyRep = ZELString().c_str();
        for (const auto& c : cases) {
            // Stripping changes the string itself, so each variant starts from its own copy of the
            // text.
            ZELString lead(c.text), trail(c.text), both(c.text);
            EXPECT_EQ(c.leading, bytes(lead.stripLeadingBlanks())) << '"' << c.text << '"';
            EXPECT_EQ(c.trailing, bytes(trail.stripTrailingBlanks())) << '"' << c.text << '"';
            both.stripBlanks();
            if (both.empty()) {
                EXPECT_EQ(emptyRep, both.c_str()) << '"' << c.text << '"';
            }
        }
        // A null pointer is accepted and counts as blank, like an empty text.
        EXPECT_EQ(1, zelIsNullOrOnlyBlanks(nullptr));
        EXPECT_EQ(1, zelIsNullOrOnlyBlanks(""));
        EXPECT_EQ(1, zelIsNullOrOnlyBlanks(" \t\xE3\x80\x80"));
        EXPECT_EQ(0, zelIsNullOrOnlyBlanks(" x "));
    });
}

TEST(StringStreams, ExtractionReadsOneWordWithinTheWidth) {
    std::istringstream in("  first second\tthird");
    ZELString s;
    in >> s;
    EXPECT_EQ("first", bytes(s));
    // A width of 4 admits three characters, as when reading into a char array with room for the
    // terminator. The rest of second stays in the stream for the next read, and the width drops
    // back to 0.
    in.width(4);
    in >> s;
    EXPECT_EQ("sec", bytes(s));
    EXPECT_EQ(0, in.width());
    in >> s;
    EXPECT_EQ("ond", bytes(s));
    in >> s;
    EXPECT_EQ("third", bytes(s));
    // The last word ends at the end of input, which sets eof but not fail. Only the next read,
    // finding no word, fails, and it empties s.
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
    in >> s;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ("", bytes(s));

    std::istringstream noskip(" x");
    noskip >> std::noskipws >> s;
    // Without skipping, the leading blank ends the word before it begins, and reading no
    // characters counts as failure.
    EXPECT_TRUE(noskip.fail());
}

TEST(StringStreams, GetlineKeepsALastLineWithoutDelimiter) {
    std::istringstream in("one\n\nlast");
    std::vector<std::string> lines;
    ZELString line;
    while (getline(in, line)) lines.push_back(bytes(line));
    // An empty line is still a line, and the text after the last newline counts too; the loop ends
    // when a read gets nothing more.
    EXPECT_EQ((std::vector<std::string>{"one", "", "last"}), lines);
    std::istringstream csv("a;b");
    getline(csv, line, ';');
    // The delimiter is not stored in the line.
    EXPECT_EQ("a", bytes(line));
}

}  // namespace zel_string_ops_test
