/*
 * Converts between the bytes of HTTP messages and the text the page code works with. Request
 * fields are split and percent-decoded as bytes first and only then read in a page charset, and
 * pages take the opposite way through EncodeText. The same charset value selects the codec and the
 * name announced in Content-Type, which keeps the two in step. The functions hold no shared state;
 * the request accessors parse the stored raw bytes again on each call.
 */
#include "SimHttp.h"

#include "util/Codec.h"

namespace qv::sim {

QByteArray EncodeText(const QString& text, PageCharset charset) {
    switch (charset) {
    case PageCharset::ShiftJis:
        return qv::ToShiftJis(text);
    case PageCharset::EucJp:
        return qv::ToEucJp(text);
    case PageCharset::Utf8:
        break;
    }
    return text.toUtf8();
}

QString DecodeText(const QByteArray& bytes, PageCharset charset) {
    switch (charset) {
    case PageCharset::ShiftJis:
        return qv::FromShiftJis(bytes);
    case PageCharset::EucJp:
        return qv::FromEucJp(bytes);
    case PageCharset::Utf8:
        break;
    }
    return QString::fromUtf8(bytes);
}

QString CharsetName(PageCharset charset) {
    switch (charset) {
    case PageCharset::ShiftJis:
        return QStringLiteral("Shift_JIS");
    case PageCharset::EucJp:
        return QStringLiteral("EUC-JP");
    case PageCharset::Utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}

PageCharset CharsetFromName(const QString& name, PageCharset fallback) {
    // Quotes go as well as outer blanks, so a parameter written as "Shift_JIS" in quotes is still
    // recognised.
    const QString n = name.trimmed().toLower().remove(QLatin1Char('"'));
    if (n == u"utf-8" || n == u"utf8") return PageCharset::Utf8;
    if (n == u"shift_jis" || n == u"shift-jis" || n == u"sjis" || n == u"windows-31j" ||
        n == u"cp932" || n == u"x-sjis")
        return PageCharset::ShiftJis;
    if (n == u"euc-jp" || n == u"eucjp" || n == u"x-euc-jp") return PageCharset::EucJp;
    return fallback;
}

// Keeps duplicates and their order. A part without "=" becomes a name with an empty value, and
// empty parts are dropped: "a&&b=1" gives a with nothing and b with 1.
FieldList DecodeUrlEncoded(const QByteArray& text, PageCharset charset) {
    FieldList out;
    for (const QByteArray& part : text.split('&')) {
        if (part.isEmpty()) continue;
        // Only the first "=" separates, so "a=b=c" has the value "b=c".
        const qsizetype eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Plus signs must become blanks before percent-decoding; afterwards a real plus sent as
        // "%2B" would be lost too.
        name.replace('+', ' ');
        value.replace('+', ' ');
        // The charset is applied after unescaping because one character may span several escapes,
        // as "%82%A0" does in Shift_JIS.
        out.append({DecodeText(QByteArray::fromPercentEncoding(name), charset),
                    DecodeText(QByteArray::fromPercentEncoding(value), charset)});
    }
    return out;
}

// A blank comes out as "%20", not "+"; DecodeUrlEncoded reads both.
QByteArray EncodeUrlValue(const QString& value, PageCharset charset) {
    return EncodeText(value, charset).toPercentEncoding();
}

QString HtmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

// The comparison is case-sensitive. A missing field and a field sent empty look alike to callers
// that test with isEmpty().
QString FieldValue(const FieldList& fields, const QString& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

// The name is compared exactly, so it must be passed in lower case; with repeated headers the
// first one counts.
QByteArray SimRequest::Header(const QByteArray& lowerName) const {
    for (const auto& [n, v] : headers)
        if (n == lowerName) return v;
    return {};
}

FieldList SimRequest::QueryFields(PageCharset charset) const {
    return DecodeUrlEncoded(query, charset);
}

QString SimRequest::Query(const QString& name, PageCharset charset) const {
    return FieldValue(QueryFields(charset), name);
}

FieldList SimRequest::FormFields(PageCharset pageCharset) const {
    const QByteArray type = Header("content-type").toLower();
    if (!type.startsWith("application/x-www-form-urlencoded")) return {};
    PageCharset charset = pageCharset;
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // 8 is the length of "charset=". From "...; charset=euc-jp; x=1" the cut at ";" leaves
        // "euc-jp".
        QByteArray name = type.mid(at + 8);
        const qsizetype semi = name.indexOf(';');
        if (semi >= 0) name.truncate(semi);
        charset = CharsetFromName(QString::fromLatin1(name), pageCharset);
    }
    return DecodeUrlEncoded(body, charset);
}

// Looks through each Cookie header in turn and returns the first match. The value is handed back
// as sent, without percent-decoding.
QString SimRequest::Cookie(const QString& name) const {
    for (const auto& [n, v] : headers) {
        if (n != "cookie") continue;
        for (const QByteArray& part : v.split(';')) {
            const QByteArray p = part.trimmed();
            const qsizetype eq = p.indexOf('=');
            if (eq > 0 && QString::fromLatin1(p.left(eq)) == name)
                return QString::fromLatin1(p.mid(eq + 1));
        }
    }
    return {};
}

SimResponse SimResponse::Html(const QString& html, PageCharset charset, int status) {
    SimResponse r;
    r.status = status;
    r.contentType = "text/html; charset=" + CharsetName(charset).toLatin1();
    r.body = EncodeText(html, charset);
    return r;
}

// The body is sent as given, so the caller must have encoded it in the charset that `contentType`
// names.
SimResponse SimResponse::Text(const QByteArray& body, const QByteArray& contentType, int status) {
    SimResponse r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

// `location` must already be percent-encoded; it goes into the header unchanged.
SimResponse SimResponse::Redirect(const QByteArray& location, int status) {
    SimResponse r;
    r.status = status;
    r.AddHeader("Location", location);
    r.body = "<html><body>moved</body></html>";
    return r;
}

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Codes not listed still get a non-empty phrase for the status line.
        return "Status";
    }
}

} // namespace qv::sim
