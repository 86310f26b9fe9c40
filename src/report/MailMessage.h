#pragma once
// Mail notifications: the sender setting, the arguments of one send, `SendMailMessage` over a
// narrow transport interface (the libcurl transport lives in src/notify), the result-mail
// report and the test-mail flow without any window.
#include <QDateTime>
#include <QString>

namespace qv {

class Console;

// The recipient entry that declares the message as Shift_JIS plain text ("PATCH GARBLED").
inline constexpr char16_t kShiftJisHeaderEntry[] = u">Content-Type: text/plain; charset=Shift_JIS";
// The dialog's "no authentication" choice and its separator line.
inline constexpr char16_t kMailNoAuth[] = u"認証無し";
inline constexpr char16_t kMailNoAuthSeparator[] = u"--------";

// The parts of the sender setting "MAIL ADDRESS FROM".
struct MailSenderParts {
    QString address; // without the enclosing "<" ">"
    QString user;
    QString password;
    QString method; // "LOGIN", "CRAM-MD5", "PLAIN" or empty
};

// "<address>" [ "," user ] [ ":" password ] [ "," method ]; "認証無し" and "--------" drop the
// authentication parts.
QString ComposeMailSender(const MailSenderParts& parts);
MailSenderParts SplitMailSender(const QString& setting);

// The sender setting with every "," turned into a TAB.
QString MailSenderParameter(const QString& senderSetting);
// "MAIL ADDRESS TO" with every "," turned into a TAB, behind the Shift_JIS header entry when
// patchGarbled.
QString MailRecipientParameter(const QString& addressTo, bool patchGarbled);

// The mail transport: six texts (server, recipients, sender, subject, body, attachments) in,
// empty text when the message was accepted, an error description otherwise. Never throws.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual QString SendMail(const QString& server, const QString& recipients,
                             const QString& sender, const QString& subject, const QString& body,
                             const QString& attachments) = 0;
};

struct MailSendResult {
    bool ok = false;
    QString error; // empty on success
};

// The program's one way to send a mail. Entries of the recipient parameter that contain "@"
// are bracketed; the others (header entries) pass unchanged.
MailSendResult SendMailMessage(MailTransport& transport, const QString& server,
                               const QString& senderParameter,
                               const QString& recipientParameter, const QString& subject,
                               const QString& body, const QString& attachments = {});

// The saved mail settings a result mail is sent with.
struct MailSettings {
    QString smtpServer;
    QString mailAddressFrom; // sender setting, password part in the clear (memory only)
    QString mailAddressTo;
    bool patchGarbled = false;
};

// A result mail: on failure the console gets one line "MAIL ERROR : " + error text; the
// debug log records the attempt without the sender setting. Returns the send's success.
bool SendResultMail(MailTransport& transport, Console& console, const MailSettings& settings,
                    const QString& subject, const QString& body);

// What the options dialog shows during the test mail.
class TestMailView {
public:
    virtual ~TestMailView() = default;
    virtual void SetDialogEnabled(bool enabled) = 0;
    virtual void ShowSendingNotice(bool visible) = 0; // "メール送信中…"
    virtual void ShowWarning(const QString& text) = 0;
    virtual void ShowInformation(const QString& text) = 0;
};

// The values currently in the options dialog (not the saved settings).
struct TestMailInput {
    QString smtpServer;
    QString mailAddressTo;
    MailSenderParts sender;
    bool patchGarbled = false;
};

inline constexpr char16_t kTestMailSubject[] = u"[Quorvin] テストメール";
QString TestMailBody(const QDateTime& now);

// The test mail of the options dialog's `CommandTestSendMail`. Returns the send's success
// (false also when a value was missing).
bool RunTestMail(MailTransport& transport, TestMailView& view, const TestMailInput& input,
                 const QDateTime& now);

} // namespace qv
