#pragma once
// The account manager: edits the further member accounts of one site (beside its default
// account) on a working copy, and replaces the site's list and saves its multi-account file
// only when closed with OK (an empty list deletes the file). Opened modally beside the options
// dialog; `Edit` is the entry point, `AccountsChanged` tells the task tab to refill its list.
//
// Passwords show only in the password field, and only while the hide button is up; the grid
// shows one "*" per character while it is down. Line breaks and tabs typed or pasted into the
// fields are removed at once, so that a value can never split or shift a record of the file.
#include "tasks/Accounts.h"

#include <QDialog>
#include <QString>

class QAbstractTableModel;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QToolBar;

namespace qv {

struct AppContext;
class AccountGridModel;

class FormAccount final : public QDialog {
    Q_OBJECT
public:
    // site: "YAHOO" or "RAKUTEN". beside: the window to open next to (the options dialog);
    // null centres it on the screen.
    FormAccount(AppContext& ctx, const QString& site, QWidget* beside = nullptr);
    ~FormAccount() override;

    // Opens the account manager for the site modally beside `beside`; true when it was closed
    // with OK (the site's list replaced; the file saved, or the failure reported).
    static bool Edit(AppContext& ctx, const QString& site, QWidget* beside);

    const AccountList& WorkingList() const { return m_list; }
    QString StatusText() const;
    bool PasswordsHidden() const;
    int SelectedRow() const;

    // The toolbar's operations (also reached through the buttons and Enter).
    void Clear();       // "初期化", asks first
    void AddFromFields(); // "追加"
    void RemoveSelected(); // "削除"
    void MoveSelected(int step); // "下へ" (+1) / "上へ" (-1)
    void SetPasswordsHidden(bool hidden);
    void SelectRow(int row); // as a click on the row

    // Where the window goes beside `beside`, kept wholly inside `screen`.
    static QRect PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen);

    // The value as it may reach the file: line breaks and tabs removed.
    static QString CleanFieldText(const QString& text);

    // OK: the site's list replaced by the working list and its file saved (a failure is
    // reported), then closed.
    void accept() override;

Q_SIGNALS:
    // The site's list was replaced (closed with OK).
    void AccountsChanged(const QString& site);
    // The help bar asks for a page of the online manual in the external browser.
    void ExternalPageRequested(const QString& address);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void Rebuild(int selectRow);
    void UpdateStatus();
    void LayOutColumns();
    bool AddEntry(const AccountEntry& entry, int* changedRow); // the add rule
    void ClearFields();

    AppContext& m_ctx;
    QString m_site;
    int m_row = 0; // the site's row of the account lists
    AccountList m_list;
    QString m_statusOverride; // "0 個" after clearing, until the next change

    QToolBar* m_toolbar = nullptr;
    QAction* m_hide = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_memo = nullptr;
    QTableView* m_grid = nullptr;
    AccountGridModel* m_model = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace qv
