#pragma once
// The working copies of every setting, the table of their keys in the settings file (read and
// written through SettingsStore), the sealed passwords, and the search-box history file. The
// whole load at start-up and the save at exit, with the window placement, accounts and task list
// they carry along, are the program's (app/ProgramState.h).
//
// Reading rule for values that do not convert: a value that is not a valid number for its key
// (letters, an empty text, out of range for a 16-bit key) or, for a boolean key, neither
// "True"/"False" (any letter case) nor a number, is replaced by that key's default. The program
// always starts; the next save writes the default back.
//
// Passwords: "YAHOO PASSWORD", "RAKUTEN PASSWORD" and the password part of "MAIL ADDRESS FROM"
// are written sealed (util/SecretBox.h), never in the clear and never only scrambled. Older
// forms are still read and are resealed by the next save: scrambled site passwords
// (util/Scrambler.h), a mail password part marked kScrambledMailMark + scrambled text, a mail
// password part without a mark (an older plain one), and fields sealed in the older form.
//
// A sealed value that cannot be opened (the key is lost, its keyring locked, or another key
// is in use) reads as an empty password; the load says so once per run on the console and in
// the debug log, and keeps the stored text (Settings::unopened) so that a save writes it back
// unchanged while the value in memory is still the empty one it gave: it opens again once the
// key is back.
#include "store/TaskDefaults.h"
#include "util/Scrambler.h"
#include "util/SiteIds.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qv {

class SecretBox;
class SettingsStore;
struct StartupState;

inline constexpr char16_t kScrambledMailMark[] = u"§";

// Colours are red + 256 * green + 65536 * blue; system colours as their negative encodings.
constexpr qint32 kSysColorWindowText = qint32(0x80000008u);
constexpr qint32 kSysColorWindow = qint32(0x80000005u);
constexpr qint32 kSysColorGrayText = qint32(0x80000011u);

struct TaskGridColours {
    qint32 enableNormal = kSysColorWindowText;
    qint32 enableTime = 255;
    qint32 enablePrice = 16711680;
    qint32 enableBack = kSysColorWindow;
    qint32 disableNormal = kSysColorGrayText;
    qint32 disableTime = 255 + 256 * 127 + 65536 * 127;
    qint32 disablePrice = 127 + 256 * 127 + 65536 * 255;
    qint32 disableBack = kSysColorWindow;
    bool operator==(const TaskGridColours&) const = default;
};

struct SavedSearch {
    QString name;
    QString link;
    bool operator==(const SavedSearch&) const = default;
};

struct ImportOptions {
    int useDefault = 0;
    int adjustBidPrice = 1;
    int limit = 100;
    int confirmByPage = 1;
    bool operator==(const ImportOptions&) const = default;
};

// A protected value of the settings file that could not be opened at the last load.
struct UnopenedValue {
    QString inMemory; // what the load put into the working copy for it
    QString stored;   // the text of the file, written back while inMemory is unchanged
    bool operator==(const UnopenedValue&) const = default;
};

struct Settings {
    // FORM MAIN (the geometry itself lives in the window; app/ProgramState.h).
    QString defaultSite = QString(kYahoo);
    // MAIN TOOLBAR
    int console = 0;
    // OPTION: mail. mailAddressFrom holds the password part in the clear (memory only).
    QString smtpServer;
    QString mailAddressFrom;
    QString mailAddressTo;
    QString mailNameFrom;
    QString mailNameTo;
    int toPhone = 0;
    int patchGarbled = 0;
    // OPTION: login settings (the default accounts).
    QString yahooEmail;
    QString yahooPassword;
    int yahooRestore = 0;
    qint32 yahooTimeout = 20000;
    std::vector<SavedSearch> savedSearches;
    QString rakutenEmail;
    QString rakutenPassword;
    int rakutenRestore = 0;
    qint32 rakutenTimeout = 20000;
    // OPTION: the rest, in file order.
    int tourStyle = 1;
    QString sound;
    QString soundError;
    QString soundReminder; // default: resource folder + "/Reminder.wav"
    QString browser;
    int launchRefresh = 1;
    int launchMyShortcut = 0;
    int failureSound = 0;
    int retry = 0;
    int retryInterval = 30;
    int retryTimes = 3;
    QString proxy = QStringLiteral("*:");
    int split = 0;
    bool flagMemorandum = false;
    bool dispId = false;
    bool dispSellerId = false;
    bool dispSellerLocation = false;
    bool dispBids = false;
    bool dispBidOrBuy = true;
    bool dispGroup = false; // the grid's bid-group column
    bool reminderEnabled = false;
    qint32 reminderLimit = 10;
    bool reminderAlarm = true;
    bool reminderTimer = false;
    int multiplex = 1; // read through MultiplexFromText (Startup.h), as the run mode is
    int largeIcon = 0;
    int confirmTimer = 0;
    int yahooApi = 2;
    qint32 tuningPlayTime = 45;
    int maxConnections = 6;
    // How many bids of one site run at once (each on a page of its own); 1: one after another
    // in list order.
    int parallelBids = 8;
    bool browserModeAuto = true;
    int browserMode = 8;
    bool documentModeAuto = true;
    int documentMode = 8;
    // The command that powers the machine off after a tour that ends with the shutdown button
    // down: a program and its arguments, split without a shell (tour/Shutdown.h).
    QString shutdownCommand = QStringLiteral("systemctl poweroff");
    // Yen that the auctions won in a calendar month (Japan time) and the placed bids may reach;
    // 0 (or below) sets no limit.
    int budget = 0;

