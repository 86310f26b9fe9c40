/*
 * Turns six texts into one mail and hands it to an SMTP server through libcurl, blocking until the
 * transfer ends. SendMail first checks and splits the server, recipient and sender texts, and a
 * bad one returns an error before any connection is opened. BuildMailMessage then makes the
 * complete message in memory, and ReadPayload feeds it to libcurl piece by piece. An empty result
 * means success; otherwise the text says what went wrong, with the password masked in libcurl's
 * messages.
 */
#include "notify/SendMail.h"

#include "util/Codec.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace qv {

namespace {

enum class Charset { Utf8, ShiftJis };

// Subject and body both pass through here with the same charset, so the bytes agree with the name
// that CharsetName writes into the headers.
QByteArray Encode(const QString& text, Charset cs) {
    return cs == Charset::ShiftJis ? ToShiftJis(text) : text.toUtf8();
}

QByteArray CharsetName(Charset cs) {
    return cs == Charset::ShiftJis ? QByteArrayLiteral("Shift_JIS") : QByteArrayLiteral("UTF-8");
}

// DEL (0x7f) counts as a control character too. An empty text has none and gives false.
bool HasControl(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}

// Tells whether a subject can go out unencoded. A text containing "=?" is refused although it is
// ASCII, because a mail reader could take it for an encoded word and decode it.
bool IsPlainAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    }
    return !s.contains(QLatin1String("=?"));
}

// The subject as RFC 2047 encoded words of at most 75 characters, folded; whole characters
// per word so that every word decodes alone.
QByteArray EncodeHeaderText(const QString& text, Charset cs) {
    if (IsPlainAscii(text)) return text.toLatin1();
    const QByteArray prefix = "=?" + CharsetName(cs) + "?B?";
    // The raw bytes that fit in one word: base64 turns 3 bytes into 4 characters, and the "?="
    // takes 2. For UTF-8 the prefix has 10 characters, so 63 / 4 * 3 gives 45 bytes, which become
    // 60 characters and a word of 72. Being a multiple of 3, a full chunk needs no padding.
    const qsizetype maxRaw = (75 - prefix.size() - 2) / 4 * 3;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one unit; encoding its halves separately would destroy the
        // character.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QString one = text.mid(i, n);
        // Line breaks and tabs in the subject become spaces, so the decoded subject stays on one
        // line.
        if (one.at(0).unicode() < 0x20) one = QStringLiteral(" ");
        const QByteArray bytes = Encode(one, cs);
        // The word is closed before the character that would overflow it, so a multi-byte
        // character is never divided between two words.
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > maxRaw) {
            words << prefix + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
        i += n;
    }
    if (!chunk.isEmpty()) words << prefix + chunk.toBase64() + "?=";
    // The space after the line break marks a continuation of the same header; readers drop this
    // white space between neighbouring encoded words.
    return words.join("\r\n ");
}

// Breaks the base64 text into lines of 76 characters, the MIME limit, each ended by CR LF. Empty
// data gives no line at all.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

// Brings mixed line ends to CR LF. The pair must be reduced first: replacing a lone CR before it
// would turn one CR LF into two line breaks. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
QString NormaliseLineEnds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Accepts exactly one "@" with text on both sides and no white space, brackets, quotes or list
// separators, so the result can be put between "<" and ">". The control check is needed besides
// the pattern, since "$" also matches before a final line feed.
bool ValidAddress(const QString& a) {
    static const QRegularExpression re(QStringLiteral(R"(^[^\s<>()\[\],;:"\\@]+@[^\s<>()\[\],;:"\\@]+$)"));
    return !HasControl(a) && re.match(a).hasMatch();
}

QString Unbracket(const QString& text) {
    if (text.size() >= 2 && text.startsWith(u'<') && text.endsWith(u'>'))
        return text.mid(1, text.size() - 2);
    return text;
}

