// Site times are Japan time, whatever zone this machine keeps: the readers of page dates and
// web-service dates, the new-year correction, what is shown (local time) and what the
// task-list file stores (the Japan wall clock, as a machine on Japan time writes it).
//
// This program runs three times more under ctest, with TZ=Europe/Berlin, TZ=UTC and
// TZ=Asia/Tokyo; each result is compared with an instant given in UTC.
#include "../integration/SimSuite.h"
#include "TestEnv.h"
#include "sites/ApiCallLimiter.h"
#include "sites/FetchedItem.h"
#include "sites/WebApi.h"
#include "sites/YahooItem.h"
#include "tasks/TaskListFile.h"
#include "tour/ItemPreview.h"
#include "util/Clock.h"
#include "util/OleDate.h"
#include "util/TimeZone.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QtEndian>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

QString Zone() {
    return qEnvironmentVariable("TZ");
}

// The offset from UTC, in seconds, that the zone of this run has on a winter and a summer
// day; nullopt for a run without one of the three zones.
std::optional<std::pair<int, int>> ExpectedOffsets() {
    if (Zone() == u"Europe/Berlin") return std::pair{3600, 7200};
    if (Zone() == u"UTC") return std::pair{0, 0};
    if (Zone() == u"Asia/Tokyo") return std::pair{9 * 3600, 9 * 3600};
    return std::nullopt;
}

} // namespace

TEST(SiteTime, TheZoneOfThisRunIsInEffect) {
    const auto offsets = ExpectedOffsets();
    if (!offsets) GTEST_SKIP() << "run without TZ";
    EXPECT_EQ(Utc(2027, 1, 15, 12, 0).toLocalTime().offsetFromUtc(), offsets->first);
    EXPECT_EQ(Utc(2027, 7, 15, 12, 0).toLocalTime().offsetFromUtc(), offsets->second);
}

TEST(SiteTime, JapanTimeIsUtcPlusNineAllYear) {
    for (const QDateTime& instant : {Utc(2027, 1, 2, 7, 35, 54), Utc(2027, 7, 2, 7, 35, 54),
                                     Utc(2027, 3, 28, 1, 30), Utc(2027, 10, 31, 1, 30)}) {
        const QDateTime japan = ToJapanTime(instant);
        EXPECT_EQ(japan.offsetFromUtc(), 9 * 3600);
        EXPECT_EQ(japan.time(), instant.time().addSecs(9 * 3600));
        const QDateTime back = FromJapanTime(japan.date(), japan.time());
        EXPECT_EQ(back, instant);
        EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
    }
    EXPECT_FALSE(FromJapanTime(QDate(2027, 2, 30), QTime(1, 0)).isValid());
}

