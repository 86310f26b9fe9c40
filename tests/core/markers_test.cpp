/*
 * Checks the text scanner and the XML readers. ScanBetween(), CutOut() and LineAt() take a
 * position that counts from 1 and move it, so calls can follow one another through a text; size()
 * + 1 is the end, and at 0 nothing is read, so a missing start marker stops a chain of scans. The
 * XML readers return whether a field could be read and leave the caller's variable alone if not,
 * except ReadElementFlagOrText(), which sets its value for a missing field too.
 */
#include "web/Markers.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(ScanBetween, WalksForwardAndStopsAtMissingStart) {
    const QString text = QStringLiteral("<b>1</b> <b>22</b>");
    int pos = 1;
    // The position moves behind the end marker: the first one takes up 5 to 8, so 9 is the space
    // after it, and the next scan finds the second pair from there.
    EXPECT_EQ(ScanBetween(pos, text, QStringLiteral("<b>"), QStringLiteral("</b>")), "1");
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(ScanBetween(pos, text, QStringLiteral("<b>"), QStringLiteral("</b>")), "22");
    EXPECT_EQ(pos, text.size() + 1);
    EXPECT_EQ(ScanBetween(pos, text, QStringLiteral("<b>"), QStringLiteral("</b>")), "");
    EXPECT_EQ(pos, 0);
    // Position 0 is invalid: nothing is read and the position stays 0.
    EXPECT_EQ(ScanBetween(pos, text, QString(), QStringLiteral("</b>")), "");
    EXPECT_EQ(pos, 0);
    int negative = -4;
    EXPECT_EQ(ScanBetween(negative, text, QStringLiteral("<b>"), QString()), "");
    EXPECT_EQ(negative, -4);
}

TEST(ScanBetween, EmptyMarkersAndMissingEnd) {
    const QString text = QStringLiteral("abc yahoo def yahoo");
    int pos = 1;
    // An empty start marker means the text begins at the position itself. The word yahoo takes up
    // 5 to 9, so the next scan goes on at 10.
    EXPECT_EQ(ScanBetween(pos, text, QString(), QStringLiteral("yahoo")), "abc ");
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(ScanBetween(pos, text, QString(), QStringLiteral("yahoo")), " def ");
    EXPECT_EQ(pos, text.size() + 1);

    pos = 5;
    EXPECT_EQ(ScanBetween(pos, text, QStringLiteral("def"), QString()), " yahoo");
    EXPECT_EQ(pos, text.size() + 1);

    // Missing end marker: empty, but the position rests at the start marker.
    const QString page = QStringLiteral("x<p>price<a>1500</a>");
    pos = 1;
    EXPECT_EQ(ScanBetween(pos, page, QStringLiteral("<p>"), QStringLiteral("</p>")), "");
    // 2 is where the start marker itself begins, so the caller can go on from there with another
    // pair, as the next scan does.
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(ScanBetween(pos, page, QStringLiteral("<a>"), QStringLiteral("</a>")), "1500");
    EXPECT_EQ(pos, page.size() + 1);

    // A position past the end finds nothing and does not crash.
    pos = 500;
    EXPECT_EQ(ScanBetween(pos, page, QString(), QStringLiteral("a")), "");
    EXPECT_EQ(pos, 500);
    // With both markers empty the scan reads the rest of the text, here nothing, and sets the
    // position to the end; with an end marker that is not found it stayed at 500.
    EXPECT_EQ(ScanBetween(pos, page, QString(), QString()), "");
    EXPECT_EQ(pos, page.size() + 1);

    // Searches are case-sensitive.
    pos = 1;
    EXPECT_EQ(ScanBetween(pos, page, QStringLiteral("<A>"), QStringLiteral("</a>")), "");
    EXPECT_EQ(pos, 0);
}

TEST(CutOut, RemovesStretches) {
    struct Case {
        const char* text;
        int pos;
        const char* start;
        const char* end;
        // Whether the markers go too. If false, only what lies between them is removed.
        bool inclusive;
        const char* expected;
        // Where the cut was made, counted in the result: for a[xyz]b it is 3 with the markers
        // kept, the closing bracket of a[]b, and 2 without them, the b.
        int expectedPos;
    };
    // In A?B? the stretch begins at 2, right after A, so the end marker is searched from 3 and
    // found at 4; ?B is cut and A? remains. An empty start marker cuts from the position, an empty
    // end marker to the end of the text.
    const Case cases[] = {
        // An affiliate wrapper cut away leaves the target address.
        {"http://hb.afl.example.jp/hgc/1a2b/?pc=https://page.auctions.example.jp/item/x123", 1,
         "http:", "?pc=", true, "https://page.auctions.example.jp/item/x123", 1},
        {"a[xyz]b", 1, "[", "]", false, "a[]b", 3},
        {"a[xyz]b", 1, "[", "]", true, "ab", 2},
        {"keep?drop", 1, "?", "", true, "keep", 5},
        {"keep?drop", 1, "?", "", false, "keep?", 6},
        {"ab12-cd", 3, "", "-", false, "ab-cd", 3},
        {"ab12-cd", 3, "", "-", true, "abcd", 3},
        // The end marker is searched from one character after the stretch begins.
        {"A?B?", 1, "A", "?", false, "A?", 2},
        // Start found only from the position on.
        {"[1][2]", 2, "[", "]", true, "[1]", 4},
        // Missing start marker: unchanged, position 0; missing end marker: unchanged.
        {"abc", 1, "x", "c", true, "abc", 0},
        {"abc", 1, "a", "x", true, "abc", 1},
        {"abc", 0, "a", "c", true, "abc", 0},
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(CutOut(pos, QString::fromUtf8(c.text), QString::fromUtf8(c.start),
                         QString::fromUtf8(c.end), c.inclusive),
                  QString::fromUtf8(c.expected))
            << c.text << " " << c.start << ".." << c.end;
        EXPECT_EQ(pos, c.expectedPos) << c.text << " " << c.start << ".." << c.end;
    }
}

