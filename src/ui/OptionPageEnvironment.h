#pragma once
// The options dialog's tab "環境設定" (frame 3): mail with its test, the window style while
// touring, the grid colours with their sample grid, the notification sound, the external
// browser and the monthly budget.
#include "store/Settings.h"
#include "ui/OptionPage.h"

#include <optional>

class QComboBox;
class QTableWidget;

namespace qv {

class OptionPageEnvironment final : public OptionPage {
public:
    explicit OptionPageEnvironment(FormOption& form);

    void UpdateEnableRules() override;

    // "MAIL ADDRESS FROM", one setting of four fields: address, user, password and method.
    void LoadSender(const QString& stored);
    QString ComposedSender() const;
    // Server, recipient and sender all filled.
    bool MailFieldsComplete() const;
    void FocusSmtpField();
    void FocusSoundField();

    // The colours the sample grid holds; the grid is the only place the dialog keeps them.
    TaskGridColours GridColours() const;
    void SetGridColours(const TaskGridColours& colours);
    // Double-click of a sample cell (row 0/1, column 1 to 4).
    void EditGridColour(int row, int column);

private:
    void BuildMail();
    void BuildTourStyle();
    void BuildColours();
    void BuildOthers();
    void RunTestMail();
    void PickBrowser();
    void LaunchBrowserTest();

    // The fields the sender, the test mail and the task tab's mail check read.
    QLineEdit* m_smtp = nullptr;
    QLineEdit* m_mailTo = nullptr;
    QLineEdit* m_mailFrom = nullptr;
    QCheckBox* m_patchGarbled = nullptr;
    // The sender's authentication: method list, user and password with their labels.
    QComboBox* m_authMethod = nullptr;
    QLineEdit* m_authUser = nullptr;
    QLineEdit* m_authPassword = nullptr;
    QLabel* m_authLabels[2] = {};

    QTableWidget* m_gridColor = nullptr;
    SoundControls m_sound;
    QLineEdit* m_browser = nullptr;
    QString m_browserPrograms[4]; // found at loading; empty: the desktop's default browser
};

} // namespace qv
