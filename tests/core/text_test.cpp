/*
 * Pins the exact results of the text, command-line and version helpers on fixed inputs, edge cases
 * included. The larger tests loop over a table of inputs and expected results and use EXPECT, so
 * one failing row does not hide the rest; ASSERT guards a list's size before the list is indexed.
 * The tests share no mutable state and can run in any order. Within a test, order matters where a
 * position is carried from call to call, and the command-line readers all work on the word list
 * that the splitter returns.
 */
#include "util/CommandLine.h"
#include "util/Text.h"
#include "util/Version.h"

#include <QList>
#include <gtest/gtest.h>

using namespace qv;

namespace {
// Decodes a literal explicitly as UTF-8, so table rows can hold Japanese text as plain char
// pointers.
QString U(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TEST(SplitTokens, ModesAndQuotes) {
    struct Case {
        const char* text;
        // Each character here is a delimiter of its own: ",;" cuts "a;b,c" at both marks.
        const char* delimiters;
        bool trim;
        // Empty open and close marks mean no quoting. With a single delimiter that selects plain
        // cutting, which follows different rules for empty tokens than quoted cutting.
        const char* open;
        const char* close;
        QStringList expected;
    };
    // The two ways of cutting differ on the same text. Plain cutting turns ",a" into an empty
    // token and "a", and keeps the empty token after "a,". Quoted cutting drops an empty token at
    // either end but keeps those in the middle, so "a,,,b" gives four tokens. Quote marks stay in
    // the token, and an unclosed quote runs to the end of the text.
    const QList<Case> cases = {
        // No delimiter in the text: the whole text, trimmed, as one token.
        {"  abc  ", ",", false, "", "", {"abc"}},
        {"", ",", false, "", "", {""}},
        {"a b", "", false, "", "", {"a b"}},
        // Plain cutting: runs of the delimiter count as one; tokens before a delimiter trimmed.
        {"a..b", ".", false, "", "", {"a", "b"}},
        {"3.07", ".", true, "", "", {"3", "07"}},
        {" a , b ,c ", ",", false, "", "", {"a", "b", "c "}},
        {" a , b ,c ", ",", true, "", "", {"a", "b", "c"}},
        {",a", ",", false, "", "", {"", "a"}},
        {"a,", ",", false, "", "", {"a", ""}},
        // Quoted cutting (more than one delimiter, or quotes given).
        {"a,,b", ",", false, "\"", "\"", {"a", "", "b"}},
        {"a,\"b,c\"", ",", false, "\"", "\"", {"a", "\"b,c\""}},
        {"a,,,b", ",", false, "\"", "\"", {"a", "", "", "b"}},
        {"a,b,", ",", false, "\"", "\"", {"a", "b"}},
        {",a", ",", false, "\"", "\"", {"a"}},
        {"x\"y z\"w v", " ", false, "\"", "\"", {"x\"y z\"w", "v"}},
        {"a,\"open b", ",", false, "\"", "\"", {"a", "\"open b"}},
        {"a;b,c", ",;", false, "", "", {"a", "b", "c"}},
        {"k=(a,b),c", ",", false, "(", ")", {"k=(a,b)", "c"}},
        {" a , b ", ",", false, "\"", "\"", {" a ", " b "}},
        {" a , b ", ",", true, "\"", "\"", {"a", "b"}},
        // Trimming removes spaces only, never tabs.
        {"\ta\t,b", ",", true, "\"", "\"", {"\ta\t", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitTokens(U(c.text), U(c.delimiters), c.trim, U(c.open), U(c.close)),
                  c.expected)
            << c.text << " / " << c.delimiters;
    }
}

// 2100 numbers exceed the limit, so cutting stops with the rest left whole in the last token.
// Index 2046 is the last one holding a single number.
TEST(SplitTokens, PlainCuttingStopsAt2048Tokens) {
    QStringList parts;
    for (int i = 0; i < 2100; ++i)
        parts.append(QString::number(i));
    const QStringList tokens = SplitTokens(parts.join(u','), QStringLiteral(","));
    // Must be an ASSERT, because the at() and last() calls below need a list of this size.
    ASSERT_EQ(tokens.size(), kMaxPlainTokens);
    EXPECT_EQ(tokens.at(2046), "2046");
    // Nothing is lost: the last token carries the undivided rest.
    EXPECT_TRUE(tokens.last().startsWith(QStringLiteral("2047,2048,")));
    EXPECT_TRUE(tokens.last().endsWith(QStringLiteral(",2099")));

    // Exactly at the limit there is no rest to carry, so the last token is a plain "2047".
    parts.resize(2048);
    const QStringList exact = SplitTokens(parts.join(u','), QStringLiteral(","));
    ASSERT_EQ(exact.size(), 2048);
    EXPECT_EQ(exact.last(), "2047");
}

TEST(TextHelpers, SmallFunctions) {
    // The index counts from zero; one past the end or below zero gives an empty string.
    EXPECT_EQ(NthToken(QStringLiteral("a, b ,c"), QStringLiteral(","), 1, true), "b");
    EXPECT_EQ(NthToken(QStringLiteral("a,b"), QStringLiteral(","), 2, true), "");
    EXPECT_EQ(NthToken(QStringLiteral("a,b"), QStringLiteral(","), -1, true), "");

    // Counts every character found in the list, ignoring case: a, A, a and the comma make 4.
    EXPECT_EQ(CountChars(QStringLiteral("aAbBa,"), QStringLiteral("a,")), 4);
    // Case is folded but width is not: both full-width letters count, the ASCII A does not.
    EXPECT_EQ(CountChars(QStringLiteral("ＡａA"), QStringLiteral("ａ")), 2);
    EXPECT_EQ(CountChars(QString(), QStringLiteral("a")), 0);

    // The third argument separates the items to remove, so an item can be longer than one
    // character and a comma can be an item itself.
    EXPECT_EQ(RemoveListed(QStringLiteral("1,000円(税込)"), QStringLiteral("円|(税込)|,"),
                           QStringLiteral("|")),
              "1000");
    // The empty item between the two bars is skipped.
    EXPECT_EQ(RemoveListed(QStringLiteral("aXbYc"), QStringLiteral("X||Y"), QStringLiteral("|")),
              "abc");

    // The outer pair goes first, then each doubled quote inside becomes one. Without an outer pair
    // nothing changes, doubled quotes included, and a lone quote mark does not count as a pair.
    EXPECT_EQ(Unquote(QStringLiteral("\"say \"\"hi\"\"\"")), "say \"hi\"");
    EXPECT_EQ(Unquote(QStringLiteral("\"\"")), "");
    EXPECT_EQ(Unquote(QStringLiteral("\"")), "\"");
    EXPECT_EQ(Unquote(QStringLiteral("\"abc")), "\"abc");
    EXPECT_EQ(Unquote(QStringLiteral("a\"\"b")), "a\"\"b");

    EXPECT_EQ(PadLeft(7, u'0', 2), "07");
    // The text is trimmed before padding: "42" gets three spaces to reach width 5.
    EXPECT_EQ(PadLeft(QStringLiteral(" 42 "), u' ', 5), "   42");
    // A result longer than the width keeps its rightmost characters.
    EXPECT_EQ(PadLeft(12345, u'0', 3), "345");
    EXPECT_EQ(PadLeft(5, u'0', 0), "");

    // Case is ignored but spaces are not, and a number such as -1 does not count as true.
    EXPECT_TRUE(TextToBool(QStringLiteral("TRUE")));
    EXPECT_TRUE(TextToBool(QStringLiteral("true")));
    EXPECT_FALSE(TextToBool(QStringLiteral("False")));
    EXPECT_FALSE(TextToBool(QStringLiteral("-1")));
    EXPECT_FALSE(TextToBool(QStringLiteral(" true")));
}

// A sign survives only ahead of the digits, so "1-2" becomes "12". Commas are kept only after a
// digit has been seen: "-,100" loses its comma, "1,000" does not.
TEST(TextHelpers, NumericFilter) {
    const QList<QPair<QString, QString>> cases = {
        {U("1,234円"), "1,234"},
        {U("-12.5 yen"), "-12.5"},
        {U("+3"), "+3"},
        {U(",,1,000"), "1,000"},
        {U("現在価格：5,000"), "5,000"},
        {U("1-2"), "12"},
        {U("-,100"), "-100"},
        {U("abc"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumericFilter(c.first), c.second) << c.first.toStdString();
}

// Positions count from one. The first line fills 1 to 5 and its CR LF 6 and 7, so the next line
// starts at 8. The returned line is trimmed.
TEST(TextHelpers, NextLineWalksCrLfLines) {
    const QString text = QStringLiteral(" one \r\ntwo\r\n\r\nthree");
    int pos = 1;
    EXPECT_EQ(NextLine(text, pos), "one");
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(NextLine(text, pos), "two");
    // A blank line also returns an empty string, so callers must detect the end by the position,
    // not by the result.
    EXPECT_EQ(NextLine(text, pos), "");
    EXPECT_EQ(NextLine(text, pos), "three");
    EXPECT_EQ(pos, text.size() + 1);
    // Once past the end, further calls return empty text and leave the position at size + 1.
    EXPECT_EQ(NextLine(text, pos), "");
    EXPECT_EQ(pos, text.size() + 1);
    int zero = 0;
    EXPECT_EQ(NextLine(text, zero), "");
}

// Classes are single bits. The rows sit on both sides of range edges, and some ranges have holes:
// 0x30FB lies among the katakana yet gives 1024, not 2.
TEST(CharClass, ClassBoundaries) {
    struct Case {
        char16_t c;
        int cls;
    };
    const Case cases[] = {
        {0x3040, 1},    {0x309F, 1},    {u'あ', 1},     {0x30A0, 2},    {0x30FA, 2},
        {0x30FB, 1024}, {0x30FC, 2},    {0x30FF, 2},    {0xFF10, 4},    {0xFF19, 4},
        {0xFF21, 8},    {0xFF3A, 8},    {0xFF41, 16},   {0xFF5A, 16},   {u'0', 32},
        {u'9', 32},     {u'A', 64},     {u'Z', 64},     {u'a', 128},    {u'z', 128},
        {0x00A5, 512},  {0x00A6, 256},  {0x00DF, 256},  {0x00E0, 512},  {0x00FF, 512},
        {u' ', 512},    {u'/', 512},    {0x007F, 512},  {0x001F, 2048}, {0x0009, 2048},
        {0x2000, 1024}, {0x303F, 1024}, {0x3000, 1024}, {0xFF00, 1024}, {0xFF0F, 1024},
        {0xFF1A, 1024}, {0xFF20, 1024}, {0xFF3B, 1024}, {0xFF40, 1024}, {0xFF5B, 1024},
        {0xFF65, 1024}, {0xFF66, 2048}, {0xFF9D, 2048}, {0xFF9E, 1024}, {0xFFFF, 1024},
        {u'漢', 2048},  {0x0100, 2048}, {0x1FFF, 2048}, {0xD800, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharClass(QChar(c.c)), c.cls) << std::hex << int(c.c);

    // For a string the classes of its characters are combined with OR, so "aA1" gives 32 + 64 +
    // 128 = 224 and an empty string gives 0.
    EXPECT_EQ(CharClass(QString()), 0);
    EXPECT_EQ(CharClass(QStringLiteral("aA1")), 32 | 64 | 128);
    EXPECT_EQ(CharClass(QStringLiteral("あア漢")), 1 | 2 | 2048);
}

TEST(TextHelpers, NumberHelpers) {
    EXPECT_EQ(Larger(3, 5), 5);
    EXPECT_EQ(Smaller(3, 5), 3);
    EXPECT_EQ(Clamp(15, 0, 10), 10);
    EXPECT_EQ(Clamp(-1, 0, 10), 0);
    EXPECT_EQ(Clamp(5, 0, 10), 5);
    // On a tie the first position wins. An empty list gives -1, and a lone negative value is still
    // found.
    EXPECT_EQ(IndexOfLargest(QList<int>{3, 9, 1, 9}), 1);
    EXPECT_EQ(IndexOfLargest(QList<int>{-5}), 0);
    EXPECT_EQ(IndexOfLargest(QList<int>{}), -1);
}

// The ampersand entity is decoded before the others, so "&amp;lt;" becomes "&lt;" and then "<".
// Its own result is not decoded again, which leaves "&amp;amp;" as "&amp;". Unknown entities pass
// through unchanged.
TEST(TextHelpers, DecodeHtmlEntities) {
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("&amp;amp;"), QStringLiteral("&amp;")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("<")},
        {QStringLiteral("&quot;x&quot; &lt;b&gt;&nbsp;&#39;&copy;"),
         QStringLiteral("\"x\" <b> '(C)")},
        {U("a〜b"), U("a～b")},
        {QStringLiteral("&unknown; & plain"), QStringLiteral("&unknown; & plain")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(c.first), c.second) << c.first.toStdString();
}

TEST(TextHelpers, MarkerCleanUps) {
    // Here every character of the second argument is removed on its own; the comma is one of them,
    // not a separator.
    EXPECT_EQ(RemoveChars(U("1,500円"), U("円,")), "1500");
    EXPECT_EQ(RemoveChars(QStringLiteral("abc"), QString()), "abc");

    EXPECT_EQ(ReplaceList(QStringLiteral("a%2Fb%2fc"), QStringLiteral("%2F,%2f"),
                          QStringLiteral("/,/"), QStringLiteral(",")),
              "a/b/c");
    // A missing or empty replacement removes; an empty search text is ignored.
    EXPECT_EQ(ReplaceList(QStringLiteral("x-y_z"), QStringLiteral("-,_"), QStringLiteral("+"),
                          QStringLiteral(",")),
              "x+yz");
    // Pairs are matched by position: Q belongs to the empty search text and is dropped with it,
    // while b gets the empty replacement.
    EXPECT_EQ(ReplaceList(QStringLiteral("abc"), QStringLiteral(",b"), QStringLiteral("Q,"),
                          QStringLiteral(",")),
              "ac");
    // Replacements run in order, so a later search sees earlier results.
    EXPECT_EQ(ReplaceList(QStringLiteral("ab"), QStringLiteral("a|b"), QStringLiteral("b|c"),
                          QStringLiteral("|")),
              "cc");

    // Outer spaces are stripped first, then outer tabs, once each. Spaces that come to light under
    // the tabs therefore stay, as in " x ".
    EXPECT_EQ(TrimBlank(QStringLiteral("\t x \t")), " x ");
    EXPECT_EQ(TrimBlank(QStringLiteral("  \t\tx\t  ")), "x");
    EXPECT_EQ(TrimBlank(QStringLiteral(" \t ")), "");
    EXPECT_EQ(TrimBlank(QStringLiteral("\t \t")), " ");
    EXPECT_EQ(TrimBlank(QString()), "");
}

// A comma needs a digit on both sides and may not follow the decimal point. Outer spaces, a sign
// and a missing digit before the point are accepted; exponents and hex are not.
TEST(TextHelpers, IsNumericText) {
    for (const char* yes : {"0", "12", "-3", "+4.5", "1,000", "1,000.25", " 7 ", ".5"})
        EXPECT_TRUE(IsNumericText(U(yes))) << yes;
    for (const char* no : {"", "-", "1,", ",1", "1,,0", "1.2.3", "1e3", "12円", "0x10", "1.0,0"})
        EXPECT_FALSE(IsNumericText(U(no))) << no;
}

TEST(CommandLine, Readers) {
    // Quotes group words and remain in the result, and the double space after /BID yields no empty
    // word.
    const QStringList words = SplitCommandLine(QStringLiteral(
        "/BID  /url http://a.example/x?y=1 \"two words\" /account=\"Name With Space\" "
        "\"/home/u/My Lists/sale.QVTASK\" /log=out.log /time 30"));
    EXPECT_EQ(words,
              (QStringList{"/BID", "/url", "http://a.example/x?y=1", "\"two words\"",
                           "/account=\"Name With Space\"", "\"/home/u/My Lists/sale.QVTASK\"",
                           "/log=out.log", "/time", "30"}));

    // Returns the matching word as typed, without its quotes, or an empty string. Matching ignores
    // case, and a leading star matches by the word's ending.
    EXPECT_EQ(OptionPresent(words, QStringLiteral("/bid")), "/BID");
    EXPECT_EQ(OptionPresent(words, QStringLiteral("*.qvtask")), "/home/u/My Lists/sale.QVTASK");
    EXPECT_EQ(OptionPresent(words, QStringLiteral("/auto")), "");

    // The value runs over all following words up to the next one starting with a slash, joined by
    // a space with quotes kept. Here it stops at /account.
    EXPECT_EQ(OptionValue(words, QStringLiteral("/URL")), "http://a.example/x?y=1 \"two words\"");
    EXPECT_EQ(OptionValue(words, QStringLiteral("/time")), "30");
    // An option without a value and an absent option both read as empty, so presence has to be
    // tested separately.
    EXPECT_EQ(OptionValue(words, QStringLiteral("/bid")), "");
    EXPECT_EQ(OptionValue(words, QStringLiteral("/price")), "");
    EXPECT_EQ(OptionValue(QStringList{"/a", "/url"}, QStringLiteral("/url")), "");

    EXPECT_EQ(AssignmentValue(words, QStringLiteral("/ACCOUNT")), "Name With Space");
    EXPECT_EQ(AssignmentValue(words, QStringLiteral("/log")), "out.log");
    // The whole name before the equals sign must match; "/lo" does not find "/log".
    EXPECT_EQ(AssignmentValue(words, QStringLiteral("/lo")), "");
    EXPECT_EQ(AssignmentValue(words, QStringLiteral("/pw")), "");

    EXPECT_TRUE(SplitCommandLine(QString()).isEmpty());
}

// Only the first number is followed by a point; the other two are joined unpadded, so 12 and 3
// read as "123".
TEST(Version, Text) {
    EXPECT_EQ(VersionText(3, 0, 7), "3.07");
    EXPECT_EQ(VersionText(3, 7, 0), "3.70");
    EXPECT_EQ(VersionText(1, 12, 3), "1.123");
}
