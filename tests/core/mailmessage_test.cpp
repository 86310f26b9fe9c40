/*
 * Checks how mail settings become the parameters of a transport and how the outcome of a send is
 * reported. A sender is composed into one setting string, split again, or turned into a
 * tab-separated parameter; recipients are turned into a similar list. The tests send through a
 * recording transport in place of a real server, whose empty answer means success and whose text
 * is the error. The test mail reports to a dialog view, while the result mail reports to the
 * console and the debug log, where the password must not appear.
 */
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "report/MailMessage.h"
#include "util/Codec.h"

#include "TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Records the six texts it is handed and answers with a set result.
struct RecordingTransport : MailTransport {
    QStringList args;
    // Empty unless a test sets it, and empty means that the mail was sent. Any other text is taken
    // as the error.
    QString answer;
    int calls = 0;
    QString SendMail(const QString& server, const QString& recipients, const QString& sender,
                     const QString& subject, const QString& body,
                     const QString& attachments) override {
        ++calls;
        // Holds the latest call alone, in parameter order: 0 server, 1 recipients, 2 sender, 3
        // subject, 4 body, 5 attachments. The tests below use these indexes.
        args = {server, recipients, sender, subject, body, attachments};
        return answer;
    }
};

TEST(MailSender, ComposeAndSplit) {
    struct Case {
        // The parts that go in, the setting they give, and the parts read back from it. The last
        // can hold less than the first, because a setting without authentication drops the user
        // and the password.
        MailSenderParts in;
        QString setting;
        MailSenderParts back;
    };
    // The first two rows have a method that stands for no authentication, the last one has none,
    // and all three shrink to the bracketed address. In "me:p:w" the first colon separates user
    // from password, so the password may contain colons. An empty password leaves its colon out:
    // "me,LOGIN".
    const Case cases[] = {
        {{"me@example.jp", "me", "pw", QString::fromUtf16(kMailNoAuth)}, "<me@example.jp>",
         {"me@example.jp", "", "", ""}},
        {{"me@example.jp", "me", "pw", "--------"}, "<me@example.jp>",
         {"me@example.jp", "", "", ""}},
        {{"me@example.jp", "me", "p:w", "CRAM-MD5"}, "<me@example.jp>,me:p:w,CRAM-MD5",
         {"me@example.jp", "me", "p:w", "CRAM-MD5"}},
        {{"me@example.jp", "me", "", "LOGIN"}, "<me@example.jp>,me,LOGIN",
         {"me@example.jp", "me", "", "LOGIN"}},
        {{"me@example.jp", "", "", ""}, "<me@example.jp>", {"me@example.jp", "", "", ""}},
    };
    for (const Case& c : cases) {
        const QString s = ComposeMailSender(c.in);
        EXPECT_EQ(s, c.setting);
        const MailSenderParts p = SplitMailSender(s);
        EXPECT_EQ(p.address, c.back.address) << s.toStdString();
        EXPECT_EQ(p.user, c.back.user) << s.toStdString();
        EXPECT_EQ(p.password, c.back.password) << s.toStdString();
        EXPECT_EQ(p.method, c.back.method) << s.toStdString();
        // Composing the parts that were read back gives the same setting again, so loading and
        // saving repeatedly does not change it.
        EXPECT_EQ(ComposeMailSender(p), s);
    }
    // An address typed without brackets stays as it is.
    EXPECT_EQ(SplitMailSender(QStringLiteral("me@example.jp")).address, "me@example.jp");
}

TEST(MailSender, ParametersReachTheTransport) {
    RecordingTransport t;
    // The commas between address, account and method become tabs. The brackets and the colon
    // inside the account stay.
    const QString sender = MailSenderParameter(QStringLiteral("<me@example.jp>,me:pw,PLAIN"));
    EXPECT_EQ(sender, "<me@example.jp>\tme:pw\tPLAIN");

    auto r = SendMailMessage(t, "smtp.example.jp", sender,
                             MailRecipientParameter("a@example.jp,b@example.jp", false), "件名",
                             "本文");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.error.isEmpty());
    // Each comma-separated address gets its own brackets, and tabs join them.
    EXPECT_EQ(t.args.value(1), "<a@example.jp>\t<b@example.jp>");
    EXPECT_EQ(t.args.value(2), sender);

    t.answer = QStringLiteral("550 no");
    r = SendMailMessage(t, "smtp.example.jp", sender,
                        MailRecipientParameter("a@example.jp", true), "件名", "本文");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "550 no");
    // With the flag set, the header entry comes before the first address in the same tab-separated
    // list.
    EXPECT_EQ(t.args.value(1), QString::fromUtf16(kShiftJisHeaderEntry) + "\t<a@example.jp>");
}

