#pragma once

#include "settings/AshgrindSettings.h"
#include "skin/CBitmapDialog.h"
#include "skin/CButtonST.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractSpinBox;
class QCheckBox;
class QLabel;
class QLineEdit;

// The overwrite settings: the pass count for this run of the program and the
// file managers' context-menu entries.
class COptionDlg : public CBitmapDialog
{
    Q_OBJECT
public:
    // Control ids of the options dialog.
    enum ControlId : int
    {
        IDCANCEL = 2,
        IDC_PASS_COUNT = 1010,
        IDC_PASS_SPIN = 1011,
        IDC_SAVE = 1012,
        IDC_OPT_CLOSE = 1017,
        IDC_SHELL_MENU = 1019,
    };

    // A save changes settings: the pass count, and the entries through their switch.
    explicit COptionDlg(AshgrindSettings& settings, QWidget* owner = nullptr);
    ~COptionDlg() override;

    // Preloads the count shown in the edit; above 16 it changes nothing and returns false.
    bool SetPassCount(unsigned count);

    // Controls and members, both directions: save = true reads the controls
    // (showing the validation message and failing on bad input).
    bool DoDataExchange(bool save);

    void OnSave();
    void OnShellMenuClick();

    unsigned PassCountShown() const { return m_nPassCount; }

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    bool ReadPassCount();
    void FailInEdit(const QString& message);

    AshgrindSettings& m_settings;
    // Controls and state of the dialog.
    unsigned m_nPassCount = 7;
    CButtonST m_btnClose;
    CButtonST m_btnSave;
    CButtonST m_btnCancel;
    int m_bShellMenuClicked = 0;
    QList<CButtonST*> m_commandButtons;
    int m_bShellMenu = 1;

    QLabel* m_labelPassCount = nullptr;
    QLineEdit* m_editPassCount = nullptr;
    QAbstractSpinBox* m_spinPassCount = nullptr;
    QCheckBox* m_checkShellMenu = nullptr;
};

// The main dialog's "擦写设置": the options dialog, owned by and modal over
// owner, preloaded with the pass count of settings. Its result is not needed.
void RunOptionsDialog(QWidget* owner, AshgrindSettings& settings);