TEST(LineAt, WholeLineAndPlain) {
    const QString crlf = QStringLiteral("first\r\n  second line \r\nthird line here\r\nlast");
    // indexOf() counts from 0, hence the + 1. The position lies inside the line, and true goes
    // back to the line's beginning.
    int pos = int(crlf.indexOf(QStringLiteral("line here"))) + 1;
    EXPECT_EQ(LineAt(crlf, pos, true, QStringLiteral("\r\n")), "third line here");
    EXPECT_EQ(pos, int(crlf.indexOf(QStringLiteral("last"))) + 1);
    EXPECT_EQ(LineAt(crlf, pos, true, QStringLiteral("\r\n")), "last");
    EXPECT_EQ(pos, crlf.size() + 1);
    EXPECT_EQ(LineAt(crlf, pos, false, QStringLiteral("\r\n")), "");

    pos = int(crlf.indexOf(QStringLiteral("line "))) + 1;
    // False reads from the position on; the space before the line break is trimmed.
    EXPECT_EQ(LineAt(crlf, pos, false, QStringLiteral("\r\n")), "line");
    pos = 3;
    EXPECT_EQ(LineAt(crlf, pos, true, QStringLiteral("\r\n")), "first");

    const QString lf = QStringLiteral("ab\ncd\n\nef");
    pos = 3; // the line feed that ends the first line belongs to it
    EXPECT_EQ(LineAt(lf, pos, true, QStringLiteral("\n")), "ab");
    EXPECT_EQ(pos, 4);
    pos = 5;
    EXPECT_EQ(LineAt(lf, pos, true, QStringLiteral("\n")), "cd");
    // The position is 7 here, on the line feed that ends the empty third line, so that line is
    // returned and not skipped.
    EXPECT_EQ(LineAt(lf, pos, true, QStringLiteral("\n")), "");
    EXPECT_EQ(LineAt(lf, pos, true, QStringLiteral("\n")), "ef");

    // Other separators never move the position back.
    const QString csv = QStringLiteral("a,bb,c");
    pos = 4;
    // From 4, the second b of bb, only b is read even with true; the position moves past the comma
    // at 5.
    EXPECT_EQ(LineAt(csv, pos, true, QStringLiteral(",")), "b");
    EXPECT_EQ(pos, 6);

    pos = 0;
    EXPECT_EQ(LineAt(csv, pos, false, QStringLiteral(",")), "");
    pos = 99;
    EXPECT_EQ(LineAt(csv, pos, false, QStringLiteral(",")), "");
}

namespace {
// Besides good values it holds ones that some readers must refuse: a word as a quantity, a price
// with a fraction, a flag that is neither true nor false, and a height above 32767, the largest
// qint16.
const char* kAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<ResultSet xmlns="urn:example:auction" totalResultsAvailable="1">
  <Result>
    <AuctionID>x123</AuctionID>
    <Title>
      テスト 商品
    </Title>
    <Price>1,500</Price>
    <TaxedPrice>1650.5</TaxedPrice>
    <Bids>3</Bids>
    <Quantity>many</Quantity>
    <IsAutomaticExtension>TRUE</IsAutomaticExtension>
    <IsEarlyClosing>False</IsEarlyClosing>
    <IsOffer>maybe</IsOffer>
    <ReservePrice>5000</ReservePrice>
    <NoReserve>false</NoReserve>
    <Empty></Empty>
    <Img><Image width="600" height="70000" depth="x">http://img.example/a.jpg</Image></Img>
    <Seller><Id>seller01</Id><Rating><Point>12</Point></Rating></Seller>
  </Result>
</ResultSet>
)";
} // namespace