    TaskGridColours gridColours;
    std::array<TaskDefaults, 2> taskDefaults; // per site row
    ImportOptions import;
    QStringList searchHistory; // newest first

    // Set when the last load found no settings file (first run).
    bool firstRun = false;
    // By key ("YAHOO PASSWORD", "RAKUTEN PASSWORD", "MAIL ADDRESS FROM"): stored values that
    // could not be opened at the last load. A window that lets the user edit such a value
    // removes its entry when the user changes it.
    std::map<QString, UnopenedValue> unopened;

    bool operator==(const Settings&) const = default;

    // The proxy to use as "host:port", or empty for none ("*" in front, or empty, means none;
    // the rest is kept so that removing the "*" turns the proxy back on).
    QString EffectiveProxy() const;
    const QString& LoginId(int siteRow) const { return siteRow == 0 ? yahooEmail : rakutenEmail; }
    const QString& LoginPassword(int siteRow) const {
        return siteRow == 0 ? yahooPassword : rakutenPassword;
    }
};

// One-pixel size of the window geometry in the settings file.
constexpr int kTwipsPerPixel = 15;
constexpr int kDefaultWindowWidthPx = 1200;
constexpr int kDefaultWindowHeightPx = 700;
constexpr int kNextInstanceOffsetPx = 26;
// Window positions read from the settings file are clamped to +-32767 pixels and sizes to
// 0 ... 32767 pixels (in twips), so that a damaged or hand-edited value can neither overflow
// while the window is placed nor wrap round in the position written for the next instance.
constexpr int kWindowCoordLimitTwips = 32767 * kTwipsPerPixel;

// The defaults of a fresh start (the reminder's sound is in the resource folder).
Settings DefaultSettings(const StartupState& startup);

// The protected values a read could not open: their keys (for the report) and the first
// reason the sealing layer gave.
struct UnopenedSettings {
    QStringList keys;
    QString why;
};

// Reads every key of the working copies from the store (whose session is open), in the file's
// order: "MAIN TOOLBAR" CONSOLE, "FORM MAIN" DEFAULT SITE, the mail and login settings with
// their passwords (opened with `box`), the saved searches, the other options, the grid colours,
// the task defaults and the import options. A key that does not convert takes `defaults`'
// value. Settings::unopened is set anew.
UnopenedSettings ReadSettingKeys(SettingsStore& store, Settings& s, const Settings& defaults,
                                 SecretBox& box);
// The writes of a save, in the file's order: the main window's keys ("FORM MAIN" DEFAULT SITE,
// "MAIN TOOLBAR" CONSOLE), then section OPTION (passwords sealed with `box`; a password that
// cannot be sealed is not written and `debugLog` says so), the grid colours and the task
// defaults. The import options are written by the import window.
using SettingsDebugLog = std::function<void(const QString& line)>;
void WriteMainWindowSettingKeys(SettingsStore& store, const Settings& s);
void WriteOptionSettingKeys(SettingsStore& store, const Settings& s, SecretBox& box,
                            const SettingsDebugLog& debugLog);

// Parts used by the options, task and import windows.
TaskDefaults ReadTaskDefaults(SettingsStore& store, const QString& siteId);
void WriteTaskDefaults(SettingsStore& store, const QString& siteId, const TaskDefaults& d);
ImportOptions ReadImportOptions(SettingsStore& store);
void WriteImportOptions(SettingsStore& store, const ImportOptions& o);

// The stored form of a password: sealed ("" stays ""). Empty for a non-empty password when it
// could not be sealed (no key could be found or made; box.LastError() says why).
QString ProtectPassword(const QString& plain, SecretBox& box);
// The password of a stored value in any form (sealed, scrambled with `keyWord`). nullopt when a
// sealed value cannot be opened (box.KeyMissing() and box.LastError() say why).
std::optional<QString> UnprotectPassword(const QString& stored, const QString& keyWord,
                                         SecretBox& box,
                                         const ScramblerConfig& config = DefaultScramblerConfig());
// The scrambler values for the mail password (older files): also without the sender
// setting's separators.
ScramblerConfig MailScramblerConfig();
// "MAIL ADDRESS FROM" between memory (plain password part) and file (sealed password part).
// `failed` is set (and the password part left empty) when the password could not be sealed.
QString ProtectMailSender(const QString& plainSetting, SecretBox& box, bool* failed = nullptr);
QString ProtectMailSender(const QString& plainSetting);
// `unreadable` is set when a sealed password part could not be opened (it becomes empty).
QString UnprotectMailSender(const QString& storedSetting, SecretBox& box,
                            bool* unreadable = nullptr);
QString UnprotectMailSender(const QString& storedSetting, bool* unreadable = nullptr);

// Conversions used for every key (default when the text does not convert).
qint32 ReadInt(const QString& text, qint32 def, qint64 min, qint64 max);
bool ReadBool(const QString& text, bool def);
QString BoolText(bool b); // "True" / "False"

// Search history file "Search.Txt" in the data folder: one entry a line, Shift_JIS, CR LF.
QStringList LoadSearchHistory(const QString& path);
bool SaveSearchHistory(const QString& path, const QStringList& history);

} // namespace qv
