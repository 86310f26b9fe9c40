/*
 * Gives the settings tabs their common base: a vertical page, builders that make named controls,
 * and file choosers that check what was chosen. The object names are functional, since
 * SettingsBinder finds the widgets by them. A page keeps a reference to the dialog and reads its
 * context, hooks and loading state from there on each call, so it must not be used after the
 * dialog is gone. A file choice runs from a pick button through PickInto to PickExistingFile, and
 * the field changes only when an acceptable file comes back.
 */
#include "ui/OptionPage.h"

#include "app/AppContext.h"
#include "notify/desktop/SoundPlayer.h"
#include "ui/FormOption.h"
#include "ui/OptionPageAdvanced.h"
#include "ui/TaskPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

// Filters are written as description and patterns in turn, separated by "|", with ";" between
// patterns; QtFileFilter turns them into Qt's form.
const QString kSoundChooserFilter = u"サウンド (*.wav;*.mp3)|*.wav;*.mp3"_s;
const QString kBrowserChooserFilter = u"ブラウザのプログラム(*)|*"_s;

// Turns "サウンド (*.wav;*.mp3)|*.wav;*.mp3" into "サウンド (*.wav *.mp3)".
QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Takes the parts in pairs; a last description without patterns is dropped, and a filter
    // without any "|" gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
#ifndef Q_OS_WIN
            // Programs here have no extension: the chooser lists every file.
            if (pattern.compare(u"*.exe"_s, Qt::CaseInsensitive) == 0) {
                patterns << u"*"_s;
                continue;
            }
#endif
            patterns << pattern;
        }
        // Several "*.exe" patterns may each have become "*".
        patterns.removeDuplicates();
        // The description's own pattern list in brackets gives way to the real one.
        QString description = parts[i].trimmed();
        // The last bracket is taken, so an earlier one inside the description survives.
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0 && description.endsWith(u')')) description = description.left(open).trimmed();
        out << description + u" ("_s + patterns.join(u' ') + u')';
    }
    // Qt separates the entries of a filter list by ";;".
    return out.join(u";;"_s);
}

// The three pointers must be set, as SoundRow does, before this is called.
void SoundControls::SetEnabled(bool enabled) {
    field->setEnabled(enabled);
    play->setEnabled(enabled);
    pick->setEnabled(enabled);
}

// The page is created without a parent widget, so the dialog has to insert it somewhere to own it.
OptionPage::OptionPage(FormOption& form, int frame)
    : m_form(form), m_frame(frame), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 4, 0, 0);
    m_layout->setSpacing(3);
}

AppContext& OptionPage::Ctx() const {
    return m_form.m_ctx;
}

const FormOptionHooks& OptionPage::Hooks() const {
    return m_form.m_hooks;
}

bool OptionPage::Loading() const {
    return m_form.m_loading;
}

QLabel* OptionPage::Notice() const {
    return m_form.m_notice;
}

// Needs the advanced tab to exist already, so it must not be called while the dialog is still
// building its earlier parts.
QString OptionPage::TypedProxy() const {
    return m_form.m_advanced->ComposedProxy();
}

// Without a task tab there is no account list to rebuild.
void OptionPage::AccountsChanged() const {
    if (m_form.m_taskPage) m_form.m_taskPage->RebuildAccounts();
}

QGroupBox* OptionPage::AddGroup(const QString& title, const QString& help) {
    auto* g = new QGroupBox(title, this);
    m_layout->addWidget(g);
    if (!help.isEmpty()) m_form.m_spots.push_back({m_frame, g, help});
    return g;
}

// The number ends up in the object names, which must match the table in OptionBindings: field 1
// becomes TextSound1, bound to "SOUND ERROR". The returned row has no parent yet; the caller adds
// it to a layout.
QHBoxLayout* OptionPage::SoundRow(QWidget* parent, int i, SoundControls& out) {
    auto* h = new QHBoxLayout;
    out.field = MakeEdit(parent, u"TextSound%1"_s.arg(i));
    out.play = MakeButton(parent, u"CommandPlay%1"_s.arg(i), u"▶"_s, u"サウンドの試聴を行います。"_s);
    out.pick = MakeButton(parent, u"CommandPick%1"_s.arg(i), u"…"_s,
                          u"サウンドファイルを選択します。"_s);
    out.play->setFixedWidth(28);
    out.pick->setFixedWidth(28);
    // The click handlers copy this pointer instead of capturing `out`, a reference that need not
    // be valid once this method has returned.
    QLineEdit* field = out.field;
    connect(out.play, &QPushButton::clicked, this, [this, field] {
        // Plays the text as it stands in the field, applied or not.
        if (Hooks().playSound) Hooks().playSound(field->text());
    });
    connect(out.pick, &QPushButton::clicked, this, [this, field] {
        // The last folder is passed by reference, so PickInto updates the dialog's own record and
        // every sound row starts from it.
        PickInto(field, kSoundChooserFilter, FormOption::LastSoundFolder(),
                 Ctx().startup.systemMediaFolder, false);
    });
    h->addWidget(out.field, 1);
    h->addWidget(out.play);
    h->addWidget(out.pick);
    return h;
}