TEST(SiteTime, EverySiteDateIsReadAsJapanTime) {
    const QDateTime now = Utc(2027, 1, 1, 3, 0);
    struct Case {
        const char* what;
        QDateTime read;
        QDateTime instant;
    };
    const QDateTime auctionEnd = Utc(2027, 1, 2, 7, 35, 54); // 16:35:54 in Japan
    const Case cases[] = {
        {"Rakuten service, no offset", ParseApiDate(u"2027-01-02 16:35:54"_s), auctionEnd},
        {"slashes, no offset", ParseApiDate(u"2027/01/02 16:35:54"_s), auctionEnd},
        {"ISO, no offset", ParseApiDate(u"2027-01-02T16:35:54"_s), auctionEnd},
        {"ISO with Japan's offset", ParseApiDate(u"2027-01-02T16:35:54+09:00"_s), auctionEnd},
        {"ISO in UTC", ParseApiDate(u"2027-01-02T07:35:54Z"_s), auctionEnd},
        // 02:30 on this day does not exist in Berlin; in Japan it does.
        {"a Berlin gap time", ParseApiDate(u"2027-03-28 02:30:00"_s), Utc(2027, 3, 27, 17, 30)},
        {"page, with year", ParsePageDate(u"2027/01/02 16:35:54"_s, now), auctionEnd},
        {"page, no year", ParsePageDate(u"01/02 16:35"_s, now), Utc(2027, 1, 2, 7, 35)},
        {"page, kanji", ParsePageDate(u"1月 2日 16時 35分"_s, now), Utc(2027, 1, 2, 7, 35)},
        // Read on the first of January in Japan (still the 31st in Berlin and UTC): the
        // nearest year of a date without one is taken on the instants.
        {"page, new year's eve", ParsePageDate(u"12/31 23:30"_s, Utc(2026, 12, 31, 15, 5)),
         Utc(2026, 12, 31, 14, 30)},
        {"page, new year's morning", ParsePageDate(u"01/01 08:00"_s, Utc(2026, 12, 31, 14, 0)),
         Utc(2026, 12, 31, 23, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read, c.instant) << c.what << ": " << c.read.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(c.read.timeSpec(), Qt::LocalTime) << c.what;
    }
    EXPECT_EQ(ParseApiDate(u"not a date"_s), ZeroDate());
    EXPECT_EQ(ParseApiDate(QString()), ZeroDate());
}

TEST(SiteTime, TheNewYearCorrectionCountsJapanMonths) {
    // The end reads "01/01 07:00" (the last December 31st, 22:00 UTC, by its nearest year):
    // a January date in Japan, a December one in Berlin and UTC.
    QDateTime start = FromJapanTime(QDate(2026, 12, 30), QTime(10, 0));
    QDateTime end = FromJapanTime(QDate(2026, 1, 1), QTime(7, 0));
    CorrectDatesAcrossNewYear(start, end, Utc(2026, 12, 30, 12, 0));
    EXPECT_EQ(end, Utc(2026, 12, 31, 22, 0));
    EXPECT_EQ(start, Utc(2026, 12, 30, 1, 0));

    // Read on January 1st in Japan, a start of December 31st (Japan) was last year.
    start = FromJapanTime(QDate(2027, 12, 31), QTime(23, 0));
    end = FromJapanTime(QDate(2027, 1, 3), QTime(21, 0));
    CorrectDatesAcrossNewYear(start, end, Utc(2026, 12, 31, 16, 0));
    EXPECT_EQ(start, Utc(2026, 12, 31, 14, 0));
    EXPECT_EQ(end, Utc(2027, 1, 3, 12, 0));
}

TEST(SiteTime, TimesAreShownInLocalTime) {
    const auto offsets = ExpectedOffsets();
    if (!offsets) GTEST_SKIP() << "run without TZ";
    ItemInfo item;
    item.EndTime = ParseApiDate(u"2027-01-02 16:35:54"_s);
    item.StartTime = ParseApiDate(u"2026-12-30 10:00:00"_s);
    const QDateTime shown = Utc(2027, 1, 2, 7, 35, 54).addSecs(offsets->first);
    const PreviewTexts texts = ComposePreviewTexts(item, Utc(2027, 1, 1, 0, 0));
    EXPECT_EQ(texts.endTime, shown.toString(u"MM/dd HH:mm"_s));
    const QStringList lines = ItemAttributeLines(item);
    EXPECT_TRUE(lines.contains(u"[終 了 日]  "_s + shown.toString(u"yyyy/MM/dd"_s)))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(u"[ 〃 時間]    "_s + shown.toString(u"HH:mm:ss"_s)));
    if (Zone() == u"Europe/Berlin") {
        EXPECT_EQ(texts.endTime, u"01/02 08:35"_s);
    }
}

