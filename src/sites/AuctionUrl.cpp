/*
 * Takes a pasted address apart with plain string searches: its host is compared with the entries
 * of the host table, wrapped targets are cut out between markers and percent-decoded, and auction
 * keys are found by the length and place of path segments. RecogniseAuction tries the Yahoo!
 * reader first and the Rakuten reader when that finds no key. Both readers unwrap one kind of
 * affiliate link themselves; the general unwrapping and the scheme repair are separate functions
 * that they do not call. Nothing here keeps state, and a text that is not recognised comes back
 * empty or unchanged, depending on the function.
 */
#include "sites/AuctionUrl.h"

#include "util/Percent.h"
#include "util/SiteIds.h"
#include "util/Text.h"
#include "util/Wildcard.h"
#include "web/SiteHosts.h"

#include <QStringList>

namespace qv {

namespace {

// Each byte becomes one character, so the role names have to be Latin-1.
QString R(const char* role) {
    return QString::fromLatin1(role);
}

// Hiragana, katakana (not the middle dot), full-width digits and letters, U+00A6-U+00DF.
constexpr int kStopClasses = kClassHiragana | kClassKatakana | kClassWideDigit | kClassWideUpper |
                             kClassWideLower | kClassLatin1High;

// CharClass gives class bits; one bit in common with the stop classes is enough.
bool IsStopChar(QChar c) {
    return (CharClass(c) & kStopClasses) != 0;
}

bool HasStopChar(const QString& text) {
    for (QChar c : text) {
        if (IsStopChar(c)) return true;
    }
    return false;
}

// Keeps Japanese text pasted right behind an ID from counting in its length: "x123456789です" gives
// "x123456789". A text that begins with a stop character becomes empty.
QString CutBeforeStopChar(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsStopChar(text.at(i))) return text.left(i);
    }
    return text;
}

// "host[:port]" of an http or https address, lower case; "" for anything else.
QString HostOf(const QString& text, bool* plainHttp = nullptr) {
    qsizetype start = -1;
    // plainHttp is written when a scheme matches and left alone otherwise, so the caller has to
    // initialise it.
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        start = 7;
        if (plainHttp) *plainHttp = true;
    } else if (text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        start = 8;
        if (plainHttp) *plainHttp = false;
    } else {
        return QString();
    }
    // User information and a port stay in the result, so an exact comparison with a bare host name
    // fails for an address that has them.
    qsizetype end = start;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\') break;
        ++end;
    }
    return text.mid(start, end - start).toLower();
}

// The path and query after the host ("" when the address has none).
QString PathOf(const QString& text) {
    const QString host = HostOf(text);
    if (host.isEmpty()) return QString();
    const qsizetype at = text.indexOf(QLatin1String("//")) + 2 + host.size();
    return text.mid(at);
}

// An exact comparison, port included: a subdomain of the wanted host does not match. An empty
// table value matches nothing, not even a text without a host.
bool IsAddressOnHost(const QString& text, const SiteHosts& hosts, const char* role) {
    const QString host = HostOf(text);
    const QString wanted = hosts.Value(R(role)).toLower();
    return !host.isEmpty() && !wanted.isEmpty() && host == wanted;
}

// The looser test, for sites with several hosts: HostInDomain decides, after texts without an http
// or https host are refused.
bool IsAddressInDomain(const QString& text, const SiteHosts& hosts, const char* role) {
    const QString host = HostOf(text);
    return !host.isEmpty() && SiteHosts::HostInDomain(host, hosts.Value(R(role)));
}

// The text after the first marker to the end; "" when the marker is missing.
QString After(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size());
}

// The text between two markers; to the end when the end marker is missing.
QString Between(const QString& text, const QString& start, const QString& end) {
    const qsizetype at = text.indexOf(start);
    if (at < 0) return QString();
    const qsizetype from = at + start.size();
    const qsizetype to = text.indexOf(end, from);
    return to < 0 ? text.mid(from) : text.mid(from, to - from);
}

