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

namespace {
// The characters that Linux input methods, EUC-JP and UTF-8 pages give for JIS X 0208 signs
// whose code page 932 form is another code point; and that form.
struct LinuxForm {
    char16_t given, cp932;
    const char* sjis;
};
const LinuxForm kLinuxForms[] = {
    {0x301C, 0xFF5E, "\x81\x60"}, // WAVE DASH -> FULLWIDTH TILDE
    {0x2212, 0xFF0D, "\x81\x7C"}, // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    {0x2016, 0x2225, "\x81\x61"}, // DOUBLE VERTICAL LINE -> PARALLEL TO
    {0x00A2, 0xFFE0, "\x81\x91"}, // CENT SIGN
    {0x00A3, 0xFFE1, "\x81\x92"}, // POUND SIGN
    {0x00AC, 0xFFE2, "\x81\xCA"}, // NOT SIGN
    {0x2014, 0x2015, "\x81\x5C"}, // EM DASH -> HORIZONTAL BAR
    {0x00A5, 0xFFE5, "\x81\x8F"}, // YEN SIGN (JIS X 0201) -> FULLWIDTH YEN SIGN
    {0x203E, 0xFFE3, "\x81\x50"}, // OVERLINE (JIS X 0201) -> FULLWIDTH MACRON
    {0x00A6, 0xFFE4, "\xFA\x55"}, // BROKEN BAR (JIS X 0212) -> FULLWIDTH BROKEN BAR
};
} // namespace

TEST(Codec, LinuxFormsBecomeTheirCodePage932Forms)
{
    // "10〜20" typed on Linux: the wave dash is written as code page 932's tilde, never FC FC.
    EXPECT_EQ(ToShiftJis(QString::fromUtf8("10\u301C20")), QByteArray("10\x81\x60" "20"));
    EXPECT_EQ(ToEucJp(QString::fromUtf8("10\u301C20")), QByteArray("10\xA1\xC1" "20"));
    ShiftJisCodec codec;
    for (const LinuxForm& f : kLinuxForms) {
        const QString given(QChar(f.given)), cp932(QChar(f.cp932));
        EXPECT_EQ(ToShiftJis(given), QByteArray(f.sjis)) << std::hex << int(f.given);
        EXPECT_EQ(ToShiftJis(cp932), QByteArray(f.sjis)) << std::hex << int(f.cp932);
        EXPECT_EQ(codec.Encode(QStringLiteral("a") + given), QByteArray("a") + f.sjis)
            << std::hex << int(f.given);
        EXPECT_EQ(FromShiftJis(ToShiftJis(given)), cp932) << std::hex << int(f.given);
        EXPECT_EQ(FoldToShiftJis(given), cp932) << std::hex << int(f.given);
        if (f.given != 0x00A6) { // the broken bar has no JIS X 0208 place
            EXPECT_EQ(FromEucJp(ToEucJp(given)), cp932) << std::hex << int(f.given);
        }
    }
    // A no-break space from a web page is a space.
    EXPECT_EQ(ToShiftJis(QString::fromUtf8("a\u00A0b")), QByteArray("a b"));
}

TEST(Codec, WhatCannotBeMappedBecomesAQuestionMark)
{
    const QString lone(QChar(0xDC00));
    const QString cases[] = {
        QString::fromUtf8("😀"),       QString::fromUtf8("é"),      QString::fromUtf8("\u2013"),
        QString(QChar(0xFEFF)),        QString(QChar(0x200B)),    QString(QChar(0xFFFD)),
        QString::fromUtf8("\U00020B9F"), lone,
    };
    ShiftJisCodec codec;
    for (const QString& c : cases) {
        const QString text = QStringLiteral("x") + c + QStringLiteral("あ");
        const QByteArray expected("x?\x82\xA0");
        EXPECT_EQ(ToShiftJis(text), expected) << text.toStdString();
        EXPECT_EQ(codec.Encode(text), expected) << text.toStdString();
        EXPECT_EQ(FoldToShiftJis(text), QString::fromUtf8("x?あ")) << text.toStdString();
        EXPECT_FALSE(FitsShiftJis(text)) << text.toStdString();
    }
    EXPECT_EQ(ToEucJp(QString::fromUtf8("x😀あ")), QByteArray("x?\xA4\xA2"));
    // Code page 932's own characters, vendor rows included, are written as they are.
    const QString own = QString::fromUtf8("～－∥￠￡￢―①髙﨑ｱ\\~");
    EXPECT_TRUE(FitsShiftJis(own));
    EXPECT_EQ(FoldToShiftJis(own), own);
}

TEST(Codec, ControlCodesAreTheirOwnBytes)
{
    // Code page 932 maps every byte below 80 to itself; IBM's table behind the converter
    // swaps 1A, 1C and 7F. Found by the task-list and INI fuzz targets: a title holding one of
    // them read back as another.
    const QString controls = QString(QChar(0x1A)) + QChar(0x1C) + QChar(0x7F);
    const QByteArray bytes("\x1A\x1C\x7F");
    ShiftJisCodec codec;
    for (const QString& prefix : {QString(), QString::fromUtf8("あ")}) {
        const QByteArray expected = ToShiftJis(prefix) + bytes;
        EXPECT_EQ(ToShiftJis(prefix + controls), expected);
        EXPECT_EQ(codec.Encode(prefix + controls), expected);
        EXPECT_EQ(FromShiftJis(expected), prefix + controls);
        EXPECT_EQ(codec.Decode(expected), prefix + controls);
        EXPECT_EQ(FromEucJp(ToEucJp(prefix + controls)), prefix + controls);
    }
}

TEST(Codec, EveryByteReadIsACharacter)
{
    // An invalid byte, and a first byte of a pair at the very end, read as U+FFFD: never
    // dropped, never a control code.
    const QChar bad = QChar::ReplacementCharacter;
    ShiftJisCodec codec;
    const QByteArray sjis("\x82\x20\xFF\x80\xA0\xFD" "a\x82", 8);
    const QString sjisText = QString(bad) + u' ' + bad + bad + bad + bad + u'a' + bad;
    EXPECT_EQ(FromShiftJis(sjis), sjisText);
    EXPECT_EQ(codec.Decode(sjis), sjisText);
    EXPECT_EQ(codec.Decode(QByteArray("\x82\xA0\x82")), QString::fromUtf8("あ") + bad);
    EXPECT_EQ(FromShiftJis(QByteArray("\x82")), QString(bad));
    EXPECT_EQ(FromEucJp(QByteArray("a\xA4\xA2\xA4")), QString::fromUtf8("aあ") + bad);
    EXPECT_EQ(FromEucJp(QByteArray("\xA4\x20")), QString(bad) + u' ');
}
