#pragma once
// The options dialog's tab "アカウント設定" (frame 2): the login settings of both sites with
// their login tests and account tools, the interface, the start-up and failure handling, the
// browser's context-menu entry and the grid's columns.
#include "ui/OptionPage.h"

class QTabBar;

namespace qv {

class OptionPageAccount final : public OptionPage {
public:
    explicit OptionPageAccount(FormOption& form);

    void UpdateEnableRules() override;
    // The login tab of site row 0 (Yahoo!) or 1 (Rakuten).
    void SelectLoginSite(int siteRow);
    // Loading: the context-menu check shows whether the entry is installed; in portable mode
    // the multiplex check is cleared, disabled and says why.
    void LoadContextMenuCheck();
    void ApplyPortableMode();
    // Clearing "入札タスクを最新の状態に更新する" asks first; No ticks it again.
    void OnLaunchRefreshToggled(bool checked);

private:
    void BuildLogin();
    void RunLoginTest(int siteRow);
    void OpenAccountStatus();
    void ToggleContextMenu(bool on);
    QString ProgramFile() const;

    QTabBar* m_tabSite = nullptr;
    QWidget* m_siteFrames[2] = {};
    QLineEdit* m_loginId[2] = {};
    QLineEdit* m_loginPassword[2] = {};
    // The controls the rules and questions act on.
    QCheckBox* m_multiplex = nullptr;
    QCheckBox* m_launchRefresh = nullptr;
    QCheckBox* m_contextMenu = nullptr;
    QCheckBox* m_failureSound = nullptr;
    SoundControls m_failureSoundFile;
    QCheckBox* m_retry = nullptr;
    QSpinBox* m_retrySpins[2] = {}; // interval, count
};

} // namespace qv
