#include "tasks/Accounts.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "tasks/TaskList.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"
#include "util/SecretBox.h"
#include "util/SiteIds.h"

#include <QFile>
#include <QFileInfo>

namespace qv {

int AccountSiteRow(const QString& site) {
    if (site == kYahoo) return kSiteRowYahoo;
    if (site == kRakuten) return kSiteRowRakuten;
    return -1;
}

QString DefaultAccountId(const Settings& settings, const QString& site) {
    const int row = AccountSiteRow(site);
    return row < 0 ? QString() : settings.LoginId(row);
}

AccountCheck CheckAccountEntry(const QString& site, const QString& id, const QString& password,
                               const QString& defaultId) {
    if (id.isEmpty() || password.isEmpty())
        return {false, QStringLiteral("ＩＤとパスワードは両方入力してください。")};
    if (id == defaultId) {
        if (site == kYahoo)
            return {false,
                    QStringLiteral(
                        "そのYahoo!JAPAN IDは、既に既定のアカウントとして登録されています。")};
        if (site == kRakuten)
            return {false,
                    QStringLiteral("そのユーザIDは、既に既定のアカウントとして登録されています。")};
    }
    return {true, {}};
}

QString AccountFileName(const QString& data, const QString& site) {
    if (site == kYahoo) return data + QStringLiteral("/MultiAccountYahoo.INI");
    if (site == kRakuten) return data + QStringLiteral("/MultiAccountRakuten.INI");
    return data + QStringLiteral("/MultiAccount.INI");
}

QString InvalidAccountLogLine(const QString& site, int count) {
    const QString what = site == kRakuten ? QStringLiteral("Rakuten Auction")
                                                          : QStringLiteral("Yahoo!Auction");
    return QStringLiteral("x Invalid account for %1 - %2 in multi account file.")
        .arg(what)
        .arg(count);
}

bool ReadAccountFile(const QString& path, const QString& site, const QString& defaultId,
                     AccountFileContent& out) {
    // Reset before the file is touched, so a caller that reuses the object sees no old entries or
    // counts after a false return.
    out = AccountFileContent{};
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    const QString text = FromShiftJis(f.readAll());
    SecretBox box;
    for (QString line : text.split(u'\n')) {
        // The text is split at LF only, so the CR of a CR LF pair is still attached and would
        // otherwise become part of the last field.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1String("//"))) continue;
        const QStringList fields = line.split(u'\t');
        // "id" alone is refused and counted, while "id", tab, "pw" is enough: the memo is optional
        // and reads as empty.
        if (fields.size() < 2) {
            ++out.invalidLines;
            continue;
        }
        QString password = fields[1];
        QString unopened;
        if (SecretBox::IsSealed(password)) {
            const auto opened = box.Open(password);
            if (!opened) {
                // Only the first failure records its reason; later ones just raise the count.
                if (out.unreadablePasswords++ == 0) out.unreadableWhy = box.LastError();
                unopened = password;
            }
            password = opened.value_or(QString()); // never the sealed text as a password
        }
        // An entry whose password cannot be opened is kept (checked as if it had one): it
        // must not vanish, nor take the tasks naming it to the default account.
        const QString checked = unopened.isEmpty() ? password : QStringLiteral("*");
        if (!CheckAccountEntry(site, fields[0], checked, defaultId).accepted) {
            ++out.invalidLines;
            continue;
        }
        out.entries.push_back(
            {fields[0], password, fields.size() > 2 ? fields[2] : QString(), unopened});
    }
    return true;
}

bool LoadAccountList(AccountLists& lists, Console& console, const QString& site,
                     const QString& path, const QString& defaultId, UnopenedPasswords* unopened) {
    const int row = AccountSiteRow(site);
    AccountFileContent content;
    const bool found = ReadAccountFile(path, site, defaultId, content);
    if (row >= 0) lists.ForRow(row) = std::move(content.entries);
    if (content.unreadablePasswords > 0) {
        if (unopened) {
            if (unopened->count == 0) unopened->why = content.unreadableWhy;
            unopened->count += content.unreadablePasswords;
        } else {
            console.ReportUnopenedPasswords(
                QStringLiteral("%1 in %2")
                    .arg(content.unreadablePasswords)
                    .arg(QFileInfo(path).fileName()),
                content.unreadableWhy);
        }
    }
    if (content.invalidLines > 0)
        console.WriteDebugLog(InvalidAccountLogLine(site, content.invalidLines));
    return found;
}

QByteArray EncodeAccountFile(const AccountList& list, SecretBox& box, bool* ok) {
    *ok = true;
    QString text;
    for (const AccountEntry& e : list) {
        // A field that could not be opened goes back as it was while no password was set.
        const QString sealed = e.Password.isEmpty() ? e.SealedUnopened : box.Seal(e.Password);
        // An empty result counts as a failure only when there was a password to seal; an entry
        // without one simply gets an empty field. One failure discards the whole text, so a
        // partial list never replaces the file.
        if (sealed.isEmpty() && !e.Password.isEmpty()) {
            *ok = false;
            return {};
        }
        // Tabs and line breaks inside a field would shift or split the entry.
        auto clean = [](QString v) {
            // Each character is replaced by one space, so a memo with a CR LF inside keeps its
            // length and the entry stays on one line with three fields.
            return v.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        };
        text += clean(e.LoginId) + u'\t' + sealed + u'\t' + clean(e.Memo) + QStringLiteral("\r\n");
    }
    return ToShiftJis(text);
}

bool SaveAccountList(Console& console, const QString& path, const AccountList& list) {
    if (list.empty()) return !QFile::exists(path) || QFile::remove(path);
    SecretBox box;
    bool ok = false;
    const QByteArray bytes = EncodeAccountFile(list, box, &ok);
    if (!ok) {
        console.WriteDebugLog(QStringLiteral("x Password could not be protected - ") +
                                  box.LastError());
        return false;
    }
    return WriteFileAtomically(path, bytes, nullptr, FileAccess::OwnerOnly);
}

bool ResealAccountFile(Console& console, const QString& path, SecretBox& box) {
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    f.close();
    // Worked on bytes, split at LF and tab (neither is ever part of a Shift_JIS character),
    // so that nothing but the resealed fields changes.
    QList<QByteArray> lines = bytes.split('\n');
    bool changed = false;
    for (QByteArray& line : lines) {
        if (line.startsWith("//")) continue;
        QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2) continue;
        QByteArray& field = fields[1];
        const bool lastField = fields.size() == 2;
        const bool cr = lastField && field.endsWith('\r');
        const QString stored = FromShiftJis(cr ? field.chopped(1) : field);
        if (stored.isEmpty() || SecretBox::IsCurrentForm(stored)) continue;
        std::optional<QString> plain = stored;
        if (SecretBox::IsSealed(stored)) plain = box.Open(stored); // an older form
        if (!plain || plain->isEmpty()) continue;                  // left as it is
        const QString sealed = box.Seal(*plain);
        if (sealed.isEmpty()) {
            console.WriteDebugLog(QStringLiteral("x Password could not be protected - ") +
                                      box.LastError());
            return false;
        }
        field = ToShiftJis(sealed) + (cr ? QByteArray("\r") : QByteArray());
        line = fields.join('\t');
        changed = true;
    }
    if (!changed) return MakeFilePrivate(path);
    return WriteFileAtomically(path, lines.join('\n'), nullptr, FileAccess::OwnerOnly);
}

LoginAccount LookUpAccount(const Settings& settings, const AccountLists& accounts,
                           const QString& site, const QString& accountId) {
    const int row = AccountSiteRow(site);
    if (row < 0) return {};
    LoginAccount result{settings.LoginId(row), settings.LoginPassword(row)};
    if (!accountId.isEmpty()) {
        for (const AccountEntry& e : accounts.ForRow(row)) {
            if (e.LoginId == accountId) result = {e.LoginId, e.Password};
        }
    }
    return result;
}

} // namespace qv
