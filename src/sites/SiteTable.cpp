/*
 * Builds the table of per-site constants and switches the current site between its two rows.
 * Addresses are put together from host-table values looked up by role, so the code here holds
 * paths and queries but no host names. BuildSiteTable fills the Yahoo and Rakuten rows first and
 * then writes the addresses they share into both. SiteIndex decides which row an id means, so its
 * numbers and the order of the rows must stay in step. SelectSite reads a finished table, records
 * the choice in the caller's CurrentSite and returns the texts for the toolbar.
 */
#include "sites/SiteTable.h"

#include "util/Text.h"
#include "web/SiteHosts.h"

#include <QUrl>

namespace qv {

namespace {

QString R(const char* role) {
    return QString::fromLatin1(role);
}

// One line of a static menu list. Its position in the list becomes its entry number, so inserting
// a line shifts the ones after it, including those YahooRow later addresses by number.
struct MenuRow {
    const char16_t* name;
    const char* role; // nullptr: separator or no entry
    const char* pathAndQuery;
};

void FillMenu(SiteRow& row, const SiteHosts& hosts, const MenuRow* rows, int count) {
    // Lines beyond kSiteMenuSize are dropped. Entries past the end of a shorter list keep their
    // empty names, which SelectSite takes as no entry.
    for (int i = 0; i < count && i < kSiteMenuSize; ++i) {
        row.MenuName[i] = QString::fromUtf16(rows[i].name);
        if (rows[i].role)
            row.MenuUrl[i] = hosts.Url(R(rows[i].role), QString::fromLatin1(rows[i].pathAndQuery));
    }
}

SiteRow YahooRow(const SiteHosts& hosts) {
    SiteRow row;
    row.Id = QString::fromLatin1(kSiteYahoo);
    row.Name = QStringLiteral("ヤフオク!");
    row.TopUrl = hosts.Url(R(role::kYahooTopHost), QStringLiteral("/"));
    // Kept decoded: the browser is handed the plain address.
    row.StartUrl = row.TopUrl;
    // The prefix ends in an open "p=" and the suffix starts with "&", so the encoded search text
    // fits between them without a separator. The "ei" parameter has to agree with SearchEncoding
    // below.
    row.SearchUrlPrefix =
        hosts.Url(R(role::kYahooSearchHost), QStringLiteral("/search?n=100&ei=UTF-8&p="));
    row.SearchUrlSuffix = QStringLiteral("&rkf=1&auccat=0&tab_ex=commerce&slider=0");
    row.SearchEncoding = QStringLiteral("UTF8");

    static const MenuRow kMenu[] = {
        {u"マイ・オークション", role::kYahooUserHost, "/jp/show/mystatus"},
        {u"ウォッチリスト", role::kYahooWatchListHost,
         "/jp/show/mystatus?select=watchlist&s1=end&watchclosed=0"},
        {u"-", nullptr, ""},
        {u"入札中", role::kYahooOpenUserHost, "/jp/show/mystatus?select=bidding"},
        {u"落札分", role::kYahooClosedUserHost, "/jp/show/mystatus?select=won"},
        {u"値下げ交渉", role::kYahooClosedUserHost, "/jp/show/mystatus?select=offer"},
        {u"-", nullptr, ""},
        {u"出品中", role::kYahooOpenUserHost, "/jp/show/mystatus?select=selling"},
        {u"出品終了分", role::kYahooClosedUserHost, "/jp/show/mystatus?select=closed&hasWinner=1"},
        {u"-", nullptr, ""},
        {u"ご利用明細", role::kYahooBillingHost, "/show/billing"},
        {u"-", nullptr, ""},
        {u"保存した検索条件一覧", nullptr, ""}, // built below
        {u"オークションアラート", role::kYahooAlertHost, "/"},
        {u"-", nullptr, ""},
        {u"支払い手続き", role::kYahooClosedUserHost, "/jp/show/jpypay_auclist"},
        {u"Yahoo!ポイント ポイント通帳", role::kYahooPointsHost, "/book"},
        {u"Yahoo!かんたん決済ご利用明細", nullptr, ""}, // built below
        {u"-", nullptr, ""},
        {u"トラブル口座リスト", role::kYahooInformationHost, "/f/trouble/index"},
        {u"-", nullptr, ""},
        {u"ヘルプ", role::kYahooHelpHost, "/help/jp/auct/"},
        {u"-", nullptr, ""},
        {u"メンテナンス・障害情報", role::kYahooNoticeHost, "/notice/maintenance"},
    };
    // Must run before the two assignments below: it fills entry 0, which the first of them reads,
    // and it gives entries 12 and 17 their names but no address.
    FillMenu(row, hosts, kMenu, int(std::size(kMenu)));
    // Addresses inside a query are percent-encoded so that their own "?" and "&" stay theirs.
    row.MenuUrl[12] = hosts.Url(R(role::kYahooSearchHost),
                                QStringLiteral("/myshortcut?type=list&rkf=1&done=") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(row.MenuUrl[0])));
    // This address has a query of its own. Encoded, "?.crumb=0" becomes "%3F.crumb%3D0", so the
    // login page receives it whole as the value of ".done".
    const QString payDetails =
        hosts.Url(R(role::kYahooLoginHost), QStringLiteral("/config/pay_details?.crumb=0"));
    row.MenuUrl[17] = hosts.Url(R(role::kYahooLoginHost),
                                QStringLiteral("/config/login?.src=pay&.done=") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(payDetails)));
    return row;
}

