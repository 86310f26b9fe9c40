#pragma once
// Request and response records of the simulator and the small HTTP text helpers they need.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace qv::sim {

// Encodings the emulated pages are served in; forms posted back are decoded the same way.
enum class PageCharset { Utf8, ShiftJis, EucJp };

QByteArray EncodeText(const QString& text, PageCharset charset);
QString DecodeText(const QByteArray& bytes, PageCharset charset);
// The name used in Content-Type and meta tags ("Shift_JIS", "EUC-JP", "UTF-8").
QString CharsetName(PageCharset charset);
// Reads a charset name as sent by a client; unknown names give `fallback`.
PageCharset CharsetFromName(const QString& name, PageCharset fallback);

using FieldList = QList<QPair<QString, QString>>;

// Splits an application/x-www-form-urlencoded text ("a=1&b=%82%A0") into decoded pairs,
// reading the percent-decoded bytes in `charset`.
FieldList DecodeUrlEncoded(const QByteArray& text, PageCharset charset);
// Percent-encodes text in `charset` for a query or form value.
QByteArray EncodeUrlValue(const QString& value, PageCharset charset);
QString HtmlEscape(const QString& text);
// First value of `name` in the list, or empty.
QString FieldValue(const FieldList& fields, const QString& name);

struct SimRequest {
    QString method;
    QByteArray target;                            // as sent on the request line
    QString host;                                 // lower-case host name without port
    int port = 80;                                // port of the addressed host
    QByteArray path;                              // raw path without query
    QByteArray query;                             // raw query without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-case, in order
    QByteArray body;
    bool proxied = false;
    bool keepAlive = true;
    QDateTime received;

    QByteArray Header(const QByteArray& lowerName) const;
    // Query fields, percent-decoded as UTF-8 unless told otherwise.
    FieldList QueryFields(PageCharset charset = PageCharset::Utf8) const;
    QString Query(const QString& name, PageCharset charset = PageCharset::Utf8) const;
    // Form fields of an urlencoded body (empty for other bodies). The charset is taken from
    // the Content-Type when it names one, else `pageCharset`.
    FieldList FormFields(PageCharset pageCharset) const;
    QString Cookie(const QString& name) const;
};

struct SimResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=UTF-8";
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers (Set-Cookie, Location...)
    QByteArray body;
    int delayMs = 0;         // answer only after this many milliseconds
    bool hang = false;       // send headers and part of the body, then never finish
    bool closeAfter = false; // close the connection after this answer
    // How the answer travels (the faults of the scenario's "faults"): whole, a connection
    // reset before any byte, a reset after half the body, or a clean close after half the body
    // (the headers promise the whole length in both).
    enum class Delivery { Whole, ResetBeforeAnyByte, ResetAfterHalf, CutAtHalf };
    Delivery delivery = Delivery::Whole;
    // Padding inserted before "</body>" (an HTML comment), streamed as the client reads it:
    // the answer never holds it in memory.
    qint64 padBytes = 0;

    static SimResponse Html(const QString& html, PageCharset charset = PageCharset::Utf8,
                            int status = 200);
    static SimResponse Text(const QByteArray& body, const QByteArray& contentType,
                            int status = 200);
    static SimResponse Redirect(const QByteArray& location, int status = 302);
    void AddHeader(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
    }
};

QByteArray ReasonPhrase(int status);

} // namespace qv::sim