TEST(SiteTime, TheTaskListFileHoldsTheJapanClockAsOnAJapaneseMachine) {
    BidTask t;
    t.Site = u"RAKUTEN"_s;
    t.AuctionKey = u"a:10000123:10000456"_s;
    t.EndTime = Utc(2027, 1, 2, 7, 35, 54);
    t.LastTour = Utc(2026, 12, 31, 15, 30); // 2027-01-01 00:30 in Japan
    const QByteArray bytes = EncodeTaskList({t});

    // The stored doubles: days since 1899-12-30 and the fraction of the Japan wall clock.
    const auto stored = [](double value) {
        const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(value));
        return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
    };
    const double end = double(QDate(1899, 12, 30).daysTo(QDate(2027, 1, 2))) +
                       double(QTime(16, 35, 54).msecsSinceStartOfDay()) / 86400000.0;
    const double lastTour = double(QDate(1899, 12, 30).daysTo(QDate(2027, 1, 1))) +
                            double(QTime(0, 30).msecsSinceStartOfDay()) / 86400000.0;
    EXPECT_TRUE(bytes.contains(stored(end)));
    EXPECT_TRUE(bytes.contains(stored(lastTour)));
    EXPECT_EQ(DateTimeToJapanOle(t.EndTime), end);

    const TaskFileData back = DecodeTaskList(bytes);
    ASSERT_EQ(back.tasks.size(), 1u);
    EXPECT_EQ(back.tasks[0].EndTime, t.EndTime);
    EXPECT_EQ(back.tasks[0].LastTour, t.LastTour);
    EXPECT_EQ(back.tasks[0].EndTime.timeSpec(), Qt::LocalTime);

    // The empty date stays 0 both ways.
    EXPECT_EQ(DateTimeToJapanOle(ZeroDate()), 0.0);
    EXPECT_EQ(DateTimeToJapanOle(QDateTime()), 0.0);
    EXPECT_EQ(JapanOleToDateTime(0.0), ZeroDate());
    BidTask empty;
    const TaskFileData none = DecodeTaskList(EncodeTaskList({empty}));
    ASSERT_EQ(none.tasks.size(), 1u);
    EXPECT_EQ(none.tasks[0].EndTime, ZeroDate());
    EXPECT_EQ(none.tasks[0].LastTour, ZeroDate());
}

TEST(SiteTime, TheRemainingTimeQuestionSendsTheJapanClock) {
    SiteHosts hosts;
    hosts.SetScheme(u"DEFAULT"_s, u"http"_s);
    // 2027-01-01 00:30 in Japan, read as if it were UTC.
    const QString url = RemainingTimeServiceUrl(hosts, QString(), u"x1"_s,
                                                Utc(2026, 12, 31, 15, 30).toLocalTime());
    EXPECT_TRUE(url.endsWith(u"&nowtime="_s +
                             QString::number(Utc(2027, 1, 1, 0, 30).toMSecsSinceEpoch())))
        << url.toStdString();
}

namespace {

class SiteTimeSim : public qvtest::SimSuite<SiteTimeSim> {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error.toStdString();
        sim().Post(u"/_sim/reset"_s);
        m_hosts.SetScheme(u"DEFAULT"_s, u"http"_s);
        m_fetcher.SetProxySetting(sim().ProxySetting());
        ApiCallLimiter::Options o;
        o.sleepMs = [](qint64) {};
        m_limiter.Configure(o);
    }

    SiteHosts m_hosts;
    PageFetcher m_fetcher;
    SystemClock m_clock;
    ApiCallLimiter m_limiter{m_clock};
    WebApiClient m_client{m_fetcher, m_hosts, m_limiter, m_clock,
                          WebApiCredentials::FromHosts(m_hosts)};
};

} // namespace

TEST_F(SiteTimeSim, ARakutenAuctionEndsWhenTheSiteSays) {
    // Whole minutes a day ahead, so that the Yahoo! page (which shows minutes) reads them too.
    QDateTime end = QDateTime::currentDateTimeUtc().addDays(1);
    end.setTime(QTime(end.time().hour(), end.time().minute()));
    const QString key = u"a:10000123:10000456"_s;
    sim().Post(u"/_sim/scenario"_s,
               u"{\"items\": {\"%1\": {\"end\": \"%2\"}, \"x123456789\": {\"end\": \"%2\"}}}"_s
                   .arg(key, end.toString(Qt::ISODate))
                   .toUtf8());
    const QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(key);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().EndTime, end) << items.front().EndTime.toString(Qt::ISODate).toStdString();

    ItemReaderDeps env{m_fetcher, m_hosts, m_clock};
    FetchedItem page;
    ASSERT_TRUE(ReadYahooPriceAndTimes(
        env, u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s, nullptr, page));
    EXPECT_EQ(page.EndTime, end) << page.EndTime.toString(Qt::ISODate).toStdString();
}

