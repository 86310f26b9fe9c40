#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "report/MailMessage.h"
#include "notify/SendMail.h"
#include "util/Codec.h"

#include "SmtpServer.h"
#include "TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

const QString kUser = QStringLiteral("sniper");
// The tests search error texts, raw mails and logs for this string, so it must be one that would
// not turn up there by chance.
const QString kPassword = QStringLiteral("Pw-7q!x#k2");
const QString kSubject = QStringLiteral("【落札】テスト商品 ～ 限定①");
// Lines end in CRLF as SMTP transmits them, so the received body can be compared without
// conversion.
const QString kBody = QStringLiteral("落札しました。\r\n商品: テスト商品\r\n価格: 1,000円\r\n");

// The server of tests/notify/smtp_server.py with this file's user and password.
struct SmtpServer : SmtpServerProcess {
    explicit SmtpServer(Tls tls) : SmtpServerProcess(tls, kUser, kPassword) {}
};

// Builds the sender text through the same two functions for every method, so the tests depend on
// their format only where a sender is written out by hand.
QString Sender(const QString& method, const QString& password = kPassword) {
    return MailSenderParameter(
        ComposeMailSender({QStringLiteral("me@example.jp"), kUser, password, method}));
}

// The server's record holds the mail as base64. Latin-1 maps each byte to one character, so the
// text can be searched and turned back into the same bytes with toLatin1().
QString RawMessage(const QJsonObject& rec) {
    return QString::fromLatin1(QByteArray::fromBase64(rec["data"].toString().toLatin1()));
}

TEST(SendMail, EachAuthenticationWithAndWithoutEncryption) {
    struct Case {
        const char* method; // as chosen in the dialog
        Tls tls;
        bool sends; // false: refused before any password goes out
    };
    const Case cases[] = {
        // Without encryption: LOGIN and PLAIN would show the password to anyone on the path.
        {"LOGIN", Tls::None, false},       {"PLAIN", Tls::None, false},
        {"CRAM-MD5", Tls::None, true},     {"認証無し", Tls::None, true},
        {"LOGIN", Tls::StartTls, true},    {"PLAIN", Tls::StartTls, true},
        {"CRAM-MD5", Tls::StartTls, true}, {"PLAIN", Tls::Implicit, true},
        {"LOGIN", Tls::Implicit, true},
    };
    for (const Case& c : cases) {
        // Covers both STARTTLS and TLS from the start.
        const bool encrypted = c.tls != Tls::None;
        const QString method = QString::fromUtf8(c.method);
        const bool authenticates = method != QStringLiteral("認証無し");
        SCOPED_TRACE(std::string(c.method) + (c.tls == Tls::None       ? " plain"
                                              : c.tls == Tls::StartTls ? " STARTTLS"
                                                                       : " smtps"));
        // A new server for each case, so the counts of mails and logins below belong to this case
        // alone.
        SmtpServer server(c.tls);
        SendMailOptions options;
        // The certificate is self-signed and thus serves as its own authority. The server creates
        // the file only for the encrypted modes.
        if (encrypted) options.caFile = server.CertFile();
        CurlMailTransport transport(options);
        const MailSendResult r = SendMailMessage(
            transport, server.Server(), Sender(method),
            MailRecipientParameter("to@example.jp,copy@example.org", false), kSubject, kBody);
        if (!c.sends) {
            EXPECT_FALSE(r.ok);
            // The refusal is compared with the program's own text for this method, so a connection
            // error or a login rejected by the server would not pass for it.
            EXPECT_EQ(r.error, PlainConnectionRefusal(method));
            EXPECT_TRUE(r.error.contains(method));
            EXPECT_FALSE(r.error.contains(kPassword));
            // Nothing stored, and the server never saw an authentication.
            EXPECT_TRUE(server.Received().isEmpty());
            EXPECT_TRUE(server.AuthAttempts().isEmpty());
            // The checks below need a stored mail, which a refused case does not have.
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.error.isEmpty());
        const auto got = server.Received();
        // Stops the test before got[0] would be read from an empty list.
        ASSERT_EQ(got.size(), 1);
        const QJsonObject rec = got[0];
        if (authenticates) {
            EXPECT_EQ(rec["auth"].toObject()["mechanism"].toString(), method);
            EXPECT_EQ(rec["auth"].toObject()["login"].toString(), kUser);
            // Exactly one attempt: a first try with another mechanism, followed by a second one,
            // would show here.
            ASSERT_EQ(server.AuthAttempts().size(), 1);
            EXPECT_EQ(server.AuthAttempts()[0]["tls"].toBool(), encrypted);
        } else {
            // Needs an explicit null in the record; a missing key gives an undefined value, for
            // which isNull() is false.
            EXPECT_TRUE(rec["auth"].isNull());
            EXPECT_TRUE(server.AuthAttempts().isEmpty());
        }
        EXPECT_EQ(rec["tls"].toBool(), encrypted);
        EXPECT_EQ(rec["mail_from"].toString(), "me@example.jp");
        // The comma-separated text has become two envelope recipients, in the order given.
        EXPECT_EQ(rec["rcpt_tos"].toArray(), QJsonArray({"to@example.jp", "copy@example.org"}));
        // Read as a mail reader reads it: every character arrives, declared as UTF-8.
        EXPECT_EQ(rec["subject"].toString(), kSubject);
        EXPECT_EQ(rec["charset"].toString(), "utf-8");
        EXPECT_EQ(rec["body"].toString(), kBody);
        // On the wire the headers are 7-bit: the subject is MIME-encoded.
        const QString raw = RawMessage(rec);
        EXPECT_TRUE(raw.contains("Subject: =?UTF-8?B?")) << raw.toStdString();
        EXPECT_FALSE(raw.contains(kPassword));
    }
}

