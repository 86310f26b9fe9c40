// The search box's site search against the simulator: the address the program builds for
// Japanese words (percent-encoded in UTF-8, EUC-JP or Shift_JIS, the Rakuten one through the
// maker's affiliate redirect) reaches the site's search page, which reads the words back
// intact and lists the matching items.
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "app/MainWindowCommands.h"
#include "sites/SiteTable.h"
#include "util/Codec.h"
#include "web/SiteHosts.h"

using namespace qvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// Half-width katakana, full-width letters and digits, an ideographic space: characters whose
// bytes differ in every one of the three encodings.
const QString kWords = u"ニコン Ｄ７５０　ｶﾒﾗ"_s;

void Items(SimFixture& f) {
    f.server.Scenario().SetStart(QJsonObject::fromVariantMap(
        {{"items",
          QVariantMap{
              {"x123456789", QVariantMap{{"title", "ニコン Ｄ７５０　ｶﾒﾗ ボディ"},
                                         {"price", 80000},
                                         {"endsInSeconds", 3600}}},
              {"x223456789",
               QVariantMap{{"title", "キヤノン ｶﾒﾗ"}, {"price", 1000}, {"endsInSeconds", 3600}}},
              {"a:12345678:87654321", QVariantMap{{"title", "ニコン Ｄ７５０　ｶﾒﾗ 中古"},
                                                  {"price", 70000},
                                                  {"endsInSeconds", 3600}}}}}}));
}

// A GET through the simulator as the program's proxy, following redirects; the page as text.
QString Fetch(SimClient& c, QString address, int* redirects) {
    *redirects = 0;
    for (int hop = 0; hop < 4; ++hop) {
        const QUrl url(address);
        const QByteArray host = url.authority().toLatin1();
        const QByteArray target = address.toLatin1(); // as built: already percent-encoded
        const RawAnswer a = c.Exchange("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        if (a.status == 302) {
            address = QString::fromLatin1(a.Header("location"));
            ++*redirects;
            continue;
        }
        EXPECT_EQ(a.status, 200) << address.toStdString();
        const QByteArray type = a.Header("content-type").toLower();
        if (type.contains("shift_jis")) return qv::FromShiftJis(a.body);
        if (type.contains("euc-jp")) return qv::FromEucJp(a.body);
        return QString::fromUtf8(a.body);
    }
    ADD_FAILURE() << "too many redirects";
    return {};
}

} // namespace

TEST(SimSearch, JapaneseWordsArriveIntactInEachEncoding) {
    const struct Case {
        const char* site;
        const char* encoding;
        QString prefixFrom, prefixTo; // the row's prefix changed for another encoding
        QString listedKey;
        bool redirected;
    } cases[] = {
        {"YAHOO", "UTF8", {}, {}, u"x123456789"_s, false},
        {"YAHOO", "Shift-JIS", u"ei=UTF-8"_s, u"ei=Shift_JIS"_s, u"x123456789"_s, false},
        {"YAHOO", "EUC", u"ei=UTF-8"_s, u"ei=EUC-JP"_s, u"x123456789"_s, false},
        {"RAKUTEN", "EUC", {}, {}, u"/item/12345678/a/87654321/"_s, true},
        {"RAKUTEN", "Shift-JIS", u"_dm=%A1%F5"_s, u"_dm=%81%95"_s, u"/item/12345678/a/87654321/"_s,
         true},
        {"RAKUTEN", "UTF8", u"_dm=%A1%F5"_s, u"_dm=%EF%BC%86"_s, u"/item/12345678/a/87654321/"_s,
         true},
    };
    SimFixture f;
    Items(f);
    SimClient c(f.Port());
    qv::SiteHosts hosts;
    for (const Case& k : cases) {
        const std::string name = std::string(k.site) + " " + k.encoding;
        qv::SiteTable table = qv::BuildSiteTable(hosts);
        qv::CurrentSite current;
        qv::SelectSite(current, table, QString::fromLatin1(k.site));
        qv::SiteRow& row = table.Rows[size_t(current.Row)];
        row.SearchEncoding = QString::fromLatin1(k.encoding);
        if (!k.prefixFrom.isEmpty()) row.SearchUrlPrefix.replace(k.prefixFrom, k.prefixTo);

        qv::SearchEnvironment env;
        env.hosts = &hosts;
        env.sites = &table;
        env.current = &current;
        const qv::SearchDecision d = qv::DecideSearch(kWords, env);
        ASSERT_FALSE(d.navigateTo.isEmpty()) << name;
        EXPECT_EQ(d.route, qv::SearchDecision::Route::SiteSearch) << name;
        // Nothing but ASCII goes on the wire.
        for (const QChar ch : d.navigateTo)
            ASSERT_LT(ch.unicode(), 0x80) << name;

        int redirects = 0;
        const QString page = Fetch(c, d.navigateTo, &redirects);
        EXPECT_EQ(redirects > 0, k.redirected) << name;
        EXPECT_TRUE(page.contains(u"<h1>"_s + kWords + u"</h1>"_s)) << name << page.toStdString();
        EXPECT_TRUE(page.contains(u"value=\""_s + kWords + u'"')) << name;
        EXPECT_TRUE(page.contains(k.listedKey)) << name;
        EXPECT_TRUE(page.contains(u"<p class=\"hits\">1件</p>"_s)) << name;
        EXPECT_FALSE(page.contains(u"キヤノン"_s)) << name;
    }
}

TEST(SimSearch, NoWordsListNothing) {
    SimFixture f;
    Items(f);
    SimClient c(f.Port());
    const RawAnswer a = c.Exchange(
        "GET http://esearch.rakuten.co.jp/rms/sd/esearch/vc?_dm=%A1%F5&sitem=&sv=13 HTTP/1.1\r\n"
        "Host: esearch.rakuten.co.jp\r\n\r\n");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(qv::FromShiftJis(a.body).contains(u"<p class=\"hits\">0件</p>"_s));
}
