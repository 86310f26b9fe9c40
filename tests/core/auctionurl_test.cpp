// Site table and the recognition of auction addresses: affiliate and redirect links of every
// service, Yahoo! item pages, Rakuten item pages, keys and sites, wrapping and sub-pages.
#include "sites/AuctionUrl.h"
#include "sites/FetchedItem.h"
#include "sites/SiteTable.h"
#include "sites/WebApi.h"

#include "TestEnv.h"
#include "web/SiteHosts.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One row of a table-driven test. The name appears in the failure message, as the rows run in a
// loop and would otherwise be hard to tell apart.
struct Case {
    const char* name;
    QString input;
    QString expected;
};

// Takes a zero-terminated UTF-16 literal, so Japanese text in the cases does not depend on how
// narrow strings are encoded.
QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Has to equal the item affiliate id in the default host table, because the wrapping test expects
// links built from that table to contain it. In the unwrapping cases it is only a path segment.
const QString kItemAffiliateId = QStringLiteral("0b5bba5e.64e3a2f4.0b5bba5f.0f3d1c2a");

} // namespace

// Each service hides the target in a parameter of its own, and unwrapping returns it decoded. Text
// that is no affiliate link has to come back exactly as it went in, so callers can pass anything.
TEST(AuctionUrl, UnwrapAffiliateLinkOfEveryService) {
    const SiteHosts hosts;
    // The linkshare target is encoded twice, so %253A becomes %3A and only then a colon. The
    // valuecommerce target decodes to an address ending in ?a=1&affid=vc, from which the affid
    // part is cut and ?a=1 stays. In the first Rakuten case the value of pc ends at the ampersand,
    // so the mobile address in m is not taken along.
    const Case cases[] = {
        {"rakuten redirect with pc= and a mobile address",
         "http://hb.afl.rakuten.co.jp/hgc/" + kItemAffiliateId +
             "/?pc=http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F10000123%2Fa%2F10000456%2F"
             "&m=http%3A%2F%2Fm.auction.rakuten.co.jp%2Fitem%2F10000123%2Fa%2F10000456%2F",
         "http://auction.rakuten.co.jp/item/10000123/a/10000456/"},
        {"rakuten point host with url=",
         "http://pt.afl.rakuten.co.jp/c/0b5bba5e/?url=http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F"
         "10000123%2Fb%2F10000999%2F",
         "http://auction.rakuten.co.jp/item/10000123/b/10000999/"},
        {"7net relay", "http://7net.omni7.jp/relay/affiliate/entranceProcess.faces?url="
                       "http%3A%2F%2F7net.omni7.jp%2Fdetail%2F1106123456&affid=abc",
         "http://7net.omni7.jp/detail/1106123456"},
        {"omni7 relay", "http://www.omni7.jp/relay/affiliate/entranceProcess.faces?url="
                        "http%3A%2F%2Fwww.omni7.jp%2Fdetail%2F2&affid=abc",
         "http://www.omni7.jp/detail/2"},
        {"linkshare double-encoded target",
         "http://click.linksynergy.com/fs-bin/click?id=abc&offerid=1&type=3&RD_PARM1="
         "http%253A%252F%252Fpage.auctions.yahoo.co.jp%252Fjp%252Fauction%252Fx123456789",
         "http://page.auctions.yahoo.co.jp/jp/auction/x123456789"},
        {"valuecommerce loses its affid marker",
         "http://ck.jp.ap.valuecommerce.com/servlet/referral?sid=1&pid=2&vc_url="
         "http%3A%2F%2Fpage.auctions.yahoo.co.jp%2Fjp%2Fauction%2Fb123456789%3Fa%3D1%26affid%3Dvc",
         "http://page.auctions.yahoo.co.jp/jp/auction/b123456789?a=1"},
        {"a8 with embedded address",
         "http://px.a8.net/svt/ejp?a8mat=ABC&a8ejpredirect=http%3A%2F%2Fpage.auctions.yahoo.co.jp"
         "%2Fjp%2Fauction%2Fc123456789",
         "http://page.auctions.yahoo.co.jp/jp/auction/c123456789"},
        {"shopping product link unchanged", "http://item.rakuten.co.jp/shop/item123/",
         "http://item.rakuten.co.jp/shop/item123/"},
        {"plain text unchanged", U(u"カメラ x123456789"), U(u"カメラ x123456789")},
        {"empty", "", ""},
    };
    // The checks do not stop the loop, so one run reports every failing service.
    for (const Case& c : cases)
        EXPECT_EQ(UnwrapAffiliateLink(c.input, hosts), c.expected) << c.name;
}