void OptionPage::PickInto(QLineEdit* field, const QString& filter, QString& lastFolder,
                          const QString& firstFolder, bool program) {
    // The first choice starts in firstFolder, later ones where the last file was chosen.
    const QString folder = SoundDialogFolder(lastFolder, firstFolder);
    const QString file = PickExistingFile(filter, folder, field->text(), program);
    // Empty stands for a cancel as well as a refused file; returning here keeps both the field and
    // the remembered folder.
    if (file.isEmpty()) return;
    lastFolder = QFileInfo(file).absolutePath();
    field->setText(file);
}

QString OptionPage::PickExistingFile(const QString& filter, const QString& folder,
                                     const QString& current, bool program) {
    // The field's file is preselected in the starting folder.
    QString start = folder;
    const QString name = QFileInfo(current).fileName();
    // Only the file name of the current text is used, not its folder: "/a/x.wav" with the starting
    // folder "/b" gives "/b/x.wav".
    if (!name.isEmpty()) start = QDir(folder).filePath(name);
    const QString qtFilter = QtFileFilter(filter);
    QString file;
    // A hook replaces the dialog but not the checks below, which its answer must pass too.
    if (Hooks().pickFile) {
        file = Hooks().pickFile(qtFilter, start);
    } else {
        QFileDialog dialog(&m_form, QString(), start, qtFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (program) {
            // Programs carry no extension here: the chooser lists the files one may run.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // Native choosers need not honour this filter, hence Qt's own dialog above. AllDirs
            // keeps the folders visible so that one can still move between them.
            dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        }
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    // File and folder must exist (a program must be one that may run); a cancel, or anything
    // else, changes nothing.
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) return {};
    if (program && !info.isExecutable()) return {};
    return file;
}

QGridLayout* OptionPage::GridOf(QGroupBox* group) {
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    return grid;
}

QLineEdit* OptionPage::MakeEdit(QWidget* parent, const QString& name, bool password) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Masks the display only; text() still returns what was typed.
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

// maxChars must have room for the longest value in the range, because a line edit's maximum length
// also cuts text set by the program: a maximum of 1000 needs at least 4.
QSpinBox* OptionPage::MakeSpin(QWidget* parent, const QString& name, int min, int max,
                               int maxChars) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setAccelerated(true);
    // At most maxChars characters typed.
    if (auto* edit = s->findChild<QLineEdit*>()) edit->setMaxLength(maxChars);
    s->setMinimumWidth(64);
    s->setMaximumWidth(80);
    return s;
}

QCheckBox* OptionPage::MakeCheck(QWidget* parent, const QString& name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QPushButton* OptionPage::MakeButton(QWidget* parent, const QString& name, const QString& caption,
                                    const QString& tip) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

// The width is computed once from the present caption and font, so a later change of either needs
// another call.
QPushButton* OptionPage::Compact(QPushButton* b) {
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
    return b;
}

// The text is escaped, so "<" or "&" in it shows literally. The target "#" leads nowhere; the
// caller connects linkActivated to give the link its effect.
QLabel* OptionPage::LinkLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(u"<a href=\"#\">"_s + text.toHtmlEscaped() + u"</a>"_s, parent);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

void OptionPage::AddChecks(QWidget* parent, QBoxLayout* layout,
                           std::initializer_list<CheckDef> defs) {
    for (const CheckDef& d : defs) {
        QCheckBox* box = MakeCheck(parent, d.name, d.caption);
        // A null pointer means that the tab needs no access to this box; it is still found by its
        // name.
        if (d.box) *d.box = box;
        layout->addWidget(box);
    }
}

// `row` is a copy that advances by one per field: three fields from row 2 fill rows 2 to 4, and
// the caller goes on at 5 by its own count.
void OptionPage::AddLabelledEdits(QWidget* parent, QGridLayout* grid, int row,
                                  std::initializer_list<EditDef> defs, int span) {
    for (const EditDef& d : defs) {
        QLineEdit* edit = MakeEdit(parent, d.name, d.password);
        if (d.edit) *d.edit = edit;
        grid->addWidget(new QLabel(d.label, parent), row, 0);
        grid->addWidget(edit, row, 1, 1, span);
        ++row;
    }
}

QHBoxLayout* OptionPage::Row(QWidget* parent,
                             std::initializer_list<std::variant<QWidget*, QString>> parts) {
    auto* h = new QHBoxLayout;
    for (const auto& part : parts) {
        if (const auto* w = std::get_if<QWidget*>(&part))
            h->addWidget(*w);
        else
            h->addWidget(new QLabel(std::get<QString>(part), parent));
    }
    // The stretch takes the spare width, so the parts stay together at the start of the row.
    h->addStretch(1);
    return h;
}

} // namespace qv
