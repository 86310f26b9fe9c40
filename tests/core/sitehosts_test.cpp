/*
 * Tests for the table that gives each site role its host, scheme or other value, and for the
 * static helpers that compare hosts. The instance tests start from the built-in entries, lay an
 * INI file or Set calls over them, and read the result back through Url, Value, Scheme and
 * RolesOfHost. The two static helpers need no table and are run over lists of cases.
 */
#include "web/SiteHosts.h"

#include "TestEnv.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace qv;

TEST(SiteHosts, BuiltinsBuildAddressesWithTheirSchemes) {
    const SiteHosts hosts;
    // Url joins the role's scheme, "://", its host and the path; the path brings its own leading
    // slash.
    EXPECT_EQ(hosts.Url(role::kYahooLoginHost, "/config/login"),
              "https://login.yahoo.co.jp/config/login");
    EXPECT_EQ(hosts.Url(role::kYahooUserHost, "/jp/show/mystatus"),
              "http://user.auctions.yahoo.co.jp/jp/show/mystatus");
    // The given label stands in front of the domain of the stored host, so "page7" yields
    // page7.auctions.yahoo.co.jp.
    EXPECT_EQ(hosts.UrlWithFirstLabel(role::kYahooItemPageHost, "page7", "/jp/now?aID=x"),
              "http://page7.auctions.yahoo.co.jp/jp/now?aID=x");
    // Role names are looked up without regard to case; an unknown role has no value.
    EXPECT_EQ(hosts.Value("rakuten my auction host"), "my.auction.rakuten.co.jp");
    // An unknown role gives an empty value but still the scheme "http", so only Value tells a
    // caller that the role does not exist.
    EXPECT_EQ(hosts.Value("NO SUCH ROLE"), "");
    EXPECT_EQ(hosts.Scheme("NO SUCH ROLE"), "http");
    // Every role has a value and every host role a scheme.
    for (const HostEntry& e : hosts.Entries()) {
        EXPECT_FALSE(e.value.isEmpty()) << e.role.toStdString();
        // Roles are held in upper case; a new built-in entry spelled otherwise fails here.
        EXPECT_EQ(e.role, e.role.toUpper());
        if (e.kind == HostKind::Host) {
            EXPECT_TRUE(e.scheme == "http" || e.scheme == "https") << e.role.toStdString();
        }
    }
}

TEST(SiteHosts, FileOverridesHostsAndSchemesWithRolePrecedence) {
    qvtest::TempDir dir;
    // The file mixes a comment, a lower-case section name, blanks around the equals sign, quotes
    // and a line without an equals sign. None of these makes the load fail.
    qvtest::WriteAll(dir.file("SiteHosts.INI"), "; simulator\r\n"
                                                "[hosts]\r\n"
                                                "yahoo login host = \"login.sim.test:8080\"\r\n"
                                                "YAHOO ITEM PAGE HOST=page.auc.sim.test:8080\r\n"
                                                "MAKER RAKUTEN AFFILIATE ID=abc.def\r\n"
                                                "BRAND NEW HOST=new.sim.test\r\n"
                                                "broken line without equals\r\n"
                                                "[SCHEMES]\r\n"
                                                "YAHOO=http\r\n"
                                                "RAKUTEN=https\r\n"
                                                "RAKUTEN API HOST=http\r\n"
                                                "MAKER=gopher\r\n");
    SiteHosts hosts;
    ASSERT_TRUE(hosts.LoadFromDataFolder(dir.path()));
    // Quotes and blanks are stripped from the value and the port is kept. The scheme changes from
    // the built-in https to http through the YAHOO key.
    EXPECT_EQ(hosts.Url(role::kYahooLoginHost, "/config/login"),
              "http://login.sim.test:8080/config/login");
    EXPECT_EQ(hosts.Value(role::kMakerRakutenAffiliateId), "abc.def");
    // A role that comes from the file can be looked up like a built-in one.
    EXPECT_EQ(hosts.Value("BRAND NEW HOST"), "new.sim.test");
    // The site key turns every role of the site; a role key wins over it.
    EXPECT_EQ(hosts.Scheme(role::kYahooBillingHost), "http");
    EXPECT_EQ(hosts.Scheme(role::kRakutenAuctionHost), "https");
    EXPECT_EQ(hosts.Scheme(role::kRakutenApiHost), "http");
    // An unusable scheme is ignored and the built-in one stays.
    EXPECT_EQ(hosts.Scheme(role::kMakerSiteHost), "http");
    // Roles not named in the file keep their built-in values.
    EXPECT_EQ(hosts.Value(role::kRakutenMainHost), "www.rakuten.co.jp");
}