SiteRow RakutenRow(const SiteHosts& hosts) {
    SiteRow row;
    row.Id = QString::fromLatin1(kSiteRakuten);
    row.Name = QStringLiteral("楽天オークション");
    row.TopUrl = hosts.Url(R(role::kRakutenAuctionHost), QStringLiteral("/"));
    const QString affiliateId = hosts.Value(R(role::kMakerRakutenAffiliateId));
    // Without an affiliate identifier the redirect would lead nowhere: open the top page.
    row.StartUrl = affiliateId.isEmpty()
                       ? row.TopUrl
                       : hosts.Url(R(role::kRakutenAffiliateRedirectHost),
                                   QStringLiteral("/hsc/") + affiliateId + QLatin1Char('/'));
    row.SearchUrlPrefix = hosts.Url(R(role::kRakutenSearchHost),
                                    QStringLiteral("/rms/sd/esearch/vc?_dm=%A1%F5&sitem="));
    row.SearchUrlSuffix = QStringLiteral("&sv=13&sf=1&v=2&g=0");
    // Search text for this site goes out in EUC, so code that builds a search address must take
    // the encoding from the row and not assume UTF-8.
    row.SearchEncoding = QStringLiteral("EUC");

    // No entry is set by number afterwards, so lines can be moved here, except that the first must
    // stay the my-auction page. The 21 lines leave entries 21 to 25 empty.
    static const MenuRow kMenu[] = {
        {u"マイオークション", role::kRakutenMyAuctionHost, "/rms/mya/"},
        {u"ウォッチリスト", role::kRakutenMyAuctionHost, "/rms/mya/wl/list/open"},
        {u"入札した商品", role::kRakutenMyAuctionHost, "/rms/mya/bh/open"},
        {u"落札できた商品[取引中]", role::kRakutenMyAuctionHost, "/tradelist-web/winner/TradeList"},
        {u"落札できた商品[取引完了]", role::kRakutenMyAuctionHost,
         "/tradelist-web/winner/TradeListFin"},
        {u"-", nullptr, ""},
        {u"出品する", role::kRakutenItemRegistrationHost, "/rms/c2c/item/DI01P001_001"},
        {u"出品した商品[開催前]", role::kRakutenMyAuctionHost, "/list/seller/ExhibitListPre"},
        {u"出品した商品[開催中]", role::kRakutenMyAuctionHost, "/list/seller/ExhibitList"},
        {u"出品した商品[終了分]", role::kRakutenMyAuctionHost, "/list/seller/ExhibitListFin"},
        {u"質問されたリスト", role::kRakutenMyAuctionHost, "/list/replier/itemList"},
        {u"落札された商品[取引中]", role::kRakutenMyAuctionHost, "/tradelist-web/seller/TradeList"},
        {u"落札された商品[取引完了]", role::kRakutenMyAuctionHost,
         "/tradelist-web/seller/TradeListFin"},
        {u"-", nullptr, ""},
        {u"各種設定", role::kRakutenMyAuctionHost, "/rms/mya/ds/"},
        {u"入金明細", role::kRakutenOrderHost, "/rjp/p/Details"},
        {u"-", nullptr, ""},
        {u"ご利用ガイド", role::kRakutenAuctionHost, "/guide/main/"},
        {u"ヘルプ", role::kRakutenFaqHost,
         "/cgi-bin/rakuten_auction.cfg/php/enduser/ps_auction_landing.php"},
        {u"-", nullptr, ""},
        {u"メンテナンス・障害情報", role::kRakutenMainHost, "/aboutus/am/notice.html"},
    };
    FillMenu(row, hosts, kMenu, int(std::size(kMenu)));
    return row;
}

} // namespace

