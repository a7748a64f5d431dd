// The shred run: every checked row, top to bottom, through the engine.
#include "ui/CAshgrindDlg.h"

#include "platform/gui/MessageBox.h"
#include "shred/FolderFlushes.h"
#include "shred/OverwriteReach.h"
#include "shred/ShredEngine.h"
#include "ui/MainDialogTexts.h"

#include <QLabel>

using namespace MainDialogTexts;

int CAshgrindDlg::ClassifyPath(const QByteArray& path) const
{
    return ::ClassifyPath(path);
}

int CAshgrindDlg::ShredPath(const ListedPath& target)
{
    ShredHooks hooks;
    hooks.pump = [this] {
        m_pump();
        if (m_pumpHook)
            m_pumpHook();
    };
    hooks.stopRequested = [this] { return m_bStop != 0; };
    hooks.showStatus = [this](const QString& text) {
        m_statusText->show();
        m_statusText->setText(text);
    };
    hooks.hideStatus = [this] { m_statusText->hide(); };
    hooks.setProgress = [this](int position) { m_progress.SetPos(position); };
    hooks.folderFlushes = m_folderFlushes;
    return ::ShredPath(target, hooks);
}

void CAshgrindDlg::EnableShredControls(bool enable)
{
    for (CButtonST* button : {&m_btnSettings, &m_btnAddFiles, &m_btnAddFolder, &m_btnClear, &m_btnStart})
        button->setEnabled(enable);
}

void CAshgrindDlg::OnStartShred()
{
    const int count = m_shredList.Count();
    int shredded = 0;
    m_bStop = 0;

    bool anyPending = false;
    for (int row = 0; row < count && !anyPending; ++row)
        anyPending = m_shredList.IsChecked(row) && m_shredList.ImageOf(row) == ShredList::ImagePending;
    if (!anyPending)
        return;

    if (MessageBox::Show(this, kConfirmShred, kCaptionConfirm, MessageBox::Question, MessageBox::YesNo) ==
        MessageBox::IDNO)
        return;
    // Said before anything is touched: where an overwrite lands elsewhere, the
    // run can only remove the files. No leaves everything as it was.
    const UnreachableFiles unreachable = CountUnreachableFiles(m_shredList, count);
    if (unreachable.Total() > 0 &&
        MessageBox::Show(this, UnreachableFilesText(unreachable.copyOnWrite, unreachable.remote), kCaptionConfirm,
                         MessageBox::Question, MessageBox::YesNo) == MessageBox::IDNO)
        return;

    EnableShredControls(false);
    m_bShredding = 1;
    // The folders the rows are removed from reach the disk once each, the last
    // before the summary says what was shredded.
    FolderFlushes folderFlushes;
    m_folderFlushes = &folderFlushes;
    // Rows appended while the run goes on lie beyond count and are left alone;
    // rows are never removed during a run (clearing is disabled).
    for (int row = 0; row < count && !m_bStop; ++row) {
        if (!m_shredList.IsChecked(row))
            continue;
        // A copy: handlers run during the row may append rows and move the list's storage.
        if (ShredPath(m_shredList.Listed(row))) {
            ++shredded;
            m_shredList.SetImage(row, ShredList::ImageShredded);
        }
    }
    folderFlushes.Finish();
    m_folderFlushes = nullptr;
    m_bShredding = 0;
    EnableShredControls(true);

    MessageBox::Show(this, kSummary.arg(count).arg(shredded), kCaptionFinished, MessageBox::Information);
    emit shredRunFinished(count, shredded);

    if (m_pendingResult >= 0) {
        const int result = m_pendingResult;
        m_pendingResult = -1;
        done(result);
    }
}