TEST(SiteHosts, MissingFileChangesNothingAndDefaultSchemeKeyApplies) {
    qvtest::TempDir dir;
    SiteHosts hosts;
    // A missing file counts as success, so true does not mean that a file was read.
    EXPECT_TRUE(hosts.LoadFile(dir.file("absent.ini")));
    EXPECT_EQ(hosts.Value(role::kYahooLoginHost), "login.yahoo.co.jp");

    qvtest::WriteAll(dir.file("s.ini"), "[SCHEMES]\nDEFAULT=http\n");
    ASSERT_TRUE(hosts.LoadFile(dir.file("s.ini")));
    // With neither a role key nor a site key in the file, DEFAULT decides, and it replaces even
    // the built-in https of the login host.
    EXPECT_EQ(hosts.Scheme(role::kYahooLoginHost), "http");
    EXPECT_EQ(hosts.Scheme(role::kRakutenIdHost), "http");
}

TEST(SiteHosts, RolesOfHostMatchesExactHostsAndNumberedItemPageHosts) {
    SiteHosts hosts;
    hosts.Set(role::kYahooItemPageHost, "page.auc.sim.test:8080");
    hosts.Set(role::kYahooLoginHost, "login.sim.test:8080");
    // Two roles share one host, so a lookup has to return both. QStringList equality also compares
    // order: main host first, then redirect host.
    hosts.Set(role::kRakutenMainHost, "rakuten.sim.test:8080");
    hosts.Set(role::kRakutenRedirectHost, "rakuten.sim.test:8080");
    struct Case {
        const char* host;
        QStringList roles;
    };
    // Page7 and page12 match because they differ from the stored "page" label only by the digits
    // after it. Text before the label, another domain or another port breaks the match, and an
    // empty host gives an empty list.
    const Case cases[] = {
        {"login.sim.test:8080", {role::kYahooLoginHost}},
        {"LOGIN.sim.test:8080", {role::kYahooLoginHost}},
        {"login.sim.test", {}}, // a port on one side only never matches
        {"login.sim.test:9090", {}},
        {"page.auc.sim.test:8080", {role::kYahooItemPageHost}},
        {"page7.auc.sim.test:8080", {role::kYahooItemPageHost}},
        {"page12.auc.sim.test:8080", {role::kYahooItemPageHost}},
        {"page7.auc.sim.test:9999", {}},
        {"xpage7.auc.sim.test:8080", {}},
        {"page7.other.sim.test:8080", {}},
        {"rakuten.sim.test:8080", {role::kRakutenMainHost, role::kRakutenRedirectHost}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hosts.RolesOfHost(c.host), c.roles) << c.host;
}

TEST(SiteHosts, HostInDomain) {
    struct Case {
        const char* host;
        const char* domain;
        bool in;
    };
    // A host is in a domain when it equals it or ends with a dot and the domain.
    // "evilauctions.yahoo.co.jp" ends with the same letters but has no dot before them, so it is
    // outside. Case and port are ignored, and an empty domain contains no host.
    const Case cases[] = {
        {"page3.auctions.yahoo.co.jp", "auctions.yahoo.co.jp", true},
        {"auctions.yahoo.co.jp", "auctions.yahoo.co.jp", true},
        {"AUCTIONS.yahoo.co.jp:443", "auctions.yahoo.co.jp", true},
        {"evilauctions.yahoo.co.jp", "auctions.yahoo.co.jp", false},
        {"auctions.yahoo.co.jp.evil.test", "auctions.yahoo.co.jp", false},
        {"", "auctions.yahoo.co.jp", false},
        {"x.test", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteHosts::HostInDomain(c.host, c.domain), c.in) << c.host;
}

// Whether an address is on a host of the table: the refused hosts of the confirmation and
// import browsers, the new-window routes of the web pane.
TEST(SiteHosts, AddressesOnATableHost) {
    struct Case {
        const char* url;
        const char* hostValue;
        bool result;
    };
    // Unlike HostInDomain, a subdomain does not count here. Unlike RolesOfHost, a table value
    // without a port accepts an address with one, such as 8080. An address without a host and an
    // empty table value both give false.
    const Case cases[] = {
        {"http://static.affiliate.example/x.js", "static.affiliate.example", true},
        {"https://STATIC.affiliate.example/x.js", "static.affiliate.example", true},
        {"http://static.affiliate.example:8080/", "static.affiliate.example", true},
        {"http://other.example/", "static.affiliate.example", false},
        {"http://sub.static.affiliate.example/", "static.affiliate.example", false},
        // A table value with a port names that port only.
        {"http://sim.test:8080/", "sim.test:8080", true},
        {"http://sim.test/", "sim.test:8080", false},
        {"about:blank", "static.affiliate.example", false},
        {"http://static.affiliate.example/", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteHosts::UrlOnHost(QUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.hostValue)),
                  c.result)
            << c.url << " / " << c.hostValue;
}
