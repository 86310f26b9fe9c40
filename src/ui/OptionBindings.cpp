/*
 * Moves option values between Settings and the dialog's widgets, driven by the one table
 * kBindings. The constructor looks up each row's widgets by object name and keeps only rows whose
 * widgets exist and have the type their way of showing needs. That check is what permits the
 * unchecked static_cast calls in Load, AnyChanged and Apply. These three switch over the same
 * FieldShown values, so a new one needs a case in each of them and in HasType. The fields hold
 * plain widget pointers, so a binder is usable only while its dialog's widgets exist.
 */
#include "ui/OptionBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtDebug>
#include <algorithm>

namespace qv {

namespace {

using S = Settings;
using enum FieldShown;

// The member type must fit the way of showing: a Text row needs a QString setting, because Apply
// fetches it with std::get, which throws for another type. Rows that set sealed, low or high name
// their members, since restart stands before those and keeps its default.
const OptionBinding kBindings[] = {
    // "環境設定": mail (the sender, "MAIL ADDRESS FROM", is composed in FormOption).
    {u"TextMailSMTP", "SMTP SERVER", &S::smtpServer, Text},
    {u"TextMailToAddress", "MAIL ADDRESS TO", &S::mailAddressTo, Text},
    {u"TextMailFrName", "MAIL NAME FROM", &S::mailNameFrom, Text},
    {u"TextMailToName", "MAIL NAME TO", &S::mailNameTo, Text},
    {u"CheckToPhone", "TO PHONE", &S::toPhone, Check},
    {u"CheckPatchMisconversion", "PATCH GARBLED", &S::patchGarbled, Check},
    // "アカウント設定": the login of both sites.
    {u"TextYahooEMail", "YAHOO EMAIL", &S::yahooEmail, Text},
    {.widget = u"TextYahooPassword", .key = "YAHOO PASSWORD", .setting = &S::yahooPassword,
     .shown = Text, .sealed = true},
    {u"CheckYahooRestore", "YAHOO RESTORE", &S::yahooRestore, Check},
    {.widget = u"TextYahooTimeOut", .key = "YAHOO TIMEOUT", .setting = &S::yahooTimeout,
     .shown = Seconds, .low = 5, .high = 1000},
    {u"TextRakutenEMail", "RAKUTEN EMAIL", &S::rakutenEmail, Text},
    {.widget = u"TextRakutenPassword", .key = "RAKUTEN PASSWORD", .setting = &S::rakutenPassword,
     .shown = Text, .sealed = true},
    {u"CheckRakutenRestore", "RAKUTEN RESTORE", &S::rakutenRestore, Check},
    {.widget = u"TextRakutenTimeOut", .key = "RAKUTEN TIMEOUT", .setting = &S::rakutenTimeout,
     .shown = Seconds, .low = 5, .high = 1000},
    // "環境設定": the window while touring, sounds, the external browser, the budget.
    {u"OptionTourStyle", "TOUR STYLE", &S::tourStyle, Option},
    {u"TextSound0", "SOUND", &S::sound, Text},
    {u"TextSound1", "SOUND ERROR", &S::soundError, Text},
    {u"TextSound2", "SOUND REMINDER", &S::soundReminder, Text},
    {u"TextBrowser", "BROWSER", &S::browser, Text},
    // "アカウント設定": start-up and failure handling.
    {u"CheckLaunchRefresh", "LAUNCH REFRESH", &S::launchRefresh, Check},
    {u"CheckLaunchMyShortCut", "LAUNCH MY SHORTCUT", &S::launchMyShortcut, Check},
    {u"CheckFailureSound", "FAILURE SOUND", &S::failureSound, Check},
    {u"CheckRetry", "RETRY", &S::retry, Check},
    {u"TextRetryInterval", "RETRY INTERVAL", &S::retryInterval, Number},
    {u"TextRetryTimes", "RETRY TIMES", &S::retryTimes, Number},
    {u"TextBudget", "BUDGET", &S::budget, Amount},
    // "アカウント設定": the grid's columns.
    {u"CheckDispID", "DISP ID", &S::dispId, Check},
    {u"CheckDispSellerID", "DISP SELLER ID", &S::dispSellerId, Check},
    {u"CheckDispSellerLocation", "DISP SELLER LOCATION", &S::dispSellerLocation, Check},
    {u"CheckDispBids", "DISP BIDS", &S::dispBids, Check},
    {u"CheckDispBidOrBuy", "DISP BID OR BUY", &S::dispBidOrBuy, Check},
    {u"CheckDispGroup", "DISP GROUP", &S::dispGroup, Check},
    // "高度な設定": the reminder.
    {u"CheckReminder", "REMINDER ENABLED", &S::reminderEnabled, Check},
    {u"TextReminder", "REMINDER LIMIT", &S::reminderLimit, Number},
    {u"CheckReminderAlarm", "REMINDER ALARM", &S::reminderAlarm, Check},
    {u"CheckReminderTimer", "REMINDER TIMER", &S::reminderTimer, Check},
    // "アカウント設定": the interface.
    {u"CheckMultiplex", "MULTIPLEX", &S::multiplex, Check, FieldRestart::AskMultiplex},
    {u"CheckLargeIcon", "LARGE ICON", &S::largeIcon, Check, FieldRestart::NextStart},
    {u"CheckConfirmTimer", "CONFIRM TIMER", &S::confirmTimer, Check},
    // "高度な設定": the web API and the tuning.
    {u"ComboAPI", "YAHOO API", &S::yahooApi, Entry},
    {u"TextPlayTime", "TUNING PLAY TIME", &S::tuningPlayTime, Number},
    {u"TextMaxConnections", "MAX CONNECTIONS", &S::maxConnections, Number,
     FieldRestart::AskEngine},
};

// The setting as a number (a Boolean one as 1 / 0) and as a text.
int IntOf(const Settings& s, const OptionBinding& b) {
    // get_if yields a pointer to the stored member pointer, so one star reaches the member pointer
    // and ".*" applies it to s. A text setting falls through to 0.
    if (const auto* m = std::get_if<int Settings::*>(&b.setting)) return s.**m;
    if (const auto* m = std::get_if<bool Settings::*>(&b.setting)) return s.**m ? 1 : 0;
    return 0;
}

// A number or Boolean setting gives an empty string here, as a text one gives 0 in IntOf.
QString TextOf(const Settings& s, const OptionBinding& b) {
    const auto* m = std::get_if<QString Settings::*>(&b.setting);
    return m ? s.**m : QString();
}

// Does nothing for a text setting; a Boolean one takes any value but 0 as true.
void SetInt(Settings& s, const OptionBinding& b, int value) {
    if (const auto* m = std::get_if<int Settings::*>(&b.setting)) s.**m = value;
    if (const auto* m = std::get_if<bool Settings::*>(&b.setting)) s.**m = value != 0;
}

// Index of the first checked button, or -1 when none is checked, which Apply relies on to leave
// the setting alone.
int SelectedOption(const QList<QWidget*>& buttons) {
    for (int i = 0; i < int(buttons.size()); ++i)
        if (static_cast<QRadioButton*>(buttons[i])->isChecked()) return i;
    return -1;
}

// The widget type each way of showing needs.
bool HasType(const QWidget* w, FieldShown shown) {
    // qobject_cast gives null for a widget of another class, and the conversion to bool turns that
    // into false.
    switch (shown) {
    case Check: return qobject_cast<const QCheckBox*>(w);
    case Text:
    case Seconds: return qobject_cast<const QLineEdit*>(w);
    case Number:
    case Amount: return qobject_cast<const QSpinBox*>(w);
    case Entry: return qobject_cast<const QComboBox*>(w);
    case Option: return qobject_cast<const QRadioButton*>(w);
    }
    return false;
}

} // namespace

std::span<const OptionBinding> OptionBindings() {
    return kBindings;
}

SettingsBinder::SettingsBinder(const QWidget& form) {
    for (const OptionBinding& b : kBindings) {
        const QString name = QString::fromUtf16(b.widget);
        QList<QWidget*> widgets;
        if (b.shown == Option) {
            // The count found so far is the next suffix: OptionTourStyle0, then OptionTourStyle1,
            // and so on. The search ends at the first missing number, so buttons must be numbered
            // from 0 without gaps.
            while (auto* w = form.findChild<QWidget*>(name + QString::number(widgets.size())))
                widgets << w;
        } else if (auto* w = form.findChild<QWidget*>(name)) {
            widgets << w;
        }
        // all_of is true for an empty list, hence the separate isEmpty test below.
        const bool typed = std::all_of(widgets.begin(), widgets.end(),
                                       [&b](const QWidget* w) { return HasType(w, b.shown); });
        if (widgets.isEmpty() || !typed) {
            qWarning("options dialog: no fitting widget %s for %s", qPrintable(name), b.key);
            continue;
        }
        // The address stays valid because the loop variable refers to an element of the static
        // table, not a copy. The widget list is not empty here, so the loops may call constFirst.
        m_fields.push_back({&b, widgets});
    }
}

// The setters emit the widgets' change signals when a value differs, so slots connected to them
// run during this loop.
void SettingsBinder::Load(const Settings& s) const {
    for (const Field& f : m_fields) {
        const OptionBinding& b = *f.binding;
        QWidget* w = f.widgets.constFirst();
        switch (b.shown) {
        case Check: static_cast<QCheckBox*>(w)->setChecked(IntOf(s, b) != 0); break;
        case Text: static_cast<QLineEdit*>(w)->setText(TextOf(s, b)); break;
        case Number:
        case Amount: static_cast<QSpinBox*>(w)->setValue(IntOf(s, b)); break;
        // Whole seconds only: 7500 ms shows as 7, and Apply would then store 7000.
        case Seconds: static_cast<QLineEdit*>(w)->setText(QString::number(IntOf(s, b) / 1000)); break;
        case Entry: {
            auto* box = static_cast<QComboBox*>(w);
            // With four entries a stored 3 selects index 2, and a stored 9 is limited to index 3.
            // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs
            // bounds in order.
            box->setCurrentIndex(std::clamp(IntOf(s, b) - 1, 0, std::max(0, box->count() - 1)));
            break;
        }
        case Option:
            // Qt does not let the checked button of an exclusive group be unchecked directly; it
            // goes off when the matching button is checked.
            for (int i = 0; i < int(f.widgets.size()); ++i)
                static_cast<QRadioButton*>(f.widgets[i])->setChecked(i == IntOf(s, b));
            break;
        }
    }
}

// Compares without writing to either side and stops at the first difference.
bool SettingsBinder::AnyChanged(const Settings& s) const {
    for (const Field& f : m_fields) {
        const OptionBinding& b = *f.binding;
        QWidget* w = f.widgets.constFirst();
        bool changed = false;
        switch (b.shown) {
        case Check: changed = static_cast<QCheckBox*>(w)->isChecked() != (IntOf(s, b) != 0); break;
        case Text: changed = static_cast<QLineEdit*>(w)->text() != TextOf(s, b); break;
        case Number: changed = static_cast<QSpinBox*>(w)->value() != IntOf(s, b); break;
        // A stored -1 compares as 0, so a budget without limit does not count as edited merely
        // because the field shows 0.
        case Amount: changed = static_cast<QSpinBox*>(w)->value() != std::max(0, IntOf(s, b)); break;
        // A text such as "030" therefore counts as a change from "30", although Apply would store
        // the same number.
        case Seconds:
            // As text: the field against the stored milliseconds in whole seconds.
            changed = static_cast<QLineEdit*>(w)->text() != QString::number(IntOf(s, b) / 1000);
            break;
        case Entry: changed = static_cast<QComboBox*>(w)->currentIndex() + 1 != IntOf(s, b); break;
        case Option: changed = SelectedOption(f.widgets) != IntOf(s, b); break;
        }
        if (changed) return true;
    }
    return false;
}

// Writes every bound field into s and gathers the restart questions. Although const, it can alter
// the dialog, because the Seconds case corrects the field's text.
BoundRestarts SettingsBinder::Apply(Settings& s) const {
    BoundRestarts restarts;
    for (const Field& f : m_fields) {
        const OptionBinding& b = *f.binding;
        QWidget* w = f.widgets.constFirst();
        // Must be read before the switch overwrites the setting. For text rows it is 0 before and
        // after, so a restart kind on such a row would never be reported.
        const int before = IntOf(s, b);
        switch (b.shown) {
        case Check: SetInt(s, b, static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0); break;
        case Text: {
            const QString text = static_cast<QLineEdit*>(w)->text();
            // The comparison has to come before the assignment below, after which both texts would
            // be equal. An unedited password keeps its unopened entry.
            if (b.sealed && text != TextOf(s, b)) s.unopened.erase(QString::fromLatin1(b.key));
            s.*std::get<QString Settings::*>(b.setting) = text;
            break;
        }
        case Number:
        case Amount: SetInt(s, b, static_cast<QSpinBox*>(w)->value()); break;
        case Seconds: {
            auto* edit = static_cast<QLineEdit*>(w);
            bool ok = false;
            const int n = edit->text().trimmed().toInt(&ok);
            // With the range 5 to 1000, "abc", an empty text and "3" all give 5, "2000" gives 1000
            // and " 30 " gives 30, stored as 30000 ms. The largest result, 1000000, fits an int.
            const int seconds = std::clamp(ok ? n : b.low, b.low, b.high);
            edit->setText(QString::number(seconds));
            SetInt(s, b, seconds * 1000);
            break;
        }
        // The reverse of Load's offset: index 0 is stored as 1.
        case Entry: SetInt(s, b, static_cast<QComboBox*>(w)->currentIndex() + 1); break;
        case Option:
            if (const int i = SelectedOption(f.widgets); i >= 0) SetInt(s, b, i);
            break;
        }
        // Compares stored values, so only a setting that really got another number asks for a
        // restart. NextStart rows set no flag.
        const bool changed = IntOf(s, b) != before;
        if (changed && b.restart == FieldRestart::AskMultiplex) restarts.multiplex = true;
        if (changed && b.restart == FieldRestart::AskEngine) restarts.engine = true;
    }
    return restarts;
}

} // namespace qv