const SiteRow& SiteTable::Row(const QString& siteId) const {
    // SiteIndex gives only 0 or 1, so the access stays inside the array for an unknown id too.
    return Rows[static_cast<size_t>(SiteIndex(siteId))];
}

int SiteIndex(const QString& siteId) {
    // Case counts: "rakuten" in small letters gives 0, the Yahoo row.
    return siteId == QLatin1String(kSiteRakuten) ? 1 : 0;
}

QString MakerPageUrl(const SiteHosts& hosts, int major, int minor, int revision) {
    // Only the major number is padded: version 3.1.2 gives "TopPage_0312.htm". Minor and revision
    // follow without a separator.
    return hosts.Url(R(role::kMakerSiteHost),
                     QStringLiteral("/Version/V3/TopPage_") + PadLeft(qint64(major), u'0', 2) +
                         QString::number(minor).trimmed() + QString::number(revision).trimmed() +
                         QStringLiteral(".htm"));
}

SiteTable BuildSiteTable(const SiteHosts& hosts, int major, int minor, int revision) {
    SiteTable table;
    table.Rows[0] = YahooRow(hosts);
    table.Rows[1] = RakutenRow(hosts);
    // The path of the board comes from the host table as well, unlike the fixed paths of the site
    // rows.
    const QString board =
        hosts.Url(R(role::kMakerBoardHost), hosts.Value(R(role::kMakerBoardPath)));
    const QString maker = MakerPageUrl(hosts, major, minor, revision);
    // Comes after both rows are assigned, because assigning a row replaces it whole and would wipe
    // these two fields.
    for (SiteRow& row : table.Rows) {
        row.BoardUrl = board;
        row.MakerPageUrl = maker;
    }
    return table;
}

SiteTable BuildSiteTable(const SiteHosts& hosts) {
    return BuildSiteTable(hosts, QUORVIN_VERSION_MAJOR, QUORVIN_VERSION_MINOR,
                          QUORVIN_VERSION_PATCH);
}

SiteSelection SelectSite(CurrentSite& current, const SiteTable& table, const QString& siteId) {
    const int index = SiteIndex(siteId);
    const SiteRow& row = table.Rows[static_cast<size_t>(index)];
    current.Row = index;
    // A row that was not filled has an empty Id. The constant then stands in, so SiteId, which
    // also serves as the image key, is one of the two site names in that case too.
    current.SiteId = row.Id.isEmpty() ? QString::fromLatin1(index == 1 ? kSiteRakuten : kSiteYahoo)
                                      : row.Id;
    SiteSelection s;
    // Starts at 1 because entry 0 is not part of the drop-down. Name and address are appended
    // together, so equal positions in the two lists belong to the same entry; list position 0 is
    // row entry 1, and a skipped empty name moves the later ones up.
    for (int i = 1; i < kSiteMenuSize; ++i) {
        if (row.MenuName[i].isEmpty()) continue;
        s.MenuNames << row.MenuName[i];
        s.MenuUrls << row.MenuUrl[i];
    }
    s.ImageKey = current.SiteId;
    s.Tooltip = row.Name;
    return s;
}

} // namespace qv
