#include "store/Settings.h"

#include "store/SettingsStore.h"
#include "store/Startup.h"
#include "util/Currency.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"
#include "util/File.h"
#include "util/Scrambler.h"
#include "util/SecretBox.h"
#include "util/SiteIds.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <span>
#include <variant>

namespace qv {

namespace {

const QString kFormMain = QStringLiteral("FORM MAIN");
const QString kOption = QStringLiteral("OPTION");
const QString kGridColor = QStringLiteral("GRID COLOR");
const QString kImport = QStringLiteral("IMPORT");

QString TrimSpacesOnly(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// The site of a row of the task defaults: 0 Yahoo!, 1 Rakuten.
QString TaskDefaultsSiteId(int row) {
    return row == 0 ? QString(kYahoo) : QString(kRakuten);
}

enum class Kind { Text, Trimmed, Int16, Int32, Bool, TourStyle, Multiplex };

using Member = std::variant<int Settings::*, bool Settings::*, QString Settings::*>;

struct KeyDef {
    const char* key;
    Kind kind;
    Member member;
};

QString StoredText(const Settings& s, const KeyDef& k) {
    if (auto p = std::get_if<QString Settings::*>(&k.member))
        return k.kind == Kind::Trimmed ? TrimSpacesOnly(s.**p) : s.**p;
    if (auto p = std::get_if<bool Settings::*>(&k.member)) return BoolText(s.**p);
    return QString::number(s.*std::get<int Settings::*>(k.member));
}

void Convert(Settings& s, const Settings& defaults, const KeyDef& k, const QString& text) {
    switch (k.kind) {
    case Kind::Text:
        s.*std::get<QString Settings::*>(k.member) = text;
        break;
    case Kind::Trimmed:
        s.*std::get<QString Settings::*>(k.member) = TrimSpacesOnly(text);
        break;
    case Kind::Int16: {
        auto m = std::get<int Settings::*>(k.member);
        s.*m = ReadInt(text, defaults.*m, -32768, 32767);
        break;
    }
    case Kind::Int32: {
        auto m = std::get<int Settings::*>(k.member);
        s.*m = ReadInt(text, defaults.*m, INT32_MIN, INT32_MAX);
        break;
    }
    case Kind::TourStyle: {
        auto m = std::get<int Settings::*>(k.member);
        s.*m = std::clamp(ReadInt(text, defaults.*m, INT32_MIN, INT32_MAX), 0, 5);
        break;
    }
    case Kind::Multiplex:
        s.*std::get<int Settings::*>(k.member) = MultiplexFromText(text);
        break;
    case Kind::Bool: {
        auto m = std::get<bool Settings::*>(k.member);
        s.*m = ReadBool(text, defaults.*m);
        break;
    }
    }
}

void ReadKeys(SettingsStore& store, Settings& s, const Settings& defaults,
              std::span<const KeyDef> keys) {
    for (const KeyDef& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        Convert(s, defaults, k, store.Read(kOption, key, StoredText(defaults, k)));
    }
}

void WriteKeys(SettingsStore& store, const Settings& s, std::span<const KeyDef> keys) {
    for (const KeyDef& k : keys)
        store.Write(kOption, QString::fromLatin1(k.key), StoredText(s, k));
}

// Section OPTION, group by group, in the order the file keeps them.
// SMTP SERVER and MAIL ADDRESS FROM come first and are handled by hand (the password part).
const KeyDef kMailKeys[] = {
    {"MAIL ADDRESS TO", Kind::Trimmed, &Settings::mailAddressTo},
    {"MAIL NAME FROM", Kind::Trimmed, &Settings::mailNameFrom},
    {"MAIL NAME TO", Kind::Trimmed, &Settings::mailNameTo},
    {"TO PHONE", Kind::Int32, &Settings::toPhone},
    {"PATCH GARBLED", Kind::Int32, &Settings::patchGarbled},
};

const KeyDef kYahooLoginKeys[] = {
    {"YAHOO RESTORE", Kind::Int32, &Settings::yahooRestore},
    {"YAHOO TIMEOUT", Kind::Int32, &Settings::yahooTimeout},
};
const KeyDef kRakutenLoginKeys[] = {
    {"RAKUTEN RESTORE", Kind::Int32, &Settings::rakutenRestore},
    {"RAKUTEN TIMEOUT", Kind::Int32, &Settings::rakutenTimeout},
};

const KeyDef kOtherOptionKeys[] = {
    {"TOUR STYLE", Kind::TourStyle, &Settings::tourStyle},
    {"SOUND", Kind::Trimmed, &Settings::sound},
    {"SOUND ERROR", Kind::Trimmed, &Settings::soundError},
    {"SOUND REMINDER", Kind::Trimmed, &Settings::soundReminder},
    {"BROWSER", Kind::Trimmed, &Settings::browser},
    {"LAUNCH REFRESH", Kind::Int32, &Settings::launchRefresh},
    {"LAUNCH MY SHORTCUT", Kind::Int32, &Settings::launchMyShortcut},
    {"FAILURE SOUND", Kind::Int32, &Settings::failureSound},
    {"RETRY", Kind::Int32, &Settings::retry},
    {"RETRY INTERVAL", Kind::Int32, &Settings::retryInterval},
    {"RETRY TIMES", Kind::Int32, &Settings::retryTimes},
    {"PROXY", Kind::Text, &Settings::proxy},
    {"SPLIT", Kind::Int32, &Settings::split},
    {"FLAG MEMORANDUM", Kind::Bool, &Settings::flagMemorandum},
    {"DISP ID", Kind::Bool, &Settings::dispId},
    {"DISP SELLER ID", Kind::Bool, &Settings::dispSellerId},
    {"DISP SELLER LOCATION", Kind::Bool, &Settings::dispSellerLocation},
    {"DISP BIDS", Kind::Bool, &Settings::dispBids},
    {"DISP BID OR BUY", Kind::Bool, &Settings::dispBidOrBuy},
    {"REMINDER ENABLED", Kind::Bool, &Settings::reminderEnabled},
    {"REMINDER LIMIT", Kind::Int32, &Settings::reminderLimit},
    {"REMINDER ALARM", Kind::Bool, &Settings::reminderAlarm},
    {"REMINDER TIMER", Kind::Bool, &Settings::reminderTimer},
    {"MULTIPLEX", Kind::Multiplex, &Settings::multiplex},
    {"LARGE ICON", Kind::Int32, &Settings::largeIcon},
    {"CONFIRM TIMER", Kind::Int32, &Settings::confirmTimer},
    {"YAHOO API", Kind::Int32, &Settings::yahooApi},
    {"TUNING PLAY TIME", Kind::Int32, &Settings::tuningPlayTime},
    {"MAX CONNECTIONS", Kind::Int32, &Settings::maxConnections},
    {"BROWSER MODE AUTO", Kind::Bool, &Settings::browserModeAuto},
    {"BROWSER MODE", Kind::Int32, &Settings::browserMode},
    {"DOCUMENT MODE AUTO", Kind::Bool, &Settings::documentModeAuto},
    {"DOCUMENT MODE", Kind::Int32, &Settings::documentMode},
    {"SHUTDOWN COMMAND", Kind::Trimmed, &Settings::shutdownCommand},
    {"BUDGET", Kind::Int32, &Settings::budget},
    {"DISP GROUP", Kind::Bool, &Settings::dispGroup},
    {"PARALLEL BIDS", Kind::Int32, &Settings::parallelBids},
};

struct ColourKey {
    const char* key;
    qint32 TaskGridColours::*member;
};
const ColourKey kColourKeys[] = {
    {"ENABLE NORMAL", &TaskGridColours::enableNormal},
    {"ENABLE TIME", &TaskGridColours::enableTime},
    {"ENABLE PRICE", &TaskGridColours::enablePrice},
    {"ENABLE BACK", &TaskGridColours::enableBack},
    {"DISABLE NORMAL", &TaskGridColours::disableNormal},
    {"DISABLE TIME", &TaskGridColours::disableTime},
    {"DISABLE PRICE", &TaskGridColours::disablePrice},
    {"DISABLE BACK", &TaskGridColours::disableBack},
};

const QString kYahooPassword = QStringLiteral("YAHOO PASSWORD");
const QString kRakutenPassword = QStringLiteral("RAKUTEN PASSWORD");
const QString kMailAddressFrom = QStringLiteral("MAIL ADDRESS FROM");

// Reads the protected values of one load with one box, and remembers what could not be opened.
struct ProtectedReader {
    Settings& settings;
    SecretBox& box;
    QStringList unopened; // key names, for the report
    QString why;          // the first reason

    void Unopened(const QString& key, const QString& inMemory, const QString& stored) {
        settings.unopened[key] = UnopenedValue{inMemory, stored};
        unopened << key;
        if (why.isEmpty()) why = box.LastError();
    }
    QString Password(const QString& key, const QString& stored, const QString& keyWord) {
        if (auto plain = UnprotectPassword(stored, keyWord, box)) return *plain;
        Unopened(key, QString(), stored);
        return {};
    }
    QString MailSender(const QString& stored) {
        bool unreadable = false;
        const QString plain = UnprotectMailSender(stored, box, &unreadable);
        if (unreadable) Unopened(kMailAddressFrom, plain, stored);
        return plain;
    }
};

// The stored text for a protected value at a save: the text the load could not open, while
// the value in memory is still what that load gave; otherwise the value protected now.
// nullopt when it could not be protected: the key is then not written, so the file keeps what
// it had rather than lose the password or hold it in the clear.
std::optional<QString> ProtectedToFile(const Settings& settings, SecretBox& box,
                                       const SettingsDebugLog& debugLog, const QString& key,
                                       const QString& plain) {
    const auto kept = settings.unopened.find(key);
    if (kept != settings.unopened.end() && kept->second.inMemory == plain)
        return kept->second.stored;
    bool failed = false;
    const QString stored = key == kMailAddressFrom ? ProtectMailSender(plain, box, &failed)
                                                   : ProtectPassword(plain, box);
    if (failed || (stored.isEmpty() && !plain.isEmpty())) {
        if (debugLog)
            debugLog(QStringLiteral("x Password could not be protected - %1 (%2)")
                         .arg(key, box.LastError()));
        return std::nullopt;
    }
    return stored;
}

const char* const kMailMethods[] = {"LOGIN", "CRAM-MD5", "PLAIN"};

// Where the password part of a sender setting lies: after the first ":" that follows the
// first ","; up to a last "," that introduces a known method, else to the end.
bool FindMailPassword(const QString& setting, qsizetype& from, qsizetype& length) {
    const qsizetype comma = setting.indexOf(u',');
    if (comma < 0) return false;
    const qsizetype colon = setting.indexOf(u':', comma + 1);
    if (colon < 0) return false;
    from = colon + 1;
    qsizetype end = setting.size();
    const qsizetype lastComma = setting.lastIndexOf(u',');
    if (lastComma >= from) {
        const QString method = setting.mid(lastComma + 1);
        for (const char* m : kMailMethods) {
            if (method.compare(QLatin1String(m), Qt::CaseInsensitive) == 0) end = lastComma;
        }
    }
    length = end - from;
    return true;
}

} // namespace

QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

qint32 ReadInt(const QString& text, qint32 def, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 v = TrimSpacesOnly(text).toLongLong(&ok, 10);
    return ok && v >= min && v <= max ? qint32(v) : def;
}

bool ReadBool(const QString& text, bool def) {
    const QString t = TrimSpacesOnly(text);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v != 0 : def;
}

QString Settings::EffectiveProxy() const {
    const QString p = proxy.trimmed();
    return p.isEmpty() || p.startsWith(u'*') ? QString() : p;
}

ScramblerConfig MailScramblerConfig() {
    ScramblerConfig cfg = DefaultScramblerConfig();
    // Separators of the sender setting's parts.
    cfg.removedChars += QStringLiteral(",:");
    return cfg;
}

QString ProtectPassword(const QString& plain, SecretBox& box) {
    return plain.isEmpty() ? QString() : box.Seal(plain);
}

std::optional<QString> UnprotectPassword(const QString& stored, const QString& keyWord,
                                         SecretBox& box, const ScramblerConfig& config) {
    if (stored.isEmpty()) return QString();
    if (SecretBox::IsSealed(stored)) return box.Open(stored);
    return UnscrambleText(stored, keyWord, config); // written by an older version
}

QString ProtectMailSender(const QString& plainSetting, SecretBox& box, bool* failed) {
    if (failed) *failed = false;
    qsizetype from = 0, length = 0;
    if (!FindMailPassword(plainSetting, from, length) || length == 0) return plainSetting;
    const QString sealed = box.Seal(plainSetting.mid(from, length));
    if (sealed.isEmpty() && failed) *failed = true; // never in the clear
    QString out = plainSetting;
    out.replace(from, length, sealed);
    return out;
}

QString ProtectMailSender(const QString& plainSetting) {
    SecretBox box;
    return ProtectMailSender(plainSetting, box);
}

QString UnprotectMailSender(const QString& storedSetting, SecretBox& box, bool* unreadable) {
    if (unreadable) *unreadable = false;
    qsizetype from = 0, length = 0;
    if (!FindMailPassword(storedSetting, from, length) || length == 0) return storedSetting;
    const QString part = storedSetting.mid(from, length);
    QString password;
    if (SecretBox::IsSealed(part)) {
        const auto opened = box.Open(part);
        if (!opened && unreadable) *unreadable = true;
        password = opened.value_or(QString());
    } else if (part.startsWith(QStringView(kScrambledMailMark))) {
        const ScramblerConfig cfg = MailScramblerConfig();
        password = UnscrambleText(part.mid(QStringView(kScrambledMailMark).size()),
                                  cfg.mailPasswordKey, cfg);
    } else
        password = part; // written by an older version in the clear
    QString out = storedSetting;
    out.replace(from, length, password);
    return out;
}

QString UnprotectMailSender(const QString& storedSetting, bool* unreadable) {
    SecretBox box;
    return UnprotectMailSender(storedSetting, box, unreadable);
}

TaskDefaults ReadTaskDefaults(SettingsStore& store, const QString& siteId) {
    const QString section = QStringLiteral("TASK DEFAULT ") + siteId;
    const TaskDefaults def;
    TaskDefaults d;
    auto text = [&](const char* key, const QString& fallback) {
        return store.Read(section, QString::fromLatin1(key), fallback);
    };
    d.Quantity = ReadInt(text("BID QUANT", QString::number(def.Quantity)), def.Quantity, INT32_MIN,
                         INT32_MAX);
    d.AllQuantity = ReadBool(text("BID QUANT ALL", BoolText(def.AllQuantity)), def.AllQuantity);
    const auto price = CurrencyFromText(text("BID PRICE", CurrencyToText(def.BidPrice)));
    d.BidPrice = price ? YenToCurrency(CurrencyToYenRounded(*price)) : def.BidPrice;
    d.BidTime =
        ReadInt(text("BID TIME", QString::number(def.BidTime)), def.BidTime, INT32_MIN, INT32_MAX);
    d.Alarm = ReadBool(text("ALARM", BoolText(def.Alarm)), def.Alarm);
    d.Mail = ReadBool(text("MAIL", BoolText(def.Mail)), def.Mail);
    d.WatchOnly = ReadBool(text("WATCH", BoolText(def.WatchOnly)), def.WatchOnly);
    d.Account = TrimSpacesOnly(text("ACCOUNT ID", def.Account));
    return d;
}

void WriteTaskDefaults(SettingsStore& store, const QString& siteId, const TaskDefaults& d) {
    const QString section = QStringLiteral("TASK DEFAULT ") + siteId;
    store.Write(section, QStringLiteral("BID QUANT"), QString::number(d.Quantity));
    store.Write(section, QStringLiteral("BID QUANT ALL"), BoolText(d.AllQuantity));
    store.Write(section, QStringLiteral("BID PRICE"), CurrencyToText(d.BidPrice));
    store.Write(section, QStringLiteral("BID TIME"), QString::number(d.BidTime));
    store.Write(section, QStringLiteral("ALARM"), BoolText(d.Alarm));
    store.Write(section, QStringLiteral("MAIL"), BoolText(d.Mail));
    store.Write(section, QStringLiteral("WATCH"), BoolText(d.WatchOnly));
    store.Write(section, QStringLiteral("ACCOUNT ID"), d.Account);
}

ImportOptions ReadImportOptions(SettingsStore& store) {
    const ImportOptions def;
    ImportOptions o;
    auto read = [&](const char* key, int fallback) {
        return ReadInt(store.Read(kImport, QString::fromLatin1(key), QString::number(fallback)),
                       fallback, INT32_MIN, INT32_MAX);
    };
    o.useDefault = read("USE DEFAULT", def.useDefault);
    o.adjustBidPrice = read("ADJUST BID PRICE", def.adjustBidPrice);
    o.limit = read("LIMIT", def.limit);
    o.confirmByPage = read("CONFIRM BY PAGE", def.confirmByPage);
    return o;
}

void WriteImportOptions(SettingsStore& store, const ImportOptions& o) {
    store.Write(kImport, QStringLiteral("USE DEFAULT"), QString::number(o.useDefault));
    store.Write(kImport, QStringLiteral("ADJUST BID PRICE"), QString::number(o.adjustBidPrice));
    store.Write(kImport, QStringLiteral("LIMIT"), QString::number(o.limit));
    store.Write(kImport, QStringLiteral("CONFIRM BY PAGE"), QString::number(o.confirmByPage));
}

QStringList LoadSearchHistory(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    const QString text = FromShiftJis(f.readAll());
    for (const QString& line : text.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r')) l.chop(1);
        if (!l.isEmpty()) out << l;
    }
    return out;
}

bool SaveSearchHistory(const QString& path, const QStringList& history) {
    QString text;
    for (const QString& entry : history) {
        QString line = entry;
        line.replace(u'\r', u' ').replace(u'\n', u' '); // one entry must stay one line
        text += line + QStringLiteral("\r\n");
    }
    return WriteFileAtomically(path, ToShiftJis(text));
}

Settings DefaultSettings(const StartupState& startup) {
    Settings d;
    d.soundReminder = ResourceFolderOf(startup) + QStringLiteral("/Reminder.wav");
    return d;
}

UnopenedSettings ReadSettingKeys(SettingsStore& store, Settings& s, const Settings& defaults,
                                 SecretBox& box) {
    s.console = ReadInt(
        store.Read(QStringLiteral("MAIN TOOLBAR"), QStringLiteral("CONSOLE"), QStringLiteral("0")),
        0, INT32_MIN, INT32_MAX);
    s.defaultSite = store.Read(kFormMain, QStringLiteral("DEFAULT SITE"), defaults.defaultSite);

    const ScramblerConfig& cfg = DefaultScramblerConfig();
    s.unopened.clear();
    ProtectedReader secrets{s, box, {}, {}};
    s.smtpServer = TrimSpacesOnly(store.Read(kOption, QStringLiteral("SMTP SERVER")));
    s.mailAddressFrom = secrets.MailSender(TrimSpacesOnly(store.Read(kOption, kMailAddressFrom)));
    ReadKeys(store, s, defaults, kMailKeys);
    s.yahooEmail = TrimSpacesOnly(store.Read(kOption, QStringLiteral("YAHOO EMAIL")));
    s.yahooPassword = secrets.Password(kYahooPassword, store.Read(kOption, kYahooPassword),
                                       cfg.yahooPasswordKey);
    ReadKeys(store, s, defaults, kYahooLoginKeys);

    s.savedSearches.clear();
    const int count =
        ReadInt(store.Read(kOption, QStringLiteral("YAHOO MY SHORTCUT MAX"), QStringLiteral("0")),
                0, INT32_MIN, INT32_MAX);
    for (int n = 0; n < count; ++n) {
        SavedSearch entry{store.Read(kOption, QStringLiteral("YAHOO MY SHORTCUT NAME %1").arg(n)),
                          store.Read(kOption, QStringLiteral("YAHOO MY SHORTCUT LINK %1").arg(n))};
        if (entry.name.isEmpty() && entry.link.isEmpty()) break;
        s.savedSearches.push_back(entry);
    }

    s.rakutenEmail = TrimSpacesOnly(store.Read(kOption, QStringLiteral("RAKUTEN EMAIL")));
    s.rakutenPassword = secrets.Password(kRakutenPassword, store.Read(kOption, kRakutenPassword),
                                         cfg.rakutenPasswordKey);
    ReadKeys(store, s, defaults, kRakutenLoginKeys);

    ReadKeys(store, s, defaults, kOtherOptionKeys);
    for (const ColourKey& c : kColourKeys) {
        const qint32 def = defaults.gridColours.*c.member;
        s.gridColours.*c.member =
            ReadInt(store.Read(kGridColor, QString::fromLatin1(c.key), QString::number(def)), def,
                    INT32_MIN, INT32_MAX);
    }
    for (int row = 0; row < 2; ++row)
        s.taskDefaults[size_t(row)] = ReadTaskDefaults(store, TaskDefaultsSiteId(row));
    s.import = ReadImportOptions(store);
    return UnopenedSettings{secrets.unopened, secrets.why};
}

void WriteMainWindowSettingKeys(SettingsStore& store, const Settings& s) {
    store.Write(kFormMain, QStringLiteral("DEFAULT SITE"), s.defaultSite);
    store.Write(QStringLiteral("MAIN TOOLBAR"), QStringLiteral("CONSOLE"),
                QString::number(s.console != 0 ? 1 : 0));
}

void WriteOptionSettingKeys(SettingsStore& store, const Settings& s, SecretBox& box,
                            const SettingsDebugLog& debugLog) {
    // Every password sealed now (older forms are resealed); values that could not be opened
    // at the load are written back as they were.
    auto writeProtected = [&](const QString& key, const QString& plain) {
        if (const auto stored = ProtectedToFile(s, box, debugLog, key, plain))
            store.Write(kOption, key, *stored);
    };
    store.Write(kOption, QStringLiteral("SMTP SERVER"), TrimSpacesOnly(s.smtpServer));
    writeProtected(kMailAddressFrom, TrimSpacesOnly(s.mailAddressFrom));
    WriteKeys(store, s, kMailKeys);
    store.Write(kOption, QStringLiteral("YAHOO EMAIL"), TrimSpacesOnly(s.yahooEmail));
    writeProtected(kYahooPassword, s.yahooPassword);
    WriteKeys(store, s, kYahooLoginKeys);
    // Written even when zero, so that saved searches removed in this run stay removed.
    store.Write(kOption, QStringLiteral("YAHOO MY SHORTCUT MAX"),
                QString::number(s.savedSearches.size()));
    for (size_t n = 0; n < s.savedSearches.size(); ++n) {
        store.Write(kOption, QStringLiteral("YAHOO MY SHORTCUT NAME %1").arg(n),
                    s.savedSearches[n].name);
        store.Write(kOption, QStringLiteral("YAHOO MY SHORTCUT LINK %1").arg(n),
                    s.savedSearches[n].link);
    }
    store.Write(kOption, QStringLiteral("RAKUTEN EMAIL"), TrimSpacesOnly(s.rakutenEmail));
    writeProtected(kRakutenPassword, s.rakutenPassword);
    WriteKeys(store, s, kRakutenLoginKeys);
    Settings trimmedProxy = s;
    trimmedProxy.proxy = TrimSpacesOnly(s.proxy);
    WriteKeys(store, trimmedProxy, kOtherOptionKeys);

    for (const ColourKey& c : kColourKeys)
        store.Write(kGridColor, QString::fromLatin1(c.key),
                    QString::number(s.gridColours.*c.member));
    for (int row = 0; row < 2; ++row)
        WriteTaskDefaults(store, TaskDefaultsSiteId(row), s.taskDefaults[size_t(row)]);
}

} // namespace qv