TEST(SendMail, UnnamedMethodWithAUserNeedsEncryptionToo) {
    // An empty method lets the server choose, which may be LOGIN or PLAIN.
    const QString sender = "<me@example.jp>\t" + kUser + ":" + kPassword;
    {
        // The inner blocks limit each server's life: this one is stopped before the next is
        // started.
        SmtpServer server(Tls::None);
        CurlMailTransport transport;
        const QString error =
            transport.SendMail(server.Server(), "<to@example.jp>", sender, kSubject, kBody, {});
        // The refusal is the one for an empty method name, since the sender text above ends after
        // the password and names none.
        EXPECT_EQ(error, PlainConnectionRefusal(QString()));
        EXPECT_TRUE(server.AuthAttempts().isEmpty());
        EXPECT_TRUE(server.Received().isEmpty());
    }
    {
        SmtpServer server(Tls::StartTls);
        SendMailOptions options;
        options.caFile = server.CertFile();
        CurlMailTransport transport(options);
        const QString error =
            transport.SendMail(server.Server(), "<to@example.jp>", sender, kSubject, kBody, {});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(server.Received().size(), 1);
        EXPECT_TRUE(server.Received()[0]["tls"].toBool());
    }
}

// The true passed to MailRecipientParameter is what switches the mail from UTF-8 to Shift_JIS;
// transport, sender and texts are those of the other tests.
TEST(SendMail, PatchGarbledSendsShiftJis) {
    SmtpServer server(Tls::StartTls);
    SendMailOptions options;
    options.caFile = server.CertFile();
    CurlMailTransport transport(options);
    const MailSendResult r =
        SendMailMessage(transport, server.Server(), Sender("PLAIN"),
                        MailRecipientParameter("to@example.jp", true), kSubject, kBody);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto got = server.Received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["rcpt_tos"].toArray(), QJsonArray({"to@example.jp"}));
    EXPECT_EQ(got[0]["charset"].toString(), "shift_jis");
    // Python's codec is the strict JIS one; code page 932's extras ("～", "①") are checked on
    // the raw bytes below.
    const QString raw = RawMessage(got[0]);
    EXPECT_TRUE(raw.contains("Content-Type: text/plain; charset=Shift_JIS")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("Subject: =?Shift_JIS?B?"));
    // The first empty line separates the headers from the body.
    const qsizetype at = raw.indexOf("\r\n\r\n");
    // indexOf() gives -1 when there is no empty line, and the body would then be cut from the
    // wrong place.
    ASSERT_GT(at, 0);
    // Skips the four characters of the separator and decodes the rest. QByteArray::fromBase64
    // passes over the line breaks in the encoded body by default.
    EXPECT_EQ(FromShiftJis(QByteArray::fromBase64(raw.mid(at + 4).toLatin1())), kBody);
}

