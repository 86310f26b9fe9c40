/*
 * Turns a request for one of the "/_test/" paths into a complete response built in memory, so that
 * a client can be tried against known pages without outside files. Handle picks the page by path
 * and reads its settings from the query; the helpers above it build the HTML, the encoded bytes or
 * the PNG data. Slowness, hanging and odd framing are only set as fields on the returned
 * SimResponse, and nothing here waits. Text taken from the request goes through HtmlEscape before
 * it enters a page. The one state kept between calls is the cache of item pictures.
 */
#include "SimTestPages.h"

#include <QStringEncoder>

#include <algorithm>

namespace qv::sim {

namespace {

// The CRC-32 that PNG prescribes for its chunks: reflected polynomial 0xEDB88320, a start value of
// all ones and a final inversion. It works bit by bit without a table, which is quick enough for
// pictures of this size.
quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be
        // sign-extended and flip the upper 24 bits of crc as well.
        crc ^= static_cast<quint8>(ch);
        // Each step shifts out the lowest bit. 0u - (crc & 1u) is all ones when that bit is set
        // and zero when it is not, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the highest byte first: 600 (0x258) becomes 00 00 02 58, whatever
// the byte order of the machine.
void AppendBe32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, which is why those two are joined first. Empty data is valid and gives a
// 12-byte chunk, as for IEND.
void AppendChunk(QByteArray& out, const QByteArray& type, const QByteArray& data) {
    AppendBe32(out, quint32(data.size()));
    const QByteArray body = type + data;
    out += body;
    AppendBe32(out, Crc32(body));
}

// Both %1 marks, title and heading, are filled by the single arg call. The field names and ids are
// what tests address, and the form posts to the echo page, so a submission can be read back there.
QString FormPage(const QString& title) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>%1</title></head>\n"
               "<body>\n<h1>%1</h1>\n"
               "<form name=\"f\" id=\"fid\" action=\"/_test/echo\" method=\"post\">\n"
               "<input type=\"text\" name=\"login\" id=\"login\">\n"
               "<input type=\"password\" name=\"passwd\" id=\"passwd\">\n"
               "<input type=\"checkbox\" name=\"agree\" id=\"agree\" value=\"1\">\n"
               "<input type=\"radio\" name=\"color\" id=\"color-red\" value=\"red\">\n"
               "<input type=\"radio\" name=\"color\" id=\"color-blue\" value=\"blue\">\n"
               "<select name=\"sel\" id=\"sel\"><option value=\"a\">a</option>"
               "<option value=\"b\">b</option></select>\n"
               "<input type=\"hidden\" name=\"token\" value=\"tok123\">\n"
               "<input type=\"submit\" name=\"submitBtn\" id=\"submitBtn\" value=\"送信\">\n"
               "</form>\n"
               "<img name=\"img1\" id=\"img1\" src=\"/_test/img.png\">\n"
               "<a id=\"next\" href=\"/_test/page?title=next\">next</a>\n"
               "<a id=\"blank\" href=\"/_test/page?title=blank\" target=\"_blank\">blank</a>\n"
               "<button id=\"popup\" type=\"button\" "
               "onclick=\"window.open('/_test/page?title=popup')\">popup</button>\n"
               "</body></html>\n")
        .arg(HtmlEscape(title));
}

SimResponse EchoPage(const SimRequest& req) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
                                  "<title>echo</title></head>\n<body>\n");
    html += QStringLiteral("<pre id=\"method\">%1</pre>\n").arg(HtmlEscape(req.method));
    FieldList fields = req.QueryFields();
    // Query fields come first, then those of the body, decoded as UTF-8 because the form page
    // declares that charset. A name that occurs twice gives two elements with the same id, in this
    // order.
    fields += req.FormFields(PageCharset::Utf8);
    // The two-argument form of arg replaces both marks in one pass, so a "%2" inside a field name
    // stays as it is instead of being taken for the place of the value.
    for (const auto& [n, v] : fields)
        html += QStringLiteral("<pre id=\"field-%1\">%2</pre>\n").arg(HtmlEscape(n), HtmlEscape(v));
    // Latin-1 maps each byte to one character, so header bytes of any value can be shown without a
    // decoding error.
    for (const auto& [n, v] : req.headers)
        html += QStringLiteral("<pre id=\"header-%1\">%2</pre>\n")
                    .arg(HtmlEscape(QString::fromLatin1(n)), HtmlEscape(QString::fromLatin1(v)));
    html += QStringLiteral("</body></html>\n");
    return SimResponse::Html(html);
}

