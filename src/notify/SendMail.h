#pragma once
// The SMTP transport over libcurl: the six-text `SendMail` with an empty-or-error result.
//
// Server text: "host", "host:port", "smtp://host[:port]" (port 25 when none; STARTTLS
// whenever the server offers it, with the certificate checked) or "smtps://host[:port]" (TLS
// from the start, port 465 when none). Recipients: TAB-separated "<address>" entries; an entry
// starting with ">" is an extra header line (only "Content-Type" with charset Shift_JIS or
// UTF-8). Sender: "<address>" [TAB user ":" password] [TAB method]; method LOGIN, PLAIN or
// CRAM-MD5 (empty: the best the server offers). Subject and body are sent MIME-encoded
// (base64) in UTF-8, or in Shift_JIS when the header entry declares it.
//
// LOGIN and PLAIN send the password itself, so they are only used over an encrypted
// connection: STARTTLS on "smtp://" (required then; a server without it gets no AUTH and the
// send fails with PlainConnectionRefusal) or "smtps://". The same holds for an empty method
// with a user, which may fall back to them. CRAM-MD5 and sending without authentication work
// without encryption too.
#include "report/MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv {

struct SendMailOptions {
    // Certificate authorities to trust instead of the system's (tests with their own
    // certificate). Certificates are always verified.
    QString caFile;
    int timeoutMs = 60000;
    int connectTimeoutMs = 20000;
};

class CurlMailTransport final : public MailTransport {
public:
    explicit CurlMailTransport(SendMailOptions options = {}) : m_options(std::move(options)) {}
    QString SendMail(const QString& server, const QString& recipients, const QString& sender,
                     const QString& subject, const QString& body,
                     const QString& attachments) override;

private:
    SendMailOptions m_options;
};

// The error text of a LOGIN or PLAIN send refused because the server offers no STARTTLS
// (`method` as configured; empty for the server's choice).
QString PlainConnectionRefusal(const QString& method);

// The message text as it goes on the wire (CR LF lines), for the transport and its tests.
struct MailContent {
    QString from;          // address, no brackets
    QStringList to;        // addresses, no brackets
    QString contentType;   // extra "Content-Type" header value, empty for the default
    QString subject;
    QString body;
    QDateTime date;
    QString messageId;     // without brackets
};
// Empty with *error set when the content type names a charset that cannot be written.
QByteArray BuildMailMessage(const MailContent& content, QString* error);

} // namespace qv
