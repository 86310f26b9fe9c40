#include "report/MailMessage.h"

#include "report/Console.h"

#include <QLocale>
#include <QStringList>

namespace qv {

namespace {

constexpr QChar kTab = QLatin1Char('\t');

bool IsNoAuthMethod(const QString& method) {
    return method == QStringView(kMailNoAuth) || method == QStringView(kMailNoAuthSeparator);
}

QString Unbracket(const QString& text) {
    if (text.size() >= 2 && text.startsWith(u'<') && text.endsWith(u'>'))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QString ComposeMailSender(const MailSenderParts& parts) {
    QString out = QLatin1Char('<') + parts.address + QLatin1Char('>');
    if (IsNoAuthMethod(parts.method)) return out;
    if (!parts.user.isEmpty()) out += QLatin1Char(',') + parts.user;
    if (!parts.password.isEmpty()) out += QLatin1Char(':') + parts.password;
    if (!parts.method.isEmpty()) out += QLatin1Char(',') + parts.method;
    return out;
}

MailSenderParts SplitMailSender(const QString& setting) {
    MailSenderParts parts;
    const QStringList pieces = setting.split(QLatin1Char(','));
    parts.address = Unbracket(pieces.value(0));
    const QString auth = pieces.value(1);
    const qsizetype colon = auth.indexOf(u':');
    parts.user = colon < 0 ? auth : auth.left(colon);
    parts.password = colon < 0 ? QString() : auth.mid(colon + 1);
    parts.method = pieces.value(2);
    return parts;
}

QString MailSenderParameter(const QString& senderSetting) {
    QString p = senderSetting;
    return p.replace(QLatin1Char(','), kTab);
}

QString MailRecipientParameter(const QString& addressTo, bool patchGarbled) {
    QString p = addressTo;
    p.replace(QLatin1Char(','), kTab);
    if (patchGarbled) p.prepend(QString::fromUtf16(kShiftJisHeaderEntry) + kTab);
    return p;
}

MailSendResult SendMailMessage(MailTransport& transport, const QString& server,
                               const QString& senderParameter,
                               const QString& recipientParameter, const QString& subject,
                               const QString& body, const QString& attachments) {
    QStringList entries = recipientParameter.split(kTab);
    for (QString& e : entries) {
        if (e.contains(u'@')) e = QLatin1Char('<') + e + QLatin1Char('>');
    }
    MailSendResult r;
    r.error = transport.SendMail(server, entries.join(kTab), senderParameter, subject, body,
                                 attachments);
    r.ok = r.error.isEmpty();
    return r;
}

bool SendResultMail(MailTransport& transport, Console& console, const MailSettings& settings,
                    const QString& subject, const QString& body) {
    console.WriteDebugLog(QStringLiteral("//======== SendMail"));
    console.WriteDebugLog(QStringLiteral("o Server - ") + settings.smtpServer);
    console.WriteDebugLog(QStringLiteral("o To - ") + settings.mailAddressTo);
    const MailSendResult r = SendMailMessage(
        transport, settings.smtpServer, MailSenderParameter(settings.mailAddressFrom),
        MailRecipientParameter(settings.mailAddressTo, settings.patchGarbled), subject, body);
    if (r.ok) {
        console.WriteDebugLog(QStringLiteral("o SendMail"));
    } else {
        console.WriteDebugLog(QStringLiteral("x SendMail - ") + r.error);
        console.WriteConsoleLine(QStringLiteral("MAIL ERROR : ") + r.error);
    }
    console.WriteDebugLog(QStringLiteral("//----"));
    return r.ok;
}

QString TestMailBody(const QDateTime& now) {
    const QLocale loc = QLocale::system();
    return QStringLiteral("これは送信テスト用のメールです。\r\nSendTime : ") +
           loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\r\n");
}

bool RunTestMail(MailTransport& transport, TestMailView& view, const TestMailInput& input,
                 const QDateTime& now) {
    view.SetDialogEnabled(false);
    view.ShowSendingNotice(true);
    bool ok = false;
    if (input.smtpServer.isEmpty() || input.mailAddressTo.isEmpty() ||
        input.sender.address.isEmpty()) {
        view.ShowSendingNotice(false);
        if (input.smtpServer.isEmpty())
            view.ShowWarning(QStringLiteral("送信メールサーバー(SMTP)を設定してください。"));
        if (input.mailAddressTo.isEmpty())
            view.ShowWarning(QStringLiteral("宛先メールアドレスを設定してください。"));
        if (input.sender.address.isEmpty())
            view.ShowWarning(QStringLiteral("送信元メールアドレスを設定してください。"));
    } else {
        const MailSendResult r = SendMailMessage(
            transport, input.smtpServer, MailSenderParameter(ComposeMailSender(input.sender)),
            MailRecipientParameter(input.mailAddressTo, input.patchGarbled),
            QString::fromUtf16(kTestMailSubject), TestMailBody(now));
        view.ShowSendingNotice(false);
        ok = r.ok;
        if (ok)
            view.ShowInformation(QStringLiteral(
                "テスト用のメールを送信しました。きちんと届いているか確認してください。"));
        else
            view.ShowWarning(QStringLiteral("メールの送信に失敗しました。各種設定を見直してみてください。"
                                            "\r\nError -> ") +
                             r.error);
    }
    view.SetDialogEnabled(true);
    return ok;
}

} // namespace qv
