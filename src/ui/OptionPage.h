#pragma once
// The common ground of the options dialog's three settings tabs (frames 2 to 4): the page
// layout, its groups with their sidebar spots, the sound fields, the file choosers and the
// small control builders the tabs share. The settings a tab's fields show and write are
// listed in OptionBindings; a tab holds only the widgets its tools and rules need.
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <variant>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace qv {

struct AppContext;
struct FormOptionHooks;
class FormOption;

// Sound field i (0 notification, 1 failure, 2 reminder) with its play and pick buttons.
struct SoundControls {
    QLineEdit* field = nullptr;
    QPushButton* play = nullptr;
    QPushButton* pick = nullptr;
    void SetEnabled(bool enabled);
};

class OptionPage : public QWidget {
public:
    OptionPage(FormOption& form, int frame);

    // The rules that enable controls by the state of others.
    virtual void UpdateEnableRules() {}

protected:
    FormOption& Form() const { return m_form; }
    AppContext& Ctx() const;
    const FormOptionHooks& Hooks() const;
    // While the dialog fills its fields from the settings.
    bool Loading() const;
    // The notice box in the middle of the dialog.
    QLabel* Notice() const;
    // The proxy as the advanced tab's fields compose it now.
    QString TypedProxy() const;
    // The task tab offers the accounts as they are now.
    void AccountsChanged() const;

    // The page's vertical layout.
    QVBoxLayout* Page() const { return m_layout; }
    // A group of the page with its sidebar spot (none for an empty help page).
    QGroupBox* AddGroup(const QString& title, const QString& help);
    // Sound field i with its play and pick buttons, as one row.
    QHBoxLayout* SoundRow(QWidget* parent, int i, SoundControls& out);
    // The file chooser into a field: a chosen file replaces the field's text, a cancel changes
    // nothing; lastFolder remembers where it was chosen.
    void PickInto(QLineEdit* field, const QString& filter, QString& lastFolder,
                  const QString& firstFolder, bool program);
    // The file chooser: a file that exists (a program must be one that may run), or empty.
    QString PickExistingFile(const QString& filter, const QString& folder, const QString& current,
                             bool program);

public:
    // Builders of the controls (the dialog's frame builds its buttons with them too).
    static QLineEdit* MakeEdit(QWidget* parent, const QString& name, bool password = false);
    static QSpinBox* MakeSpin(QWidget* parent, const QString& name, int min, int max,
                              int maxChars);
    static QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption);
    static QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                                   const QString& tip = {});
    // A small button only as wide as its caption (the picture buttons of the design).
    static QPushButton* Compact(QPushButton* b);
    static QLabel* LinkLabel(QWidget* parent, const QString& text);
    // A group's grid of rows, two pixels apart.
    static QGridLayout* GridOf(QGroupBox* group);

    // One row of a table of controls: a check box (its pointer kept when `box` is given) or a
    // labelled field.
    struct CheckDef {
        QCheckBox** box;
        QString name, caption;
    };
    struct EditDef {
        QString label;
        QLineEdit** edit;
        QString name;
        bool password = false;
    };
    // The check boxes of a table, in order, into the layout.
    static void AddChecks(QWidget* parent, QBoxLayout* layout, std::initializer_list<CheckDef> defs);
    // Labels in column 0 and their fields in column 1 (spanning `span` columns), from `row` on.
    static void AddLabelledEdits(QWidget* parent, QGridLayout* grid, int row,
                                 std::initializer_list<EditDef> defs, int span = 1);
    // Widgets side by side (a text is a label), then a stretch.
    static QHBoxLayout* Row(QWidget* parent,
                            std::initializer_list<std::variant<QWidget*, QString>> parts);

protected:

private:
    FormOption& m_form;
    int m_frame;
    QVBoxLayout* m_layout;
};

} // namespace qv