// The mirror image of the STARTTLS cases above: the same server and a correct password, but no
// caFile, so the send must fail at the certificate.
TEST(SendMail, StartTlsCertificateIsVerified) {
    SmtpServer server(Tls::StartTls);
    CurlMailTransport transport; // the system's authorities do not know the test certificate
    const MailSendResult r = SendMailMessage(
        transport, server.Server(), Sender("LOGIN"), MailRecipientParameter("to@example.jp", false),
        kSubject, kBody);
    EXPECT_FALSE(r.ok);
    // The wording of the error is left open; it only has to be there and must not carry the
    // password.
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.error.contains(kPassword));
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST(SendMail, FailuresComeBackAsErrorText) {
    // One server for all cases. None of them may store a mail, so a single check after the loop
    // covers them together.
    SmtpServer server(Tls::StartTls);
    SendMailOptions options;
    options.caFile = server.CertFile();
    CurlMailTransport transport(options);
    struct Case {
        const char* name;
        QString serverText;
        QString sender;
        QString recipients;
    };
    // The first two cases fail at the server's login, the other four must fail without a login
    // being attempted; the count of attempts after the loop relies on this.
    const Case cases[] = {
        {"wrong password", server.Server(), Sender("LOGIN", "wrong-" + kPassword),
         "<to@example.jp>"},
        {"wrong password CRAM-MD5", server.Server(), Sender("CRAM-MD5", "wrong-" + kPassword),
         "<to@example.jp>"},
        {"no recipient", server.Server(), Sender("PLAIN"), ""},
        {"header line injected in an address", server.Server(), Sender("PLAIN"),
         "<to@example.jp>\r\nBcc: x@example.jp>"},
        {"server text with a path", server.Server() + "/x?y", Sender("PLAIN"), "<to@example.jp>"},
        {"unknown method", server.Server(), Sender("NTLM"), "<to@example.jp>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the transport directly, so the malformed recipient texts reach it just as they are
        // written in the table.
        const QString error =
            transport.SendMail(c.serverText, c.recipients, c.sender, kSubject, kBody, {});
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(kPassword)) << error.toStdString();
    }
    EXPECT_TRUE(server.Received().isEmpty());
    // The two wrong passwords reached the server over STARTTLS and were refused there.
    const auto attempts = server.AuthAttempts();
    ASSERT_EQ(attempts.size(), 2);
    for (const QJsonObject& a : attempts) {
        EXPECT_FALSE(a["ok"].toBool());
        EXPECT_TRUE(a["tls"].toBool());
    }
}

TEST(SendMail, TestMailAndResultMailThroughTheServer) {
    SmtpServer server(Tls::StartTls);
    SendMailOptions options;
    options.caFile = server.CertFile();
    CurlMailTransport transport(options);

    // Collects warnings and information texts in one list, which is printed if the test mail
    // fails.
    struct View : TestMailView {
        QStringList shown;
        void SetDialogEnabled(bool) override {}
        void ShowSendingNotice(bool) override {}
        void ShowWarning(const QString& t) override { shown << t; }
        void ShowInformation(const QString& t) override { shown << t; }
    } view;
    TestMailInput in{server.Server(), "to@example.jp",
                     {"me@example.jp", kUser, kPassword, "CRAM-MD5"}, false};
    // A fixed time passed in as a value, used for the test mail and again for the clock of the
    // context below.
    const QDateTime now(QDate(2026, 12, 14), QTime(16, 0, 5));
    EXPECT_TRUE(RunTestMail(transport, view, in, now)) << view.shown.join("|").toStdString();
    auto got = server.Received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["subject"].toString(), "[Quorvin] テストメール");
    EXPECT_TRUE(got[0]["body"].toString().startsWith("これは送信テスト用のメールです。\r\nSendTime : "));

    // A result mail with a wrong password: one console line, the password nowhere.
    TempDir dir;
    // Clock and host are declared before the context that is built from them, so they are
    // destroyed after it.
    ManualClock clock{now};
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    // The folder for the log is created before anything is sent; the log name set below is
    // relative to the data folder.
    QDir(dir.path()).mkpath("Log");
    ctx.startup.debugLogName = "Log/QVD_mail.txt";
    // Contains the correct password as its tail, so a search for kPassword also finds a leaked
    // wrong one.
    const QString wrong = QStringLiteral("Wrong-") + kPassword;
    MailSettings s{server.Server(), ComposeMailSender({"me@example.jp", kUser, wrong, "LOGIN"}),
                   "to@example.jp", false};
    // Only the text added after this point is counted, whatever the console held before.
    const QString before = ctx.console.Text();
    EXPECT_FALSE(SendResultMail(transport, ctx.console, s, kSubject, kBody));
    const QString added = ctx.console.Text().mid(before.size());
    EXPECT_EQ(added.count("MAIL ERROR : "), 1) << added.toStdString();
    // A single line end in the added text shows that the error was not spread over several lines.
    EXPECT_EQ(added.count("\r\n"), 1);
    // The log is decoded from Shift_JIS before it is searched.
    const QString log = FromShiftJis(ReadAll(dir.file("Log/QVD_mail.txt")));
    EXPECT_TRUE(log.contains("x SendMail - "));
    for (const QString& text : {ctx.console.Text(), log}) {
        EXPECT_FALSE(text.contains(wrong));
        EXPECT_FALSE(text.contains(kPassword));
    }
    // The one mail is still the test mail from above; the result mail left nothing on the server.
    EXPECT_EQ(server.Received().size(), 1);
}

} // namespace
