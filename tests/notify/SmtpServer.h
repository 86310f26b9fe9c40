#pragma once
// A real SMTP server for the mail tests: tests/notify/smtp_server.py (aiosmtpd) on a loopback
// port, with a throwaway certificate made by openssl for STARTTLS or TLS from the start. The
// test program defines QUORVIN_PYTHON, QUORVIN_OPENSSL and QUORVIN_SMTP_SERVER_SCRIPT.
#include "TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace qvtest {

enum class Tls { None, StartTls, Implicit };

// The SMTP server of tests/notify/smtp_server.py, started per test and stopped with it; it
// accepts the one user and password given.
class SmtpServerProcess {
public:
    SmtpServerProcess(Tls tls, const QString& user, const QString& password) : m_tls(tls) {
        const bool startTls = tls != Tls::None;
        QDir(m_dir.path()).mkpath("mail");
        QStringList args{QStringLiteral(QUORVIN_SMTP_SERVER_SCRIPT), "--outdir", MailDir(),
                         "--user", user, "--password", password};
        if (startTls) {
            QProcess ssl;
            ssl.start(QStringLiteral(QUORVIN_OPENSSL),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                       "-keyout", m_dir.file("key.pem"), "-out", CertFile()});
            EXPECT_TRUE(ssl.waitForFinished(60000));
            EXPECT_EQ(ssl.exitCode(), 0) << ssl.readAllStandardError().toStdString();
            args << "--cert" << CertFile() << "--key" << m_dir.file("key.pem");
            if (tls == Tls::Implicit) args << "--implicit-tls";
        }
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(QUORVIN_PYTHON), args);
        while (m_port == 0 && m_proc.waitForReadyRead(20000)) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("PORT ")) m_port = line.mid(5).toInt();
            }
        }
        EXPECT_NE(m_port, 0) << "the SMTP server did not start";
    }
    ~SmtpServerProcess() {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(10000)) m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    QString Server() const {
        return (m_tls == Tls::Implicit ? QStringLiteral("smtps://localhost:%1")
                                       : QStringLiteral("localhost:%1"))
            .arg(m_port);
    }
    QString CertFile() const { return m_dir.file("cert.pem"); }
    QString MailDir() const { return m_dir.file("mail"); }
    QList<QJsonObject> Received() const {
        QList<QJsonObject> out;
        const QStringList names = QDir(MailDir()).entryList({"*.json"}, QDir::Files, QDir::Name);
        for (const QString& n : names)
            out << QJsonDocument::fromJson(ReadAll(MailDir() + "/" + n)).object();
        return out;
    }
    // Every authentication the server saw (accepted or not): mechanism, tls, ok.
    QList<QJsonObject> AuthAttempts() const {
        QList<QJsonObject> out;
        for (const QByteArray& line : ReadAll(MailDir() + "/auth.jsonl").split('\n'))
            if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }

private:
    Tls m_tls;
    TempDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};

} // namespace qvtest