TEST(ReadXml, ParsesAndReadsFields) {
    const XmlReadResult xml = ReadXml(QString::fromUtf8(kAnswer));
    ASSERT_TRUE(xml.ok) << xml.error.toStdString();
    const QDomDocument& doc = xml.document;

    QString text = QStringLiteral("unchanged");
    EXPECT_TRUE(ReadElementText(doc, QStringLiteral("Title"), text));
    EXPECT_EQ(text, QStringLiteral("テスト 商品"));
    text = QStringLiteral("unchanged");
    EXPECT_FALSE(ReadElementText(doc, QStringLiteral("Missing"), text));
    EXPECT_EQ(text, "unchanged");

    qint64 number = -7;
    EXPECT_TRUE(ReadElementInt(doc, QStringLiteral("Bids"), number));
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(ReadElementInt(doc, QStringLiteral("Price"), number));
    EXPECT_EQ(number, 1500);
    // The texts many and 1650.5 are refused, the fraction is not rounded, and number keeps the
    // 1500 that was read from 1,500.
    EXPECT_FALSE(ReadElementInt(doc, QStringLiteral("Quantity"), number));
    EXPECT_FALSE(ReadElementInt(doc, QStringLiteral("TaxedPrice"), number));
    EXPECT_EQ(number, 1500);

    Currency price = 0;
    EXPECT_TRUE(ReadElementCurrency(doc, QStringLiteral("TaxedPrice"), price));
    // Currency counts ten-thousandths: 1650.5 times 10000 is 16505000.
    EXPECT_EQ(price, 16505000);
    EXPECT_TRUE(ReadElementCurrency(doc, QStringLiteral("Price"), price));
    EXPECT_EQ(price, YenToCurrency(1500));
    EXPECT_FALSE(ReadElementCurrency(doc, QStringLiteral("Quantity"), price));
    EXPECT_EQ(price, YenToCurrency(1500));

    bool flag = false;
    EXPECT_TRUE(ReadElementFlag(doc, QStringLiteral("IsAutomaticExtension"), flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(ReadElementFlag(doc, QStringLiteral("IsEarlyClosing"), flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_FALSE(ReadElementFlag(doc, QStringLiteral("IsOffer"), flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(ReadElementFlag(doc, QStringLiteral("Missing"), flag));
    EXPECT_TRUE(flag);

    struct FlagCase {
        const char* tag;
        bool initial;
        bool expected;
    };
    // Each starting value is the opposite of the expected one, so a row passes only if the value
    // is written. An element that is present counts as true unless its text says false, even with
    // 5000 or nothing in it; a missing one gives false.
    const FlagCase flagCases[] = {
        {"ReservePrice", false, true}, {"IsAutomaticExtension", false, true},
        {"NoReserve", true, false},    {"Missing", true, false},
        {"Empty", false, true},
    };
    for (const FlagCase& c : flagCases) {
        bool value = c.initial;
        ReadElementFlagOrText(doc, QString::fromLatin1(c.tag), value);
        EXPECT_EQ(value, c.expected) << c.tag;
    }

    const QDomElement image = FirstElementByTag(doc, QStringLiteral("Image"));
    ASSERT_FALSE(image.isNull());
    qint16 width = 0;
    qint16 height = 5;
    EXPECT_TRUE(ReadAttribute16(image, QStringLiteral("width"), width));
    EXPECT_EQ(width, 600);
    // 70000 does not fit into 16 bits, x is no number and alt does not exist; all three leave the
    // 5.
    EXPECT_FALSE(ReadAttribute16(image, QStringLiteral("height"), height));
    EXPECT_FALSE(ReadAttribute16(image, QStringLiteral("depth"), height));
    EXPECT_FALSE(ReadAttribute16(image, QStringLiteral("alt"), height));
    EXPECT_EQ(height, 5);
}

TEST(ReadXml, ScopedAndChildLookups) {
    const XmlReadResult xml = ReadXml(QString::fromUtf8(kAnswer));
    ASSERT_TRUE(xml.ok);
    const QDomElement seller = FirstElementByTag(xml.document, QStringLiteral("Seller"));
    ASSERT_FALSE(seller.isNull());

    QString text;
    EXPECT_TRUE(ReadChildText(seller, QStringLiteral("Id"), text));
    EXPECT_EQ(text, "seller01");
    // Only direct children count for a child lookup; a tag search looks at all descendants.
    EXPECT_FALSE(ReadChildText(seller, QStringLiteral("Point"), text));
    EXPECT_TRUE(ReadElementText(seller, QStringLiteral("Point"), text));
    EXPECT_EQ(text, "12");
    // Searching below an element does not see its siblings.
    EXPECT_FALSE(ReadElementText(seller, QStringLiteral("Title"), text));
    EXPECT_FALSE(ReadChildText(QDomElement(), QStringLiteral("Id"), text));
    EXPECT_TRUE(FirstElementByTag(QDomNode(), QStringLiteral("Id")).isNull());
}

TEST(ReadXml, BrokenAnswersAreRejected) {
    // In turn: tags that do not match, no text, no markup, and an entity that was never declared.
    for (const char* bad : {"<a><b></a>", "", "not xml at all", "<a>&bogus;</a>"}) {
        const XmlReadResult xml = ReadXml(QString::fromUtf8(bad));
        EXPECT_FALSE(xml.ok) << bad;
        EXPECT_FALSE(xml.error.isEmpty()) << bad;
        EXPECT_TRUE(xml.document.documentElement().isNull()) << bad;
    }
}