const QString kJapaneseTitle = QStringLiteral("日本語の試験ページ");
const QString kJapaneseBody =
    QStringLiteral("漢字とひらがなとカタカナ、ﾊﾝｶｸｶﾀｶﾅ、丸数字①、波ダッシュ～。");

SimResponse CharsetPage(const QString& enc) {
    QByteArray charset;
    // Holds no encoding until a branch below assigns one; the branch for an unknown name returns
    // before encode is reached.
    QStringEncoder encoder;
    if (enc == u"sjis") {
        charset = "Shift_JIS";
        // The page is announced as Shift_JIS but encoded with the Windows superset, because the
        // sample text has characters such as ① that plain Shift_JIS lacks.
        encoder = QStringEncoder("windows-31j");
    } else if (enc == u"eucjp") {
        charset = "EUC-JP";
        encoder = QStringEncoder("EUC-JP");
    } else if (enc == u"iso2022jp") {
        charset = "ISO-2022-JP";
        encoder = QStringEncoder("ISO-2022-JP");
    } else if (enc == u"utf8") {
        charset = "UTF-8";
        encoder = QStringEncoder(QStringEncoder::Utf8);
    } else {
        return SimResponse::Html(QStringLiteral("<html><body>unknown encoding</body></html>"),
                                 PageCharset::Utf8, 400);
    }
    const QString html =
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=%1\"><title>%2</title></head>\n"
                       "<body><p id=\"text\">%3</p></body></html>\n")
            .arg(QString::fromLatin1(charset), kJapaneseTitle, kJapaneseBody);
    return SimResponse::Text(encoder.encode(html), "text/html; charset=" + charset);
}

// Cookie names are tokens; values must not break the header line.
bool IsCookieToken(const QString& s, bool value) {
    if (s.isEmpty()) return value;
    for (const QChar c : s) {
        // Refuses control characters, space, DEL and everything beyond ASCII. This keeps line
        // breaks out of the header and makes the later toLatin1 lossless; a ";" would end the
        // cookie pair early.
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || c == u';' || c == u',' || c == u'"' || c == u'\\')
            return false;
        if (!value && (c == u'=' || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'@' ||
                       c == u':' || c == u'/' || c == u'[' || c == u']' || c == u'?' || c == u'{' ||
                       c == u'}'))
            return false;
    }
    return true;
}

// The size is approximate: whole lines are counted for kb * 1024 bytes, and head and tail come on
// top. A line takes 74 bytes, so kb = 1 gives 1024 / 74 = 13 lines, 962 bytes, plus 130 for head
// and tail.
SimResponse BigPage(int kb) {
    const QString line = QStringLiteral(
        "<p>大きなページの行です。オークションの商品説明が続きます。0123456789</p>\n");
    QString html = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                  "content=\"text/html; charset=Shift_JIS\">"
                                  "<title>big</title></head><body>\n");
    // Encoded once and then repeated as bytes. This works because Shift_JIS carries no state from
    // one character to the next.
    const QByteArray encodedLine = EncodeText(line, PageCharset::ShiftJis);
    const qsizetype wanted = qsizetype(kb) * 1024;
    const qsizetype lines = std::max<qsizetype>(1, wanted / encodedLine.size());
    QByteArray body = EncodeText(html, PageCharset::ShiftJis);
    body.reserve(wanted + 256);
    for (qsizetype i = 0; i < lines; ++i)
        body += encodedLine;
    body += "</body></html>\n";
    return SimResponse::Text(body, "text/html; charset=Shift_JIS");
}

} // namespace

namespace {

// An RGB picture of 8 bits per channel, every pixel from `pixel` (0xRRGGBB).
template <class Pixel> QByteArray RgbPng(int width, int height, Pixel pixel) {
    QByteArray raw;
    // One filter byte per row and three bytes per pixel: 16 x 16 pixels need 16 * 49 = 784 bytes.
    // The factors are widened before multiplying, so the product is not computed in int.
    raw.reserve(qsizetype(height) * (1 + 3 * qsizetype(width)));
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const quint32 rgb = pixel(x, y);
            raw.append(char(rgb >> 16)).append(char(rgb >> 8)).append(char(rgb));
        }
    }
    QByteArray ihdr;
    AppendBe32(ihdr, quint32(width));
    AppendBe32(ihdr, quint32(height));
    // Bit depth 8, colour type 2 (RGB without palette or alpha), then the standard compression,
    // the standard filtering and no interlacing. The depth and colour type must match the three
    // bytes per pixel written above.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", ihdr);
    AppendChunk(png, "IDAT", qCompress(raw).mid(4)); // qCompress prefixes the length
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace

