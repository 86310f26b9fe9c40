#include "util/Codec.h"
#include "util/Percent.h"

#include <QList>
#include <gtest/gtest.h>

using namespace qv;

namespace {
QString U(const char* s) {
    return QString::fromUtf8(s);
}

struct EncodeCase {
    const char* text;
    const char* expected;
};
} // namespace

TEST(PercentEncode, ShiftJis) {
    const EncodeCase cases[] = {
        {" あ", "+%82%A0"},
        {"azAZ09@*-._", "azAZ09@*-._"},
        {"a/b&c=d+e", "a%2Fb%26c%3Dd%2Be"},
        // Pairs led by 0x81-0x9F / 0xE0-0xEF: both bytes encoded, even a trail byte that
        // looks like a kept character ("ソ" is 83 5C, "表" is 95 5C, "ー" is 81 5B).
        {"ソ表ー", "%83%5C%95%5C%81%5B"},
        {"ｱ", "%B1"},
        {"漢字", "%8A%BF%8E%9A"},
        // 髙 is FB FC in code page 932: no pair rule above 0xEF, each byte on its own.
        {"髙", "%FB%FC"},
        {"", ""},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(PercentEncodeShiftJis(U(c.text)), QLatin1String(c.expected)) << c.text;
}

TEST(PercentEncode, Utf8) {
    const EncodeCase cases[] = {
        {" あ", "+%E3%81%82"},
        {"azAZ09@*-._", "azAZ09@*-._"},
        {"a/b&c", "a%2Fb%26c"},
        {"é", "%C3%A9"},
        {"ｱ", "%EF%BD%B1"},
        // A supplementary character is one four-byte sequence, not two encoded halves.
        {"😀", "%F0%9F%98%80"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(PercentEncodeUtf8(U(c.text)), QLatin1String(c.expected)) << c.text;

    const QString lone(QChar(0xD83D));
    EXPECT_EQ(PercentEncodeUtf8(lone), "%ED%A0%BD");
}

TEST(PercentEncode, EucJp) {
    const EncodeCase cases[] = {
        {"あ", "%A4%A2"},
        {"ｱ", "%8E%B1"},
        {"ﾟ", "%8E%DF"},
        {" a-Z", "+a-Z"},
        {"a/b", "a%2Fb"},
        // Row/cell arithmetic at both trail-byte halves and across lead-byte ranges.
        {"ー", "%A1%BC"}, // 81 5B
        {"ソ", "%A5%BD"}, // 83 5C
        {"漢字", "%B4%C1%BB%FA"},
        {"亜", "%B0%A1"}, // 88 9F: trail >= 0x9F moves to the next row
        {"腕", "%CF%D3"}, // 98 72: last JIS level-1 row area
        {"弌", "%D0%A1"}, // 98 9F
        {"熙", "%F4%A6"}, // EA A4: lead byte above 0xE0
        {"ｶﾅ漢", "%8E%B6%8E%C5%B4%C1"},
        // Vendor extension rows have no EUC-JP place: bytes passed through unconverted.
        {"髙", "%FB%FC"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(PercentEncodeEuc(U(c.text)), QLatin1String(c.expected)) << c.text;
}

TEST(PercentEncode, EucJpAgreesWithCodecForCommonText) {
    // The row/cell arithmetic must agree with the EUC-JP codec over JIS X 0208 text.
    const QString text = U("いろはにほへと　カタカナ漢字表示ソ能予申込ヴ々〆亜腕弌熙");
    QString expected;
    for (char b : ToEucJp(text))
        expected += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(PercentEncodeEucAll(text), expected);
}

TEST(PercentEncode, EucAllEncodesEverythingButSpace) {
    EXPECT_EQ(PercentEncodeEucAll(U("a1 あ")), "%61%31+%A4%A2");
    EXPECT_EQ(PercentEncodeEucAll(U("ｱ.")), "%8E%B1%2E");
}

TEST(PercentDecode, BytesAndUtf8) {
    EXPECT_EQ(PercentDecodeBytes(QStringLiteral("%82%a0x+%2")), QByteArray("\x82\xa0x+%2"));
    EXPECT_EQ(PercentDecodeBytes(QStringLiteral("%zz%4")), QByteArray("%zz%4"));
    EXPECT_EQ(PercentDecodeBytes(QStringLiteral("%")), QByteArray("%"));

    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("%E3%81%82+b"), U("あ+b")},
        {QStringLiteral("http%3A%2F%2Fa.example%2Fx"), QStringLiteral("http://a.example/x")},
        {QStringLiteral("%C3%A9t%C3%A9"), U("été")},
        {QStringLiteral("%F0%9F%98%80"), U("😀")},
        // Non-ASCII characters in the input survive.
        {U("あ%20い"), U("あ い")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentDecodeUtf8(c.first), c.second) << c.first.toStdString();

    // Round trip through the encoder (spaces excepted, which become "+").
    const QString text = U("オークション/検索?q=1&x=ｱ😀");
    EXPECT_EQ(PercentDecodeUtf8(PercentEncodeUtf8(text)), text);
}

TEST(PercentEncode, EucJpAroundLeadByteE0) {
    // Expected bytes from Python's euc_jp codec (and iconv -f UTF-8 -t EUC-JP), run once by
    // hand: the pairs just below and above the gap between Shift_JIS lead bytes 9F and E0.
    const EncodeCase cases[] = {
        {"漿", "%DE%F9"}, // Shift_JIS 9F F7
        {"滌", "%DE%FE"}, // 9F FC, the last pair led by 9F
        {"漾", "%DF%A1"}, // E0 40, the first pair led by E0
        {"烝", "%DF%DF"}, // E0 7E
        {"烙", "%DF%E0"}, // E0 80
        {"燼", "%DF%FE"}, // E0 9E
        {"燹", "%E0%A1"}, // E0 9F
        {"珱", "%E0%FE"}, // E0 FC
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(PercentEncodeEuc(U(c.text)), QLatin1String(c.expected)) << c.text;
        EXPECT_EQ(PercentEncodeEucAll(U(c.text)), QLatin1String(c.expected)) << c.text;
    }
    EXPECT_EQ(PercentEncodeEuc(U("漾漿")), "%DF%A1%DE%F9");
}

TEST(PercentEncode, LinuxFormsAndUnmappableCharacters) {
    // "10〜20" typed on Linux (WAVE DASH U+301C): code page 932's tilde, never FC FC.
    EXPECT_EQ(PercentEncodeShiftJis(U("10\u301C20")), "10%81%6020");
    EXPECT_EQ(PercentEncodeEuc(U("10\u301C20")), "10%A1%C120");
    // − ‖ ¢ £ ¬ — in their Linux forms, then in code page 932's: the same bytes.
    for (const char* text : {"\u2212\u2016\u00A2\u00A3\u00AC\u2014", "－∥￠￡￢―"}) {
        EXPECT_EQ(PercentEncodeShiftJis(U(text)), "%81%7C%81%61%81%91%81%92%81%CA%81%5C") << text;
        EXPECT_EQ(PercentEncodeEuc(U(text)), "%A1%DD%A1%C2%A1%F1%A1%F2%A2%CC%A1%BD") << text;
    }
    // What code page 932 cannot hold is a question mark, encoded as such.
    EXPECT_EQ(PercentEncodeShiftJis(U("a😀é b")), "a%3F%3F+b");
    EXPECT_EQ(PercentEncodeEuc(U("a😀é b")), "a%3F%3F+b");
    EXPECT_EQ(PercentEncodeEucAll(U("😀")), "%3F");
    for (const QString& s : {PercentEncodeShiftJis(U("〜😀")), PercentEncodeEuc(U("〜😀"))})
        EXPECT_FALSE(s.contains("%FC%FC")) << s.toStdString();
}

TEST(PercentDecode, KeepsALeadingZeroWidthNoBreakSpace) {
    const QChar bom(0xFEFF);
    EXPECT_EQ(PercentDecodeUtf8(QStringLiteral("%EF%BB%BFabc")), QString(bom) + "abc");
    EXPECT_EQ(PercentDecodeUtf8(QStringLiteral("%EF%BB%BF")), QString(bom));
    EXPECT_EQ(PercentDecodeUtf8(QStringLiteral("%EF%BB%BF%EF%BB%BF")), QString(bom) + bom);
    EXPECT_EQ(PercentDecodeUtf8(QStringLiteral("a%EF%BB%BFb")), QString("a") + bom + "b");
    // The character itself in the input, not encoded, stays too.
    EXPECT_EQ(PercentDecodeUtf8(QString(bom) + "x%20y"), QString(bom) + "x y");
    // Round trip through the encoder.
    const QString text = QString(bom) + U("あ");
    EXPECT_EQ(PercentDecodeUtf8(PercentEncodeUtf8(text)), text);
    // The shared UTF-8 reader keeps it as well.
    EXPECT_EQ(Utf8ToText(QByteArray("\xEF\xBB\xBF" "abc")), QString(bom) + "abc");
}

TEST(PercentEncode, EucJpAgreesWithCodecOverEveryJisX0208Pair) {
    // Every code page 932 pair in the JIS X 0208 rows (leads 81-84, 88-9F, E0-EA): the row/cell
    // arithmetic gives the bytes the EUC-JP codec gives.
    int compared = 0;
    for (int lead = 0x81; lead <= 0xEA; ++lead) {
        if ((lead > 0x84 && lead < 0x88) || (lead > 0x9F && lead < 0xE0)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const QString c = FromShiftJis(QByteArray{} + char(lead) + char(trail));
            if (c.size() != 1 || c.at(0) == QChar::ReplacementCharacter) continue;
            QString expected;
            for (char b : ToEucJp(c))
                expected += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
            EXPECT_EQ(PercentEncodeEucAll(c), expected)
                << std::hex << lead << ' ' << trail << ' ' << c.toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 6800);
}