// Unlike After, a missing marker leaves the text whole, because the marker starts a tail that may
// be absent.
QString CutOffFrom(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

QString Decode(const QString& text) {
    return PercentDecodeUtf8(text);
}

// Makes encoded separators visible to Segments: "item%2Fab" becomes "item/ab". Other escapes stay
// encoded.
QString ReplaceEncodedSlashes(QString text) {
    text.replace(QLatin1String("%2F"), QLatin1String("/"));
    text.replace(QLatin1String("%2f"), QLatin1String("/"));
    return text;
}

QStringList Segments(const QString& text) {
    QStringList out;
    QString current;
    for (QChar c : text) {
        if (c == u'/' || c == u'?') {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

// The target of a Rakuten affiliate link: the value of "pc=" (or "url=") decoded, without the
// mobile address that may follow as "&m=".
QString RakutenAffiliateTarget(const QString& text) {
    QString t = text;
    if (t.contains(QLatin1String("?pc="))) t = After(t, QStringLiteral("?pc="));
    if (t.contains(QLatin1String("?url="))) t = After(t, QStringLiteral("?url="));
    // Decoding comes before the cut, so a mobile address whose "&m=" was itself encoded is dropped
    // too.
    t = Decode(t);
    return CutOffFrom(t, QStringLiteral("&m="));
}

bool IsRakutenAffiliateLink(const QString& text, const SiteHosts& hosts) {
    return IsAddressOnHost(text, hosts, role::kRakutenAffiliatePointHost) ||
           IsAddressOnHost(text, hosts, role::kRakutenAffiliateRedirectHost);
}

} // namespace

QString UnwrapRakutenAffiliateLink(const QString& text, const SiteHosts& hosts) {
    return IsRakutenAffiliateLink(text, hosts) ? RakutenAffiliateTarget(text) : text;
}

// A Rakuten link is answered at once. The other steps run one after another on t, so a target
// taken out by an earlier step can itself be a link that a later step unwraps; their order is part
// of the result.
QString UnwrapAffiliateLink(const QString& text, const SiteHosts& hosts) {
    if (IsRakutenAffiliateLink(text, hosts)) return RakutenAffiliateTarget(text);

    QString t = text;
    const bool sevenNet = IsAddressOnHost(t, hosts, role::kSevenNetShoppingHost) ||
                          IsAddressOnHost(t, hosts, role::kOmni7Host);
    // Between gives "" for a missing start marker, so without the "?url=" test a link lacking it
    // would be lost instead of returned unchanged.
    if (sevenNet && PathOf(t).startsWith(QLatin1String("/relay/affiliate")) &&
        t.contains(QLatin1String("?url=")))
        t = Decode(Between(t, QStringLiteral("?url="), QStringLiteral("&affid=")));

    if (IsAddressOnHost(t, hosts, role::kLinkShareClickHost) &&
        t.contains(QLatin1String("&RD_PARM1="))) {
        QString target = After(t, QStringLiteral("&RD_PARM1="));
        // The target is encoded twice here: "%253A" first becomes "%3A", which Decode then turns
        // into ":".
        target.replace(QLatin1String("%25"), QLatin1String("%"));
        t = Decode(target);
    }

    if (IsAddressInDomain(t, hosts, role::kValueCommerceDomain) &&
        t.contains(QLatin1String("&vc_url="))) {
        QString target = Decode(After(t, QStringLiteral("&vc_url=")));
        // Removed after decoding, so the tag is found whether or not its "&" and "=" were encoded.
        target.remove(QStringLiteral("&affid=vc"));
        return target;
    }

    if (IsAddressOnHost(t, hosts, role::kA8Host)) {
        // The link is decoded before its tail is taken and the tail once more inside
        // UnwrapRedirectTail, so a target encoded twice comes out plain.
        QString target = UnwrapRedirectTail(Decode(t), hosts);
        target.remove(QStringLiteral("&affid=vc"));
        return target;
    }
    return t;
}

QString UnwrapRedirectTail(const QString& text, const SiteHosts& hosts) {
    const bool redirect = IsAddressOnHost(text, hosts, role::kYahooRedirectHost) ||
                          IsAddressOnHost(text, hosts, role::kA8Host) ||
                          IsAddressOnHost(text, hosts, role::kMakerRedirectHost);
    // The pattern asks for a second "http" after the scheme. Without that test lastIndexOf would
    // find the scheme itself, and a link with no target would come back decoded instead of
    // unchanged. With several nested addresses the last one is taken.
    if (!redirect || !LikeMatch(text, QStringLiteral("http*http*"))) return text;
    return Decode(text.mid(text.lastIndexOf(QLatin1String("http"))));
}

// Works in two passes once the address is accepted: first a path or query segment of 8 to 10
// characters, then the value of the ID field in the query.
QString YahooAuctionIdFromText(const QString& text, const SiteHosts& hosts) {
    QString t = text.trimmed();
    // The marker has no leading "&" here, so the parameter is also found when it comes first in
    // the query, unlike in UnwrapAffiliateLink.
    if (IsAddressInDomain(t, hosts, role::kValueCommerceDomain) &&
        t.contains(QLatin1String("vc_url=")))
        t = Decode(After(t, QStringLiteral("vc_url=")));

    // Item pages live on the numbered hosts of the auctions domain (page., page7., ...).
    const auto isItemPageAddress = [&hosts](const QString& address) {
        const QString host = HostOf(address);
        if (host.isEmpty() || !SiteHosts::HostInDomain(host, hosts.Value(R(role::kYahooAuctionsDomain))))
            return false;
        const QString itemHost = hosts.Value(R(role::kYahooItemPageHost)).toLower();
        // The first label of the table's item host serves as a prefix: with "page", a host
        // beginning "page7." passes as well. An empty label is refused, since every host starts
        // with "".
        const QString label = itemHost.section(QLatin1Char('.'), 0, 0);
        return !label.isEmpty() && host.startsWith(label);
    };
    if (!isItemPageAddress(t)) return QString();

    // Continues with the last address nested in the text. The search is case-sensitive: when it
    // finds nothing the index is -1, and mid(-1) keeps the whole text.
    t = t.mid(t.lastIndexOf(QLatin1String("http")));
    t = ReplaceEncodedSlashes(t);
    // Such pages have path words that the length test would take for an ID: "bid_hist" in
    // "/show/bid_hist" has 8 characters.
    if (t.contains(QLatin1String("/user/")) || t.contains(QLatin1String("/show/")))
        return QString();
    bool plainHttp = false;
    const QString host = HostOf(t, &plainHttp);
    if (plainHttp && host.startsWith(QLatin1String("navi"))) return QString();

    // Only the path and query carry the ID (a short host name must never be taken for one).
    QStringList segments = Segments(PathOf(t));
    if (segments.isEmpty()) return QString();
    for (QString& s : segments)
        s = CutBeforeStopChar(s);
    // The first fitting segment wins. In "/jp/auction/x123456789" the lengths are 0, 2, 7 and 10,
    // so the last is taken. A segment "aID=x123456789" has 14 and is left to the query pass.
    for (const QString& s : segments) {
        if (s.size() >= 8 && s.size() <= 10) return s;
    }

    // The query value: up to the next "&" first (either spelling), then to the end.
    const auto upToAmpersand = [&t](const QString& marker) {
        const qsizetype at = t.indexOf(marker);
        if (at < 0) return QString();
        const qsizetype from = at + marker.size();
        const qsizetype amp = t.indexOf(u'&', from);
        // A marker with no "&" behind it counts as not found here; the After calls below then take
        // the rest of the address.
        return amp < 0 ? QString() : t.mid(from, amp - from);
    };
    const QString lower = QStringLiteral("aiD="), upper = QStringLiteral("aID=");
    QString value = upToAmpersand(lower);
    if (value.isEmpty()) value = upToAmpersand(upper);
    if (value.isEmpty()) value = After(t, lower);
    if (value.isEmpty()) value = After(t, upper);
    // Stricter than the segment pass: 8 characters are too few, and a stop character refuses the
    // value instead of being cut off.
    if ((value.size() == 9 || value.size() == 10) && !HasStopChar(value)) return value;
    return QString();
}

QString RakutenItemKeyFromText(const QString& text, const SiteHosts& hosts) {
    QString t = text.trimmed();
    if (IsAddressInDomain(t, hosts, role::kRakutenAffiliateDomain)) {
        QString target = After(t, QStringLiteral("url="));
        if (target.isEmpty()) target = After(t, QStringLiteral("pc="));
        t = CutOffFrom(Decode(target), QStringLiteral("&m="));
    }

    const bool onAuctionHost = IsAddressOnHost(t, hosts, role::kRakutenAuctionHost) &&
                               PathOf(t).startsWith(QLatin1String("/item/"));
    const bool inItemDomain = IsAddressInDomain(t, hosts, role::kRakutenItemDomain);
    // Refused even when this host also lies in the item domain, so the order of these two returns
    // does not matter.
    if (IsAddressOnHost(t, hosts, role::kRakutenSaItemHost)) return QString();
    if (!onAuctionHost && !inItemDomain) return QString();

    QStringList segments = Segments(ReplaceEncodedSlashes(t));
    if (!segments.isEmpty() && segments.last().isEmpty()) segments.removeLast();
    qsizetype i = -1;
    for (qsizetype k = segments.size() - 1; k >= 0; --k) {
        if (segments.at(k).size() == 8) {
            i = k;
            break;
        }
    }
    // Positions 0 to 2 are the scheme, the empty part and the host, so a match there is no item.
    // The test also covers -1 (nothing found) and keeps i - 2 within the list.
    if (i <= 2) return QString();
    if (segments.at(i - 1).size() != 1) return QString();
    return segments.at(i - 1) + u':' + segments.at(i - 2) + u':' + segments.at(i);
}

bool IsRakutenSuperAuctionAddress(const QString& text, const SiteHosts& hosts) {
    return IsAddressOnHost(text, hosts, role::kRakutenSaItemHost);
}

// SiteId is set together with a key and stays empty otherwise, so IsEmpty() answers for both
// fields.
RecognisedAuction RecogniseAuction(const QString& text, const SiteHosts& hosts) {
    RecognisedAuction r;
    r.AuctionKey = YahooAuctionIdFromText(text, hosts);
    if (!r.AuctionKey.isEmpty()) {
        r.SiteId = QString(kYahoo);
        return r;
    }
    r.AuctionKey = RakutenItemKeyFromText(text, hosts);
    if (!r.AuctionKey.isEmpty()) r.SiteId = QString(kRakuten);
    return r;
}

QString RepairTruncatedScheme(const QString& text) {
    QString t = text;
    const struct {
        const char* start;
        const char* missing;
    } steps[] = {{"ttp://", "h"}, {"tp://", "ht"}, {"p://", "htt"}, {"://", "http"}};
    for (const auto& step : steps) {
        if (t.startsWith(QLatin1String(step.start), Qt::CaseInsensitive))
            t.prepend(QLatin1String(step.missing));
    }
    return t;
}

bool IsAuctionSiteAddress(const QString& text, const SiteHosts& hosts) {
    qsizetype start = -1;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        start = 7;
    else if (text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        start = 8;
    else
        return false;
    const qsizetype slash = text.indexOf(u'/', start);
    if (slash < 0) return false;
    const QString authority = text.mid(start, slash - start).toLower();
    if (authority.isEmpty() || authority.contains(u'@') || authority.contains(u'?') ||
        authority.contains(u'#') || authority.contains(u'\\'))
        return false;
    const auto sameHost = [&](const char* role) {
        const QString wanted = hosts.Value(R(role)).toLower();
        return !wanted.isEmpty() && authority == wanted;
    };
    if (sameHost(role::kRakutenItemHost) || sameHost(role::kRakutenAuctionHost)) return true;
    // The port is dropped for the domain test alone; the two Rakuten hosts above have to match
    // with the port included.
    const QString name = authority.section(u':', 0, 0);
    const QString domain = hosts.Value(R(role::kYahooAuctionsDomain));
    return !name.isEmpty() && !domain.isEmpty() && SiteHosts::HostInDomain(name, domain);
}

QString SiteOfAuctionKey(const QString& key) {
    if (key.size() < 9) return QString();
    return key.contains(QLatin1Char(':')) ? QString(kRakuten) : QString(kYahoo);
}

QString WrapRakutenAffiliate(const QString& text, const SiteHosts& hosts) {
    const QString domain = hosts.Value(R(role::kRakutenDomain));
    if (domain.isEmpty() || !text.contains(domain, Qt::CaseInsensitive)) return QString();
    QString target = text;
    // An address that is already wrapped is reduced to its target first, so it does not get
    // wrapped twice. The target stays encoded as it was found.
    if (IsAddressOnHost(target, hosts, role::kRakutenAffiliateRedirectHost) &&
        target.contains(QLatin1String("?pc=")))
        target = After(target, QStringLiteral("?pc="));
    const QString id = hosts.Value(R(role::kMakerRakutenItemAffiliateId));
    // Without an identifier the redirect would be a broken link: open the target itself.
    if (id.isEmpty()) return target;
    return hosts.Url(R(role::kRakutenAffiliateRedirectHost),
                     QStringLiteral("/hgc/") + id + QStringLiteral("/?pc=") + target);
}

QString YahooSubpageUrl(const QString& itemUrl, const QString& auctionId, const QString& kind,
                        const SiteHosts& hosts) {
    if (kind == QLatin1String("IMAGE")) return itemUrl + QStringLiteral("#enlargeimg");
    if (kind == QLatin1String("DESCRIPTION")) return itemUrl + QStringLiteral("#desc");
    if (kind == QLatin1String("PAYMENT")) return itemUrl + QStringLiteral("#aboutpayment");
    if (kind == QLatin1String("SHIPPING"))
        return itemUrl + QStringLiteral("#aboutshippingandhandling");
    // These two kinds are pages of their own, not fragments of the item page. Their paths have no
    // leading "/" because the site part below ends with one, and what followed the domain in
    // itemUrl is dropped.
    QString page;
    if (kind == QLatin1String("QANDA"))
        page = QStringLiteral("jp/show/qanda?aID=");
    else if (kind == QLatin1String("BID_HIST"))
        page = QStringLiteral("jp/show/bid_hist?aID=");
    else
        return itemUrl;
    const QString domain = hosts.Value(R(role::kYahooJapanDomain));
    // Searching for an empty domain would succeed at index 0, so that case is turned into "not
    // found" by hand.
    const qsizetype at = domain.isEmpty() ? -1 : itemUrl.indexOf(domain, 0, Qt::CaseInsensitive);
    // An address without the domain (a renamed host): the item-page host of the table.
    const QString sitePart = at < 0 ? hosts.Url(R(role::kYahooItemPageHost), QStringLiteral("/"))
                                    : itemUrl.left(at) + domain + u'/';
    return sitePart + page + auctionId;
}

QString RakutenSubpageUrl(const QString& itemUrl, const QString& kind) {
    if (kind == QLatin1String("CAPTION")) return itemUrl + QStringLiteral("#caption");
    if (kind == QLatin1String("BID_LIST")) {
        // The bid list lies below the item address, which may come without its closing "/".
        const QString base = itemUrl.endsWith(u'/') ? itemUrl : itemUrl + u'/';
        // Without the added "/" an address ending in "12345678" would become
        // "12345678bid#bidlist".
        return base + QStringLiteral("bid#bidlist");
    }
    return itemUrl;
}

} // namespace qv