// Red grows with x and green with y, blue stays at 0x80. The largest coordinate gives 15 * 16 =
// 240, so a channel never spills into its neighbour.
QByteArray SmallPng() {
    return RgbPng(16, 16, [](int x, int y) {
        return (quint32(x * 16) << 16) | (quint32(y * 16) << 8) | 0x80u;
    });
}

// Gives 600 x 450, 500 x 400 and 400 x 350 for 1, 2 and 3. It does not clamp n itself, so the
// caller must keep to that range.
QSize ItemPictureSize(int n) { return {600 - 100 * (n - 1), 450 - 50 * (n - 1)}; }

QByteArray ItemPicturePng(int n) {
    n = std::clamp(n, 1, 3);
    // Made once per picture: the simulator answers on one thread.
    static QByteArray made[3];
    // An empty entry means not drawn yet; a finished PNG is never empty, since it has at least its
    // signature.
    if (!made[n - 1].isEmpty()) return made[n - 1];
    const QSize size = ItemPictureSize(n);
    // A colour of its own per picture: a light field, a darker frame and a band across the
    // middle whose width tells the picture number (1, 2 or 3 stripes).
    static const quint32 kField[] = {0xF2C48Du, 0x9FD8CBu, 0xC9B3E6u};
    static const quint32 kDark[] = {0xB5651Du, 0x2A7F6Fu, 0x6A4C93u};
    const quint32 field = kField[n - 1], dark = kDark[n - 1];
    const int w = size.width(), h = size.height(), border = 12;
    made[n - 1] = RgbPng(w, h, [=](int x, int y) {
        // The frame is tested first, so below this line x - border runs from 0 to w - 2 * border -
        // 1 and the stripe number stays within 0 to 2n - 1.
        if (x < border || y < border || x >= w - border || y >= h - border) return dark;
        const int band = h / 3;
        if (y >= band && y < 2 * band) {
            // Splits the inner width into 2n equal parts, dark and white in turn. For n = 2 the
            // inner width is 500 - 24 = 476, so each part is 119 pixels wide and two dark stripes
            // appear.
            const int stripe = (x - border) * 2 * n / (w - 2 * border);
            return stripe % 2 == 0 ? dark : 0xFFFFFFu;
        }
        return field;
    });
    return made[n - 1];
}

