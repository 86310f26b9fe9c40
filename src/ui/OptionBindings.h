#pragma once
// The options dialog's settings fields, listed once: for each field the widget (by its object
// name), the setting it shows and writes, how it is shown, and whether a change asks for a
// restart. The dialog's loading, its change tracking and Apply are loops over this table.
// What is not a one-widget, one-setting field stays explicit in FormOption: the mail sender
// (four widgets, one setting), the proxy (three widgets, one setting, its own restart
// question), the colour sample grid (the eight keys of "GRID COLOR"), the engine-mode lists
// (not compared; Apply reconfigures the engine) and the context-menu check (no setting).
#include "store/Settings.h"

#include <QList>
#include <span>
#include <variant>
#include <vector>

class QWidget;

namespace qv {

// How a field shows its setting.
enum class FieldShown {
    Check,   // check box: 1 / 0 for a number setting, True / False for a Boolean one
    Text,    // line edit: the text as it stands
    Number,  // spin box: the number (loading leaves it to the spin to keep it in range)
    Amount,  // spin box of yen: a stored value below 0 (no limit) shows, and compares, as 0
    Seconds, // line edit of whole seconds for a setting in milliseconds; Apply takes a text
             // that is not a number as the lowest value, limits it to low ... high and writes
             // the number back into the field
    Entry,   // list: the stored value is entry + 1; outside the entries the nearest is shown
    Option,  // option buttons named widget + "0", "1", ...: the index of the selected one;
             // none selected leaves the setting as it is
};

// What a changed value needs before it takes effect.
enum class FieldRestart {
    None,
    NextStart,    // read at start-up only; nothing is asked
    AskMultiplex, // the multiplex restart question
    AskEngine,    // the embedded browser's restart question
};

struct OptionBinding {
    const char16_t* widget; // object name in the dialog
    const char* key;        // key in section "OPTION"
    std::variant<int Settings::*, bool Settings::*, QString Settings::*> setting;
    FieldShown shown;
    FieldRestart restart = FieldRestart::None;
    // A password: a change drops the stored text that could not be opened (Settings::unopened).
    bool sealed = false;
    int low = 0, high = 0; // Seconds: the range Apply keeps to
};

// Every bound field of the three settings tabs, in the order Apply writes them.
std::span<const OptionBinding> OptionBindings();

// Which restart questions the bound fields' changes ask, after Apply.
struct BoundRestarts {
    bool multiplex = false;
    bool engine = false;
};

// The table's widgets as found in one dialog, and the three loops over them.
class SettingsBinder {
public:
    // A row whose widget the dialog lacks is left out (and warned about).
    explicit SettingsBinder(const QWidget& form);

    void Load(const Settings& s) const;
    bool AnyChanged(const Settings& s) const;
    BoundRestarts Apply(Settings& s) const;

private:
    struct Field {
        const OptionBinding* binding;
        QList<QWidget*> widgets; // one, or the option buttons in order
    };
    std::vector<Field> m_fields;
};

} // namespace qv