// The server text as a libcurl address; empty when it is not a plain host with a port.
QString ServerUrl(const QString& serverText) {
    // A bare "host:587" keeps the scheme smtp and port 587. With a scheme in front, one trailing
    // slash is dropped; without one, a slash makes the text invalid.
    QString s = serverText.trimmed();
    QString scheme = QStringLiteral("smtp");
    const qsizetype sep = s.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        scheme = s.left(sep).toLower();
        s = s.mid(sep + 3);
        if (s.endsWith(u'/')) s.chop(1);
        if (scheme != u"smtp" && scheme != u"smtps") return {};
    }
    // The host is a name, an IPv4 address or an IPv6 address in square brackets; the brackets keep
    // its colons apart from the one before the port. User names, paths and queries do not match.
    static const QRegularExpression re(
        QStringLiteral(R"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return {};
    int port = scheme == u"smtps" ? 465 : 25;
    // At most five digits get this far, so toInt cannot overflow; the range check then turns away
    // 0 and values such as 99999.
    if (m.capturedLength(2) > 0) {
        port = m.captured(2).toInt();
        if (port < 1 || port > 65535) return {};
    }
    return scheme + QLatin1String("://") + m.captured(1) + QLatin1Char(':') +
           QString::number(port);
}

// The read position in the message, shared between SendMail, which owns it, and ReadPayload, which
// advances it.
struct ReadState {
    QByteArray data;
    qsizetype pos = 0;
};

// libcurl's read callback: copies the smaller of what is left and what fits. With 100 bytes left
// and room for 64, the calls yield 64, then 36, then 0, which libcurl takes as the end of the
// data.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user) {
    auto* st = static_cast<ReadState*>(user);
    const size_t room = size * count;
    const size_t left = size_t(st->data.size() - st->pos);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, st->data.constData() + st->pos, n);
    st->pos += qsizetype(n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

// An empty method is shown as "LOGIN/PLAIN", the mechanisms that the server's choice could have
// fallen back to.
QString PlainConnectionRefusal(const QString& method) {
    const QString name = method.isEmpty() ? QStringLiteral("LOGIN/PLAIN") : method;
    return QStringLiteral("メールサーバーが暗号化通信(STARTTLS)に対応していない為、%1 認証でパ"
                          "スワードを送信しませんでした。STARTTLS に対応したサーバーか、"
                          "smtps://(ポート465)のサーバーを指定するか、認証方式に CRAM-MD5 を"
                          "選んで下さい。")
        .arg(name);
}

// Writes the headers and the base64 body in one charset, UTF-8 unless the content type says
// otherwise. Addresses and message id are inserted as they are, so the caller must have checked
// them for line breaks. A successful result is never empty, which lets SendMail treat an empty one
// as failure.
QByteArray BuildMailMessage(const MailContent& content, QString* error) {
    Charset cs = Charset::Utf8;
    if (!content.contentType.isEmpty()) {
        // The raw string needs its own delimiter because the pattern contains a closing
        // parenthesis followed by a quote, which would end a plain one.
        static const QRegularExpression re(
            QStringLiteral(R"re(^\s*text/plain\s*;\s*charset\s*=\s*"?([A-Za-z0-9_\-]+)"?\s*$)re"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(content.contentType);
        const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
        // All four spellings select the same encoder and are written to the header as "Shift_JIS".
        // A content type that does not match the pattern leaves the name empty and ends in the
        // error branch.
        if (name == u"shift_jis" || name == u"windows-31j" || name == u"cp932" ||
            name == u"x-sjis")
            cs = Charset::ShiftJis;
        else if (name != u"utf-8") {
            if (error) *error = QStringLiteral("Unsupported Content-Type: ") + content.contentType;
            return {};
        }
    }
    QByteArray msg;
    msg += "Date: " + content.date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    msg += "From: <" + content.from.toUtf8() + ">\r\n";
    QByteArrayList to;
    for (const QString& a : content.to) to << "<" + a.toUtf8() + ">";
    msg += "To: " + to.join(",\r\n ") + "\r\n";
    msg += "Subject: " + EncodeHeaderText(content.subject, cs) + "\r\n";
    msg += "Message-ID: <" + content.messageId.toUtf8() + ">\r\n";
    msg += "MIME-Version: 1.0\r\n";
    msg += "Content-Type: text/plain; charset=" + CharsetName(cs) + "\r\n";
    msg += "Content-Transfer-Encoding: base64\r\n\r\n";
    msg += Base64Lines(Encode(NormaliseLineEnds(content.body), cs));
    return msg;
}

QString CurlMailTransport::SendMail(const QString& server, const QString& recipients,
                                    const QString& sender, const QString& subject,
                                    const QString& body, const QString& attachments) {
    if (!attachments.isEmpty()) return QStringLiteral("Attachments are not supported");
    const QString url = ServerUrl(server);
    if (url.isEmpty()) return QStringLiteral("Invalid SMTP server: ") + server.trimmed();

    MailContent content;
    for (const QString& raw : recipients.split(QLatin1Char('\t'))) {
        const QString e = raw.trimmed();
        if (e.isEmpty()) continue;
        // A header entry adds no recipient. When several are given, the last one decides the
        // content type.
        if (e.startsWith(u'>')) {
            const QString line = e.mid(1);
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0 || HasControl(line) ||
                line.left(colon).trimmed().compare(u"Content-Type", Qt::CaseInsensitive) != 0)
                return QStringLiteral("Unsupported header entry: ") + line.left(80);
            content.contentType = line.mid(colon + 1).trimmed();
            continue;
        }
        const QString address = Unbracket(e);
        if (!ValidAddress(address)) return QStringLiteral("Invalid recipient: ") + e.left(200);
        content.to << address;
    }
    if (content.to.isEmpty()) return QStringLiteral("No recipient");

    // value() yields an empty string for a missing part, so a sender without user or method needs
    // no special case.
    const QStringList senderParts = sender.split(QLatin1Char('\t'));
    content.from = Unbracket(senderParts.value(0).trimmed());
    if (!ValidAddress(content.from))
        return QStringLiteral("Invalid sender: ") + senderParts.value(0).left(200);
    const QString auth = senderParts.value(1);
    // Only the first colon separates, so a password may contain colons: "u:a:b" gives user "u" and
    // password "a:b".
    const qsizetype colon = auth.indexOf(u':');
    const QString user = colon < 0 ? auth : auth.left(colon);
    const QString password = colon < 0 ? QString() : auth.mid(colon + 1);
    const QString method = senderParts.value(2).trimmed().toUpper();
    if (!method.isEmpty() && method != u"LOGIN" && method != u"PLAIN" && method != u"CRAM-MD5")
        return QStringLiteral("Unsupported authentication method: ") + method.left(40);

    content.subject = subject;
    content.body = body;
    content.date = QDateTime::currentDateTime();
    // ValidAddress has already ensured a single "@" with text after it, so the domain is not
    // empty.
    const QString domain = content.from.mid(content.from.indexOf(u'@') + 1);
    content.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces) +
                        QLatin1Char('@') + domain;
    QString buildError;
    ReadState payload;
    payload.data = BuildMailMessage(content, &buildError);
    if (payload.data.isEmpty()) return buildError;

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return QStringLiteral("libcurl could not start");
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray fromBytes = "<" + content.from.toUtf8() + ">";
    const QByteArray userBytes = user.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    // "AUTH=*" leaves the choice of mechanism to libcurl and the server; a configured method
    // restricts it to that one.
    const QByteArray loginOptions = "AUTH=" + (method.isEmpty() ? QByteArray("*") : method.toLatin1());
    const QByteArray caBytes = m_options.caFile.toLocal8Bit();
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    for (const QString& a : content.to) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + a.toUtf8() + ">").constData());
        if (!next) return QStringLiteral("Out of memory");
        // Appending to an existing list returns the same head. Without release(), reset() would
        // free the very list it is about to hold. When appending fails, the pointer still owns the
        // old list and frees it on return.
        rcpt.release();
        rcpt.reset(next);
    }

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY, ""); // never through a proxy from the environment
    // Limits the whole transfer, connecting included; the next option limits the connection phase
    // alone.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_options.timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    // LOGIN and PLAIN put the password itself on the wire (an empty method may fall back to
    // them): over "smtp://" they need STARTTLS, and without it the send stops before AUTH.
    // CRAM-MD5 and sending without authentication use STARTTLS when the server offers it.
    const bool passwordInClear = !user.isEmpty() && method != u"CRAM-MD5";
    const bool plainConnection = url.startsWith(QLatin1String("smtp://"));
    if (plainConnection)
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         long(passwordInClear ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBytes.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caBytes.constData());
    // Without a user no credentials are set, and a password or method given alone has no effect.
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, userBytes.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, passwordBytes.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, fromBytes.constData());
    // libcurl keeps pointers to the recipient list, the payload and the error buffer instead of
    // copying them, so they must outlive curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &payload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(payload.data.size()));

    const CURLcode rc = curl_easy_perform(c);
    passwordBytes.fill('\0');
    if (rc == CURLE_OK) return {};
    // This code combined with a required STARTTLS means that encryption could not be established,
    // so the user gets advice on the settings instead of libcurl's wording.
    if (rc == CURLE_USE_SSL_FAILED && plainConnection && passwordInClear)
        return PlainConnectionRefusal(method);
    QString text = QString::fromUtf8(errorBuffer).trimmed();
    // libcurl does not fill the buffer for every error; its general text for the code stands in
    // then.
    if (text.isEmpty()) text = QString::fromUtf8(curl_easy_strerror(rc));
    text = QStringLiteral("%1 (%2)").arg(text).arg(int(rc));
    // A server may echo what it was sent: the password never leaves in an error text.
    if (!password.isEmpty()) text.replace(password, QStringLiteral("****"));
    return text;
}

} // namespace qv