// Paths are compared whole and each match returns, so the order of the tests does not matter. A
// new page needs its branch before the final 404.
SimResponse SimTestPages::Handle(const SimRequest& req) const {
    const QByteArray path = req.path;
    if (path == "/_test/page")
        return SimResponse::Html(FormPage(req.Query(QStringLiteral("title"))));
    if (path == "/_test/echo") return EchoPage(req);
    if (path == "/_test/hang") {
        SimResponse r = SimResponse::Html(QStringLiteral(
            "<html><head><title>hang</title></head><body><p>this page never ends</p>"
            "<p>padding padding padding padding padding padding padding</p></body></html>"));
        r.hang = true;
        return r;
    }
    if (path == "/_test/delay") {
        // toInt yields 0 for missing, non-numeric or overflowing text, which means no delay.
        // Negative numbers also become 0, and 700000 is cut to 600000, ten minutes. The page shows
        // the value after clamping.
        const int ms = std::clamp(req.Query(QStringLiteral("ms")).toInt(), 0, 600000);
        SimResponse r = SimResponse::Html(
            QStringLiteral("<html><head><title>delay</title></head><body><p id=\"ms\">%1</p>"
                           "</body></html>")
                .arg(ms));
        r.delayMs = ms;
        return r;
    }
    if (path == "/_test/charset") return CharsetPage(req.Query(QStringLiteral("enc")));
    if (path == "/_test/setcookie") {
        const QString name = req.Query(QStringLiteral("name"));
        const QString value = req.Query(QStringLiteral("value"));
        if (name.isEmpty() || !IsCookieToken(name, false) || !IsCookieToken(value, true))
            return SimResponse::Html(QStringLiteral("<html><body>bad cookie</body></html>"),
                                     PageCharset::Utf8, 400);
        SimResponse r =
            SimResponse::Html(QStringLiteral("<html><head><title>setcookie</title></head><body>"
                                             "<pre id=\"set\">%1=%2</pre></body></html>")
                                  .arg(HtmlEscape(name), HtmlEscape(value)));
        // Path=/ makes the cookie go to every path of the host; without it the browser would limit
        // it to "/_test". With no expiry given, it lasts for the browser session.
        r.AddHeader("Set-Cookie", (name + QLatin1Char('=') + value).toLatin1() + "; Path=/");
        return r;
    }
    if (path == "/_test/cookies")
        return SimResponse::Html(QStringLiteral("<html><head><title>cookies</title></head><body>"
                                                "<pre id=\"cookies\">%1</pre></body></html>")
                                     .arg(HtmlEscape(QString::fromLatin1(req.Header("cookie")))));
    if (path == "/_test/status") {
        // A missing or non-numeric code becomes 0 and so ends in the 400 answer below. Codes under
        // 200 are refused too: in HTTP they are interim and cannot stand as the final answer.
        const int code = req.Query(QStringLiteral("code")).toInt();
        if (code < 200 || code > 599)
            return SimResponse::Html(QStringLiteral("<html><body>bad status</body></html>"),
                                     PageCharset::Utf8, 400);
        return SimResponse::Html(QStringLiteral("<html><head><title>status %1</title></head><body>"
                                                "<p id=\"status\">%1</p></body></html>")
                                     .arg(code),
                                 PageCharset::Utf8, code);
    }
    if (path == "/_test/empty") return SimResponse::Text(QByteArray(), "text/html; charset=UTF-8");
    if (path == "/_test/big")
        return BigPage(std::clamp(req.Query(QStringLiteral("kb")).toInt(), 1, 16384));
    if (path == "/_test/sized") {
        // A page of exactly "bytes" bytes (at most 64 MiB), its end told by "framing":
        // "length" (Content-Length, the default), "close" (none: the connection closes),
        // "chunked", or "lie" (chunked, announcing a Content-Length of "stated", default 1000).
        const qint64 bytes = std::clamp<qint64>(req.Query(QStringLiteral("bytes")).toLongLong(),
                                                0, 64LL * 1024 * 1024);
        const QByteArray head = "<html><body><p>";
        const QByteArray tail = "</p></body></html>\n";
        QByteArray body;
        // Head and tail take 15 + 19 = 34 bytes, so 100 gives 66 letters between them and 34 gives
        // an empty paragraph. Anything smaller cannot hold the markup and is sent as bare letters
        // to keep the size exact.
        if (bytes >= head.size() + tail.size())
            body = head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
        else
            body = QByteArray(bytes, 'x');
        SimResponse r = SimResponse::Text(body, "text/html; charset=UTF-8");
        const QString framing = req.Query(QStringLiteral("framing"));
        if (framing == u"close") {
            r.framing = SimResponse::Framing::Close;
        } else if (framing == u"chunked") {
            r.framing = SimResponse::Framing::Chunked;
        } else if (framing == u"lie") {
            // In HTTP/1.1 chunked transfer overrides Content-Length, so a client should read all
            // chunks whatever length is stated.
            r.framing = SimResponse::Framing::Chunked;
            const QString stated = req.Query(QStringLiteral("stated"));
            // Only an absent or empty "stated" gives 1000; text that is not a number counts as 0,
            // and so does a negative number.
            r.statedLength = stated.isEmpty() ? 1000 : std::max<qint64>(0, stated.toLongLong());
        }
        return r;
    }
    if (path == "/_test/img.png") {
        // "?n=1" to "?n=3": the item pictures the item pages and answers list.
        bool numbered = false;
        const int n = req.Query(QStringLiteral("n")).toInt(&numbered);
        // No number, a bad one or one out of range gets the small picture rather than an error;
        // the form page's image relies on this, as it asks without "n".
        return SimResponse::Text(numbered && n >= 1 && n <= 3 ? ItemPicturePng(n) : SmallPng(),
                                 "image/png");
    }
    return SimResponse::Html(QStringLiteral("<html><body>no such test page</body></html>"),
                             PageCharset::Utf8, 404);
}

} // namespace qv::sim