// Collects all view calls in one list, so a test checks their order and not just that they
// happened.
struct ViewLog : TestMailView {
    QStringList events;
    void SetDialogEnabled(bool e) override { events << (e ? "enable" : "disable"); }
    void ShowSendingNotice(bool v) override { events << (v ? "notice" : "hide"); }
    void ShowWarning(const QString& t) override { events << "warn:" + t; }
    void ShowInformation(const QString& t) override { events << "info:" + t; }
};

TEST(TestMail, MissingValuesWarnInOrderWithoutSending) {
    RecordingTransport t;
    ViewLog view;
    // The time has no influence here, because no mail is composed for an empty input.
    EXPECT_FALSE(RunTestMail(t, view, TestMailInput{}, QDateTime::currentDateTime()));
    EXPECT_EQ(t.calls, 0);
    // All three missing values are reported, not just the first. The notice is hidden before the
    // first warning, and the dialog is enabled again as the last step even though nothing was
    // sent.
    EXPECT_EQ(view.events,
              QStringList({"disable", "notice", "hide",
                           "warn:送信メールサーバー(SMTP)を設定してください。",
                           "warn:宛先メールアドレスを設定してください。",
                           "warn:送信元メールアドレスを設定してください。", "enable"}));
}

TEST(TestMail, SendsTheDialogValuesAndReportsTheError) {
    RecordingTransport t;
    t.answer = QStringLiteral("Login denied (67)");
    ViewLog view;
    TestMailInput in;
    in.smtpServer = "mail.example.jp:587";
    in.mailAddressTo = "to@example.jp";
    in.sender = {"me@example.jp", "me", "secret", "LOGIN"};
    in.patchGarbled = true;
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 5, 7));
    EXPECT_FALSE(RunTestMail(t, view, in, now));
    EXPECT_EQ(t.args.value(0), "mail.example.jp:587");
    EXPECT_EQ(t.args.value(1), QString::fromUtf16(kShiftJisHeaderEntry) + "\t<to@example.jp>");
    EXPECT_EQ(t.args.value(2), "<me@example.jp>\tme:secret\tLOGIN");
    EXPECT_EQ(t.args.value(3), "[Quorvin] テストメール");
    EXPECT_TRUE(t.args.value(4).startsWith("これは送信テスト用のメールです。\r\nSendTime : "));
    // The clock time is written with leading zeros and ends the body. The check takes just the end
    // of the text, so the form of the date before it is left open.
    EXPECT_TRUE(t.args.value(4).endsWith(" 09:05:07\r\n"));
    // Asserted first because the fourth event is indexed next.
    ASSERT_EQ(view.events.size(), 5);
    EXPECT_EQ(view.events[3], "warn:メールの送信に失敗しました。各種設定を見直してみてください。"
                              "\r\nError -> Login denied (67)");
    EXPECT_EQ(view.events.last(), "enable");

    t.answer.clear();
    // The view is reused for the second run, so the events of the failed one have to go first.
    view.events.clear();
    EXPECT_TRUE(RunTestMail(t, view, in, now));
    EXPECT_EQ(view.events,
              QStringList({"disable", "notice", "hide",
                           "info:テスト用のメールを送信しました。きちんと届いているか確認してください。",
                           "enable"}));
}

TEST(ResultMail, FailureWritesOneConsoleLineAndNoPassword) {
    TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0))};
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    // The debug log's name is relative to the data folder, and its folder is created before
    // anything is logged.
    QDir(dir.path()).mkpath("Log");
    ctx.startup.debugLogName = "Log/QVD_mail.txt";

    RecordingTransport t;
    t.answer = QStringLiteral("Login denied (67)");
    // The sender is given as the composed setting, password included, so this text passes through
    // the code that reports the error.
    MailSettings s{"mail.example.jp", "<me@example.jp>,me:Zq7secret,CRAM-MD5", "to@example.jp",
                   false};
    // The console may already hold text, so just the part added by the call is examined.
    const QString before = ctx.console.Text();
    EXPECT_FALSE(SendResultMail(t, ctx.console, s, "件名", "本文"));
    const QString added = ctx.console.Text().mid(before.size());
    EXPECT_EQ(added.count("MAIL ERROR : "), 1);
    EXPECT_TRUE(added.contains("MAIL ERROR : Login denied (67)"));
    const QString log = FromShiftJis(ReadAll(dir.file("Log/QVD_mail.txt")));
    EXPECT_TRUE(log.contains("x SendMail - Login denied (67)"));
    EXPECT_FALSE(log.contains("Zq7secret"));
    EXPECT_FALSE(ctx.console.Text().contains("Zq7secret"));

    t.answer.clear();
    const QString before2 = ctx.console.Text();
    EXPECT_TRUE(SendResultMail(t, ctx.console, s, "件名", "本文"));
    // A mail that is sent leaves the console unchanged.
    EXPECT_EQ(ctx.console.Text(), before2);
}

} // namespace
