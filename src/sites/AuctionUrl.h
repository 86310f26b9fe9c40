#pragma once
// Turning any text the user pastes, drops, types or sends from the command line into an
// auction key and its site: affiliate and redirect links are unwrapped, Yahoo! item pages and
// Rakuten item pages recognised. Also the reverse step from a stored key to its site, the
// addresses of an item's sub-pages and the Rakuten links opened through the maker's affiliate
// redirect. Every host comes from the host table.
#include <QString>

namespace qv {

class SiteHosts;

// The target address of a known affiliate or redirect link, or the text unchanged.
QString UnwrapAffiliateLink(const QString& text, const SiteHosts& hosts);
// For a link of the Rakuten affiliate point or redirect host: the target after "?pc=" or
// "?url=", decoded, without a mobile address that follows as "&m=". Other texts unchanged.
QString UnwrapRakutenAffiliateLink(const QString& text, const SiteHosts& hosts);
// For links of the Yahoo! redirect host, the A8 host and the maker's redirect site that carry
// a second address: that address, decoded. Other texts unchanged.
QString UnwrapRedirectTail(const QString& text, const SiteHosts& hosts);

// The Yahoo! auction ID in an item-page address, or "".
QString YahooAuctionIdFromText(const QString& text, const SiteHosts& hosts);
// The Rakuten item key (kind:shop:item) in an item address, or "".
QString RakutenItemKeyFromText(const QString& text, const SiteHosts& hosts);

struct RecognisedAuction {
    QString AuctionKey;
    QString SiteId; // "YAHOO", "RAKUTEN", or "" when the text is neither site's item page
    bool IsEmpty() const { return AuctionKey.isEmpty(); }
};
RecognisedAuction RecogniseAuction(const QString& text, const SiteHosts& hosts);

// True for an address on Rakuten's super-auction item host, whose items the program does not
// handle (the preview says so instead of showing nothing).
bool IsRakutenSuperAuctionAddress(const QString& text, const SiteHosts& hosts);
// A scheme that lost its first letters when the address was copied: "ttp://" gets "h" in
// front, then "tp://" gets "ht", then "p://" gets "htt", then "://" gets "http" (letter case
// ignored, each step on the result of the one before). Other texts unchanged.
QString RepairTruncatedScheme(const QString& text);
// True for an http or https address (any letter case) whose host, followed by "/", is a host
// of the Yahoo! Auctions domain, exactly the Rakuten item host or exactly the Rakuten auction
// host. An address with user information before its host ("user@host") is refused: the host
// a browser would reach is not the one it shows first.
bool IsAuctionSiteAddress(const QString& text, const SiteHosts& hosts);

// "" for a key shorter than 9 characters; "RAKUTEN" when it contains ":"; else "YAHOO".
QString SiteOfAuctionKey(const QString& key);

// The Rakuten address wrapped in the maker's item affiliate redirect (target unencoded); ""
// for a text without the Rakuten domain. With no item affiliate identifier configured the
// target address is returned as it is.
QString WrapRakutenAffiliate(const QString& text, const SiteHosts& hosts);

// Kinds: "IMAGE", "DESCRIPTION", "PAYMENT", "SHIPPING", "QANDA", "BID_HIST"; any other kind
// gives the item address.
QString YahooSubpageUrl(const QString& itemUrl, const QString& auctionId, const QString& kind,
                        const SiteHosts& hosts);
// Kinds: "CAPTION", "BID_LIST"; any other kind gives the item address.
QString RakutenSubpageUrl(const QString& itemUrl, const QString& kind);

} // namespace qv
