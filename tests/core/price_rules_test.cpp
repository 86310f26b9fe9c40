/*
 * Checks bid prices and the remaining-time text against tables of inputs and expected results. Yen
 * amounts pass through YenToCurrency, so a raw addend such as 5000 in a table is a part of a yen,
 * not 5000 yen. The moment "now" comes from a manual clock and is handed in, so no result depends
 * on when the test runs.
 */
#include "util/Clock.h"
#include "util/PriceRules.h"

#include <QList>
#include <gtest/gtest.h>

using namespace qv;

namespace {
constexpr Currency Yen(qint64 y) {
    return YenToCurrency(y);
}
} // namespace

TEST(PriceRules, BidIncrementTable) {
    struct Case {
        Currency price;
        Currency increment;
    };
    // The bands include both ends in whole yen: 999 gives 10, 1000 gives 100. A price between two
    // bands, such as 999 yen plus 5000 raw units, belongs to neither and gets 0, as a negative
    // price does.
    const Case cases[] = {
        {Yen(0), Yen(1)},          {Yen(1), Yen(10)},
        {Yen(999), Yen(10)},       {Yen(1000), Yen(100)},
        {Yen(4999), Yen(100)},     {Yen(5000), Yen(250)},
        {Yen(9999), Yen(250)},     {Yen(10000), Yen(500)},
        {Yen(49999), Yen(500)},    {Yen(50000), Yen(1000)},
        {Yen(9999999), Yen(1000)}, {Yen(-1), 0},
        {Yen(999) + 5000, 0},      {5000, 0},
        {Yen(4999) + 1, 0},        {Yen(500) + 5000, Yen(10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BidIncrement(c.price), c.increment) << CurrencyToText(c.price).toStdString();
}

TEST(PriceRules, NextAndMinimumBidPrice) {
    EXPECT_EQ(NextPrice(Yen(1000), 0), Yen(1000));
    EXPECT_EQ(NextPrice(Yen(1000), -1), Yen(1000));
    EXPECT_EQ(NextPrice(Yen(1000), 1), Yen(1100));
    // The second argument switches the increment on but does not multiply it: stepping twice from
    // 0 would give 11 yen, not 1.
    EXPECT_EQ(NextPrice(Yen(0), 2), Yen(1));

    struct Case {
        const char* site;
        qint64 current;
        int bids;
        qint64 floor;
        qint64 expected;
    };
    // For YAHOO and RAKUTEN the larger of next price and floor wins. Any other name, even
    // lowercase "yahoo", uses the floor alone, raised to 0 if negative.
    const Case cases[] = {
        {"YAHOO", 1000, 0, 500, 1000},  {"YAHOO", 1000, 3, 500, 1100},
        {"YAHOO", 1000, 3, 2000, 2000}, {"RAKUTEN", 5000, 1, 0, 5250},
        {"RAKUTEN", 999, 0, 0, 999},    {"OTHER", 1000, 3, 500, 500},
        {"OTHER", 1000, 3, -5, 0},      {"yahoo", 1000, 3, 500, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            MinimumBidPrice(QString::fromLatin1(c.site), Yen(c.current), c.bids, Yen(c.floor)),
            Yen(c.expected))
            << c.site << " " << c.current << " " << c.bids << " " << c.floor;
}

TEST(PriceRules, RemainingTimeText) {
    const ManualClock clock;
    const QDateTime now = clock.Now();
    struct Case {
        qint64 seconds;
        const char* expected;
    };
    // Below 36 hours the text is a clock, from there days and hours, and from 10 days on days
    // alone; what is left over is cut off, not rounded.
    const Case cases[] = {
        {-1, "終了"},
        {0, "終了"},
        {-86400 * 400, "終了"},
        {1, "--:--:01"},
        {7, "--:--:07"},
        {59, "--:--:59"},
        {60, "--:01:00"},
        {3599, "--:59:59"},
        {3600, "01:00:00"},
        {61 * 60, "01:01:00"},
        {35 * 3600 + 59 * 60 + 59, "35:59:59"},
        {36 * 3600, "1日+12時間"},
        {2 * 86400 + 5 * 3600 + 59 * 60, "2日+05時間"},
        {10 * 86400 - 1, "9日+23時間"},
        {10 * 86400, "10日"},
        {12 * 86400 + 3600, "12日"},
        {150 * 86400, "150日"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingTimeText(now.addSecs(c.seconds), now), QString::fromUtf8(c.expected))
            << c.seconds;

    // Less than a second left is still running, not ended.
    EXPECT_EQ(RemainingTimeText(now.addMSecs(400), now), "--:--:00");
}
