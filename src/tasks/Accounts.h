#pragma once
// Further member accounts per site (beside each site's default account of the login
// settings), their files "MultiAccountYahoo.INI" / "MultiAccountRakuten.INI", and the look-up
// that turns a task's account into login ID and password.
//
// File: Shift_JIS, CR LF, one line per entry: login ID, tab, password, tab, memo. Empty lines
// and lines starting with "//" are skipped. Password fields written by this program are sealed
// (util/SecretBox.h), the files are the owner's alone (0600); plain and older-form sealed
// fields of older files are still read, and ResealAccountFile (run by every settings save)
// seals them anew.
//
// A sealed field that cannot be opened (the key is lost or another one is in use) keeps its
// entry: the password reads as empty, the sealed text stays in the entry and is written back
// unchanged by a save, so that it opens again once the key is back.
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace qv {

class Console;
struct Settings;

struct AccountEntry {
    QString LoginId;
    QString Password;
    QString Memo;
    // The stored field when it could not be opened (Password is then empty). Written back
    // while Password stays empty; a window that lets the user set the password clears it.
    QString SealedUnopened{};
    bool operator==(const AccountEntry&) const = default;
};

using AccountList = std::vector<AccountEntry>;

// One list per site row (0 YAHOO, 1 RAKUTEN), in the user's order, without the default account.
struct AccountLists {
    std::array<AccountList, 2> rows;
    AccountList& ForRow(int row) { return rows.at(size_t(row)); }
    const AccountList& ForRow(int row) const { return rows.at(size_t(row)); }
};

struct AccountCheck {
    bool accepted = false;
    QString reason;
};

struct LoginAccount {
    QString LoginId;
    QString Password;
};

// Validates an entry against the rules of the account manager. `defaultId` is the site's
// default account ID. IDs are compared exactly.
AccountCheck CheckAccountEntry(const QString& site, const QString& id, const QString& password,
                               const QString& defaultId);

// Site row 0 (YAHOO) or 1 (RAKUTEN) of an account list; -1 for any other site.
int AccountSiteRow(const QString& site);
// The site's default account ID from the login settings ("" for any other site).
QString DefaultAccountId(const Settings& settings, const QString& site);

// The site's account file in the data folder (full path); "MultiAccount.INI" for any other site.
QString AccountFileName(const QString& dataFolder, const QString& site);

// Parsed content of an account file.
struct AccountFileContent {
    AccountList entries;
    int invalidLines = 0;        // lines refused (too few fields, check failed)
    int unreadablePasswords = 0; // sealed fields that could not be opened (entries kept)
    QString unreadableWhy;       // why the first of them could not be opened
};

// Passwords that could not be opened, for one report (Console::ReportUnopenedPasswords).
struct UnopenedPasswords {
    int count = 0;
    QString why;
};

// Reads `path`; false when the file does not exist (the content stays empty).
bool ReadAccountFile(const QString& path, const QString& site, const QString& defaultId,
                     AccountFileContent& out);

// "x Invalid account for Yahoo!Auction - 3 in multi account file." (Rakuten: "Rakuten Auction").
QString InvalidAccountLogLine(const QString& site, int count);
class SecretBox;
// The file's bytes; `ok` false (and nothing to write) when a password could not be sealed.
QByteArray EncodeAccountFile(const AccountList& list, SecretBox& box, bool* ok);

// Loads the site's list into `lists` (emptied first) from the file at `path`, checked against
// the site's default account `defaultId`; writes the debug-log line about invalid lines.
// Passwords that could not be opened are added to `unopened` when it is given (the caller
// reports them), otherwise reported through the console. False when the file does not exist.
bool LoadAccountList(AccountLists& lists, Console& console, const QString& site,
                     const QString& path, const QString& defaultId,
                     UnopenedPasswords* unopened = nullptr);
// Writes the list (passwords sealed) to `path`, replacing the file atomically; an empty list
// deletes the file. False when the file could not be written or a password could not be
// sealed (the debug log says why); the old file is then left as it was.
bool SaveAccountList(Console& console, const QString& path, const AccountList& list);

// Seals anew, in place, every password field of the file that is plain or sealed in an older
// form (and opens); every other byte of the file stays as it is, and fields that do not open
// are left alone. The file is made private (0600) either way. False when it could not be
// rewritten or a password could not be sealed (the file is then left as it was); true also
// when there is no file or nothing to do.
bool ResealAccountFile(Console& console, const QString& path, SecretBox& box);

// The login to use for a task: the site's default account, replaced by the last list entry
// whose LoginId equals `accountId` when one exists. Unknown sites give an empty login ID.
LoginAccount LookUpAccount(const Settings& settings, const AccountLists& accounts,
                           const QString& site, const QString& accountId);

} // namespace qv