// Two conditions have to hold together: the host is a known redirect host and a second address
// follows inside the text. The last two cases each miss one of them and come back unchanged. The
// second address may be encoded, as in the Yahoo! case, or plain.
TEST(AuctionUrl, UnwrapRedirectTailOnlyForRedirectHostsWithASecondAddress) {
    const SiteHosts hosts;
    const Case cases[] = {
        {"yahoo redirect", "http://rd.yahoo.co.jp/auc/list/*http%3A%2F%2Fpage.auctions.yahoo.co.jp"
                           "%2Fjp%2Fauction%2Fd123456789",
         "http://page.auctions.yahoo.co.jp/jp/auction/d123456789"},
        {"maker redirect", "http://r.lumenvale.jp/go?to=http://page.auctions.yahoo.co.jp/jp/auction/"
                           "e123456789",
         "http://page.auctions.yahoo.co.jp/jp/auction/e123456789"},
        {"redirect host without a second address", "http://rd.yahoo.co.jp/auc/list/",
         "http://rd.yahoo.co.jp/auc/list/"},
        {"other host with a second address",
         "http://example.com/?u=http://page.auctions.yahoo.co.jp/jp/auction/e123456789",
         "http://example.com/?u=http://page.auctions.yahoo.co.jp/jp/auction/e123456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnwrapRedirectTail(c.input, hosts), c.expected) << c.name;
}

// An id comes either from the path segment after auction or from the aID query value, and an empty
// result means no item page was recognised.
TEST(AuctionUrl, YahooAuctionIdFromText) {
    const SiteHosts hosts;
    const QString page = QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/");
    // In the path, eight to ten characters pass, while seven and eleven give nothing. Kana or a
    // full-width digit ends the id, so x12345678９ yields the nine characters before the wide
    // digit, but a segment that begins with kana yields nothing. The aID value is stricter and
    // refuses eight characters. Pages under show and user are refused even with a valid aID, and
    // where the text holds several addresses, a navi host as the last one rules the whole text
    // out.
    const Case cases[] = {
        {"ten characters", page + "x123456789", "x123456789"},
        {"ten digits on a numbered https host",
         "https://page7.auctions.yahoo.co.jp/jp/auction/1234567890", "1234567890"},
        {"hiragana pasted after the id", page + U(u"x123456789これは良い"), "x123456789"},
        {"katakana pasted after the id", page + U(u"x123456789カメラ"), "x123456789"},
        {"full-width digit ends the id", page + U(u"x12345678９"), "x12345678"},
        {"eight characters", page + "12345678", "12345678"},
        {"seven characters", page + "x123456", ""},
        {"eleven characters", page + "x1234567890", ""},
        {"segment starting with kana", page + U(u"かx123456789"), ""},
        {"encoded slashes", "http://page.auctions.yahoo.co.jp/jp%2Fauction%2Fx123456789",
         "x123456789"},
        {"aID query value up to &", page + "?aID=x123456789&apg=2", "x123456789"},
        {"aiD query value to the end", page + "?aiD=w123456789", "w123456789"},
        {"aID value of eight characters is refused", page + "?aID=x1234567", ""},
        {"/show/ page with aID", "http://page.auctions.yahoo.co.jp/jp/show/qanda?aID=x123456789",
         ""},
        {"/user/ page", "http://page.auctions.yahoo.co.jp/jp/user/seller01?aID=x123456789", ""},
        {"valuecommerce link to an item",
         "http://ck.jp.ap.valuecommerce.com/servlet/referral?sid=1&pid=2&vc_url="
         "http%3A%2F%2Fpage.auctions.yahoo.co.jp%2Fjp%2Fauction%2Fe123456789",
         "e123456789"},
        {"not an item-page host", "http://auctions.yahoo.co.jp/jp/auction/x123456789", ""},
        {"other domain", "http://page.example.com/jp/auction/x123456789", ""},
        {"last address is a plain-http navi host",
         page + "?u=http://navi.auctions.yahoo.co.jp/x123456789", ""},
        {"plain text", "x123456789", ""},
        {"empty", "", ""},
    };
    // The valuecommerce row passes only if affiliate links are unwrapped before the host is
    // checked.
    for (const Case& c : cases)
        EXPECT_EQ(YahooAuctionIdFromText(c.input, hosts), c.expected) << c.name;
}

// The key puts the one-character kind first, then the segment before it and the segment after it,
// joined by colons: /item/10000123/a/10000456/ becomes a:10000123:10000456.
TEST(AuctionUrl, RakutenItemKeyFromText) {
    const SiteHosts hosts;
    // Hosts under the item domain have no item segment, so the search goes by the eight-character
    // segment and not by a fixed position. The kind has to be a single character, which refuses
    // ab. In the affiliate case the mobile address names item 99999999, and the expected key shows
    // that the address in pc wins.
    const Case cases[] = {
        {"auction host with trailing slash",
         "http://auction.rakuten.co.jp/item/10000123/a/10000456/", "a:10000123:10000456"},
        {"auction host without trailing slash",
         "http://auction.rakuten.co.jp/item/10000123/a/10000456", "a:10000123:10000456"},
        {"query after the item", "http://auction.rakuten.co.jp/item/10000123/b/10000456/?s=1",
         "b:10000123:10000456"},
        {"host under the item domain",
         "http://shop1.auction.item.rakuten.co.jp/10000123/c/10000456/", "c:10000123:10000456"},
        {"sa item host refused", "http://sa.auction.item.rakuten.co.jp/10000123/a/10000456/", ""},
        {"auction host outside /item/", "http://auction.rakuten.co.jp/list/10000123/a/10000456/",
         ""},
        {"kind segment of two characters",
         "http://auction.rakuten.co.jp/item/10000123/ab/10000456/", ""},
        {"no eight-character segment", "http://auction.rakuten.co.jp/item/123/a/456/", ""},
        {"affiliate link with a mobile address of another item",
         "http://hb.afl.rakuten.co.jp/hgc/" + kItemAffiliateId +
             "/?pc=http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F10000123%2Fa%2F10000456%2F"
             "&m=http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F10000123%2Fa%2F99999999%2F",
         "a:10000123:10000456"},
        {"point affiliate link with url=",
         "http://pt.afl.rakuten.co.jp/c/x/?url=http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F"
         "10000123%2Fd%2F10000456%2F",
         "d:10000123:10000456"},
        {"yahoo address", "http://page.auctions.yahoo.co.jp/jp/auction/x123456789", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RakutenItemKeyFromText(c.input, hosts), c.expected) << c.name;
}

// Guards against taking the host for an item number. Split at the slashes, the address gives
// http:, an empty part and the host, so a real item segment cannot come before the fourth place.
TEST(AuctionUrl, RakutenItemSegmentAmongTheFirstThreeGivesNothing) {
    SiteHosts hosts;
    // The replacement host is exactly eight characters long, the same length as the item segment
    // the search looks for.
    hosts.Set(QString::fromLatin1(role::kRakutenAuctionHost), QStringLiteral("auc.test"));
    // The host itself is the only eight-character segment (segment 2).
    EXPECT_EQ(RakutenItemKeyFromText(QStringLiteral("http://auc.test/item/"), hosts), QString());
    EXPECT_EQ(RakutenItemKeyFromText(QStringLiteral("http://auc.test/item/10000123/a/10000456/"),
                                     hosts),
              QStringLiteral("a:10000123:10000456"));
}

// Recognition returns key and site together, and both are empty when nothing is found. The second
// half checks the way back, from a stored key to its site.
TEST(AuctionUrl, RecogniseAuctionAndSiteOfKey) {
    const SiteHosts hosts;
    struct {
        QString text, key, site;
    } cases[] = {
        {"http://page.auctions.yahoo.co.jp/jp/auction/x123456789", "x123456789", "YAHOO"},
        {"http://auction.rakuten.co.jp/item/10000123/a/10000456/", "a:10000123:10000456",
         "RAKUTEN"},
        {"http://example.com/", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const RecognisedAuction r = RecogniseAuction(c.text, hosts);
        EXPECT_EQ(r.AuctionKey, c.key) << c.text.toStdString();
        EXPECT_EQ(r.SiteId, c.site) << c.text.toStdString();
        // Ties IsEmpty to the key, so callers can test the result without looking at the fields.
        EXPECT_EQ(r.IsEmpty(), c.key.isEmpty());
    }

    // Keys shorter than nine characters belong to no site, even with colons in them. From nine
    // characters on, the colon decides: a10000123 counts as Yahoo! although it starts like a
    // Rakuten key.
    const Case keys[] = {
        {"empty", "", ""},
        {"eight characters", "x1234567", ""},
        {"eight characters with colon", "a:123:45", ""},
        {"nine-character yahoo id", "x12345678", "YAHOO"},
        {"nine characters that look like a rakuten key without a colon", "a10000123", "YAHOO"},
        {"rakuten key", "a:10000123:10000456", "RAKUTEN"},
    };
    // The site id goes with the key only by its shape; neither the host table nor an address is
    // needed here.
    for (const Case& c : keys)
        EXPECT_EQ(SiteOfAuctionKey(c.input), c.expected) << c.name;
}

// This form puts the item address after pc= as it stands, unlike RakutenAffiliateLink, which
// encodes it.
TEST(AuctionUrl, WrapRakutenAffiliate) {
    const SiteHosts hosts;
    const QString item = QStringLiteral("http://auction.rakuten.co.jp/item/10000123/a/10000456/");
    const QString wrapped = "http://hb.afl.rakuten.co.jp/hgc/" + kItemAffiliateId + "/?pc=" + item;
    EXPECT_EQ(WrapRakutenAffiliate(item, hosts), wrapped);
    // An already wrapped link is not wrapped twice.
    EXPECT_EQ(WrapRakutenAffiliate(wrapped, hosts), wrapped);
    // An address of another site gives an empty string, not the address itself, so the result
    // cannot be opened without a check.
    EXPECT_EQ(WrapRakutenAffiliate(QStringLiteral("http://page.auctions.yahoo.co.jp/"), hosts),
              QString());

    SiteHosts noId;
    // Without an identifier no link can be built, so the plain item address is returned. An
    // already wrapped link is unwrapped to the same address instead of keeping the identifier it
    // came with.
    noId.Set(QString::fromLatin1(role::kMakerRakutenItemAffiliateId), QString());
    EXPECT_EQ(WrapRakutenAffiliate(item, noId), item);
    EXPECT_EQ(WrapRakutenAffiliate(wrapped, noId), item);
}

// The link is built in a fixed order: unwrap an existing affiliate link, shorten a books address,
// encode the target and put it behind the maker's identifier.
TEST(AuctionUrl, RakutenAffiliateLinkEncodesTheTarget) {
    SiteHosts hosts;
    // Read from the table and not written out, so the expected links follow the default value.
    // This is a different entry from the item identifier that WrapRakutenAffiliate uses.
    const QString id = hosts.Value(QString::fromLatin1(role::kMakerRakutenAffiliateId));
    const QString item = QStringLiteral("http://auction.rakuten.co.jp/item/10000123/a/10000456/");
    // Colons and slashes are encoded as %3A and %2F, which keeps a target with its own query from
    // running into the parameters of the outer link.
    const QString encoded =
        QStringLiteral("http%3A%2F%2Fauction.rakuten.co.jp%2Fitem%2F10000123%2Fa%2F10000456%2F");
    const QString expected = "http://hb.afl.rakuten.co.jp/hgc/" + id + "/?pc=" + encoded;
    EXPECT_EQ(RakutenAffiliateLink(item, hosts), expected);
    // An affiliate link (with its mobile address) is unwrapped first.
    EXPECT_EQ(RakutenAffiliateLink("http://hb.afl.rakuten.co.jp/hgc/other/?pc=" + encoded +
                                       "&m=http%3A%2F%2Fm.example%2F",
                                   hosts),
              expected);
    // Books addresses lose their title part.
    EXPECT_EQ(RakutenAffiliateLink(QStringLiteral("http://books.rakuten.co.jp/rb/title-x/item/123/"),
                                   hosts),
              "http://hb.afl.rakuten.co.jp/hgc/" + id +
                  "/?pc=http%3A%2F%2Fbooks.rakuten.co.jp%2Frb%2F123%2F");
    // "rb/" inside another word is left alone.
    EXPECT_EQ(RakutenAffiliateLink(QStringLiteral("http://www.rakuten.co.jp/herb/x/item/1/"), hosts),
              "http://hb.afl.rakuten.co.jp/hgc/" + id +
                  "/?pc=http%3A%2F%2Fwww.rakuten.co.jp%2Fherb%2Fx%2Fitem%2F1%2F");
    // Hosts outside Rakuten give an empty result, as with the other wrapping function.
    EXPECT_EQ(RakutenAffiliateLink(QStringLiteral("http://example.com/"), hosts), QString());

    // With the identifier removed the function falls back to the plain target, so the link still
    // leads to the item.
    hosts.Set(QString::fromLatin1(role::kMakerRakutenAffiliateId), QString());
    EXPECT_EQ(RakutenAffiliateLink(item, hosts), item);
}

// Yahoo! sub-pages are either an anchor on the item page or a separate page under show, which
// needs the auction id as aID. An unknown name gives the item page itself.
TEST(AuctionUrl, SubpageAddresses) {
    const SiteHosts hosts;
    const QString item = QStringLiteral("http://page7.auctions.yahoo.co.jp/jp/auction/x123456789");
    // The fields are used differently here: name is the sub-page asked for, input holds the
    // expected address, and expected stays unused. The numbered host page7 has to survive in the
    // show addresses, so they are built from the item address and not from the default host.
    const Case yahoo[] = {
        {"IMAGE", item + "#enlargeimg", ""},
        {"DESCRIPTION", item + "#desc", ""},
        {"PAYMENT", item + "#aboutpayment", ""},
        {"SHIPPING", item + "#aboutshippingandhandling", ""},
        {"QANDA", "http://page7.auctions.yahoo.co.jp/jp/show/qanda?aID=x123456789", ""},
        {"BID_HIST", "http://page7.auctions.yahoo.co.jp/jp/show/bid_hist?aID=x123456789", ""},
        {"OTHER", item, ""},
    };
    for (const Case& c : yahoo)
        EXPECT_EQ(YahooSubpageUrl(item, QStringLiteral("x123456789"), QString::fromLatin1(c.name),
                                  hosts),
                  c.input)
            << c.name;

    const QString rakuten = QStringLiteral("http://auction.rakuten.co.jp/item/10000123/a/10000456/");
    EXPECT_EQ(RakutenSubpageUrl(rakuten, QStringLiteral("CAPTION")), rakuten + "#caption");
    EXPECT_EQ(RakutenSubpageUrl(rakuten, QStringLiteral("BID_LIST")), rakuten + "bid#bidlist");
    // The slash is taken off the item address, yet the result is the same: it is added back before
    // bid, which would otherwise run into the item number.
    EXPECT_EQ(RakutenSubpageUrl(rakuten.chopped(1), QStringLiteral("BID_LIST")),
              rakuten + "bid#bidlist");
    EXPECT_EQ(RakutenSubpageUrl(rakuten, QStringLiteral("OTHER")), rakuten);
}

// SiteIndex compares case and falls back to row 0, so rakuten in small letters and an empty id
// both give Yahoo!.
TEST(SiteTable, SiteIndexAndSelection) {
    EXPECT_EQ(SiteIndex(QStringLiteral("YAHOO")), 0);
    EXPECT_EQ(SiteIndex(QStringLiteral("RAKUTEN")), 1);
    EXPECT_EQ(SiteIndex(QStringLiteral("rakuten")), 0);
    EXPECT_EQ(SiteIndex(QString()), 0);

    const SiteTable table = BuildSiteTable(SiteHosts());
    CurrentSite current;
    // The call does two things: it updates the current site through the reference and returns what
    // the menu needs to show for it.
    SiteSelection s = SelectSite(current, table, QStringLiteral("RAKUTEN"));
    EXPECT_EQ(current.SiteId, QStringLiteral("RAKUTEN"));
    EXPECT_EQ(current.Row, 1);
    // Names and addresses are parallel lists, so equal lengths matter: the same index has to give
    // an entry's text and its target.
    EXPECT_EQ(s.MenuNames.size(), 20);
    EXPECT_EQ(s.MenuUrls.size(), 20);
    EXPECT_EQ(s.ImageKey, QStringLiteral("RAKUTEN"));
    EXPECT_EQ(s.Tooltip, U(u"楽天オークション"));
    EXPECT_EQ(s.MenuNames.first(), U(u"ウォッチリスト"));
    EXPECT_EQ(s.MenuUrls.first(), QStringLiteral("https://my.auction.rakuten.co.jp/rms/mya/wl/list/open"));

    s = SelectSite(current, table, QStringLiteral("YAHOO"));
    EXPECT_EQ(s.MenuNames.size(), 23);
    // Eight of the 23 entries are separators, which leaves 15 with an address.
    EXPECT_EQ(s.MenuNames.count(QStringLiteral("-")), 8);
    EXPECT_EQ(s.Tooltip, U(u"ヤフオク!"));
    // Separators have no address.
    for (int i = 0; i < s.MenuNames.size(); ++i)
        EXPECT_EQ(s.MenuNames[i] == QStringLiteral("-"), s.MenuUrls[i].isEmpty()) << i;

    // An unknown id selects the Yahoo! row; the current site stays a real one.
    current = CurrentSite{QStringLiteral("RAKUTEN"), 1};
    // The current site is put on Rakuten first, so the change to YAHOO and row 0 can only come
    // from the fallback. Storing the unknown id would leave the current site without a row.
    s = SelectSite(current, table, QStringLiteral("OTHER"));
    EXPECT_EQ(current.SiteId, QStringLiteral("YAHOO"));
    EXPECT_EQ(current.Row, 0);
    EXPECT_EQ(s.MenuNames.size(), 23);
}

// Replaces one host and one scheme before the table is built and checks that both reach the
// finished addresses; the table takes its values at build time, so later changes to the hosts need
// a new one.
TEST(SiteTable, RowsComeFromTheHostTable) {
    SiteHosts hosts;
    hosts.Set(QString::fromLatin1(role::kYahooUserHost), QStringLiteral("user.sim.test:8080"));
    hosts.SetScheme(QStringLiteral("YAHOO"), QStringLiteral("http"));
    // The three numbers end up in the maker's page address: 3, 0 and 7 give the folder V3 and the
    // file TopPage_0307.
    const SiteTable table = BuildSiteTable(hosts, 3, 0, 7);
    const SiteRow& y = table.Row(QStringLiteral("YAHOO"));
    const SiteRow& r = table.Row(QStringLiteral("RAKUTEN"));
    EXPECT_EQ(y.MenuUrl[0], QStringLiteral("http://user.sim.test:8080/jp/show/mystatus"));
    EXPECT_EQ(y.MenuName[12], U(u"保存した検索条件一覧"));
    // The changed user host appears inside the done parameter, so it is encoded with its port, the
    // colon becoming %3A. The search host in front keeps its default, while the scheme changed for
    // the whole site.
    EXPECT_EQ(y.MenuUrl[12], QStringLiteral("http://search.auctions.yahoo.co.jp/myshortcut?type=list"
                                            "&rkf=1&done=http%3A%2F%2Fuser.sim.test%3A8080%2Fjp"
                                            "%2Fshow%2Fmystatus"));
    EXPECT_EQ(y.SearchUrlPrefix,
              QStringLiteral("http://search.auctions.yahoo.co.jp/search?n=100&ei=UTF-8&p="));
    EXPECT_EQ(r.SearchUrlPrefix,
              QStringLiteral("http://esearch.rakuten.co.jp/rms/sd/esearch/vc?_dm=%A1%F5&sitem="));
    // The search text has to be encoded to match the prefix: the Yahoo! prefix asks for UTF-8 in
    // its ei parameter, while Rakuten's row names EUC.
    EXPECT_EQ(r.SearchEncoding, QStringLiteral("EUC"));
    EXPECT_EQ(y.MakerPageUrl, QStringLiteral("http://www.lumenvale.jp/Version/V3/TopPage_0307.htm"));
    // The maker's pages do not depend on the site, so both rows carry the same address.
    EXPECT_EQ(r.MakerPageUrl, y.MakerPageUrl);
    EXPECT_EQ(r.BoardUrl, QStringLiteral("http://www.lumenvale.jp/bbs/"));
    EXPECT_EQ(r.StartUrl, "http://hb.afl.rakuten.co.jp/hsc/" +
                              hosts.Value(QString::fromLatin1(role::kMakerRakutenAffiliateId)) +
                              "/");

    // No affiliate identifier: the start page is the top page, never a broken redirect.
    hosts.Set(QString::fromLatin1(role::kMakerRakutenAffiliateId), QString());
    // The table is built again because the identifier changed after the first one was made. The
    // version numbers are left at their defaults, as only the start address is compared.
    EXPECT_EQ(BuildSiteTable(hosts).Row(QStringLiteral("RAKUTEN")).StartUrl,
              QStringLiteral("http://auction.rakuten.co.jp/"));
}

// An end before its start means that one of the two got the wrong year, and the time of reading
// decides which. Read on 30 December 2026, an end of 4 January 2026 moves to 2027; read on 2
// January 2027, a start of 28 December 2027 moves back to 2026.
TEST(FetchedItem, DatesAcrossANewYear) {
    // The hour is the same for every date, so only the day, month and year decide the comparisons.
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(21, 0)); };
    struct {
        const char* name;
        QDateTime start, end, now, expectedStart, expectedEnd;
    } cases[] = {
        {"read in December: the end moves to next year", at(2026, 12, 28), at(2026, 1, 4),
         at(2026, 12, 30), at(2026, 12, 28), at(2027, 1, 4)},
        {"read in January: the start moves to last year", at(2027, 12, 28), at(2027, 1, 4),
         at(2027, 1, 2), at(2026, 12, 28), at(2027, 1, 4)},
        {"end after start: unchanged", at(2026, 12, 1), at(2026, 12, 8), at(2026, 12, 2),
         at(2026, 12, 1), at(2026, 12, 8)},
    };
    // The rows are taken by reference and not const because the function corrects start and end in
    // place.
    for (auto& c : cases) {
        CorrectDatesAcrossNewYear(c.start, c.end, c.now);
        EXPECT_EQ(c.start, c.expectedStart) << c.name;
        EXPECT_EQ(c.end, c.expectedEnd) << c.name;
    }
}
