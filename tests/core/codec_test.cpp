#include "util/Codec.h"
#include "util/Currency.h"
#include "util/OleDate.h"
#include "util/Wildcard.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Codec, ShiftJisAndEucRoundTripJapanese)
{
    const QString text = QStringLiteral("あいう漢字ｱｲ～①髙");
    EXPECT_EQ(ToShiftJis(QStringLiteral("あ")), QByteArray("\x82\xa0"));
    EXPECT_EQ(FromShiftJis(ToShiftJis(text)), text);
    EXPECT_EQ(ToEucJp(QStringLiteral("あ")), QByteArray("\xa4\xa2"));
    EXPECT_EQ(FromEucJp(ToEucJp(QStringLiteral("あいう漢字"))), QStringLiteral("あいう漢字"));
    EXPECT_FALSE(FitsShiftJis(QStringLiteral("😀")));
}

TEST(Currency, TextConversions)
{
    EXPECT_EQ(CurrencyToText(YenToCurrency(1500)), "1500");
    EXPECT_EQ(CurrencyToText(15005000), "1500.5");
    EXPECT_EQ(CurrencyToText(-30000), "-3");
    EXPECT_EQ(CurrencyFromText(" 1500 "), YenToCurrency(1500));
    EXPECT_EQ(CurrencyFromText("1500.25"), 15002500);
    EXPECT_FALSE(CurrencyFromText("1,500").has_value());
    EXPECT_FALSE(CurrencyFromText("").has_value());
    EXPECT_FALSE(CurrencyFromText("99999999999999999999").has_value());
    EXPECT_EQ(CurrencyToYenRounded(15005000), 1501);
}

TEST(OleDate, RoundTripsAndKnownValues)
{
    EXPECT_EQ(DateTimeToOle(ZeroDate()), 0.0);
    EXPECT_EQ(DateTimeToOle(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    EXPECT_EQ(DateTimeToOle(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(OleToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime t(QDate(2026, 12, 14), QTime(23, 59, 59));
    EXPECT_EQ(OleToDateTime(DateTimeToOle(t)), t);
}

TEST(Wildcard, LikeOperatorRules)
{
    struct Case { const char* text; const char* pattern; bool match; };
    const Case cases[] = {
        {"NoBid=True", "NoBid=*", true}, {"FromHtml=True", "NoBid=*", false},
        {"abc", "a?c", true}, {"a1c", "a#c", true}, {"abc", "a#c", false},
        {"b", "[a-c]", true}, {"d", "[!a-c]", true}, {"b", "[!a-c]", false},
        {"xhttp://a/b", "*http://a/b", true}, {"http://a/bx", "*http://a/b", false},
        {"ABC", "abc", false}, {"", "*", true}, {"[", "[", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LikeMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " ~ " << c.pattern;
}
