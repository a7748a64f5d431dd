// The shred run: every checked row, top to bottom, through the engine.
#include "ui/CAshgrindDlg.h"

#include "platform/MountTable.h"

#include "platform/gui/MessageBox.h"
#include "shred/FolderFlushes.h"
#include "shred/FreeSpaceStep.h"
#include "shred/ListedFolders.h"
#include "shred/OtherNames.h"
#include "shred/OverwriteReach.h"
#include "shred/ShredEngine.h"
#include "shred/TrashRun.h"
#include "ui/MainDialogTexts.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPair>

using namespace MainDialogTexts;

namespace {

// While a run goes on, keys never toggle a row's check: a second press meant
// for a box that has just closed (Space on 是 or 确定) must not change what
// the run shreds. Clicks and 全选/全不选 still do, as the user means them.
class CheckKeysOff : public QObject
{
public:
    explicit CheckKeysOff(QWidget* list) : m_list(list) { m_list->installEventFilter(this); }
    ~CheckKeysOff() override { m_list->removeEventFilter(this); }
    CheckKeysOff(const CheckKeysOff&) = delete;
    CheckKeysOff& operator=(const CheckKeysOff&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select)
                return true;
        }
        return false;
    }

private:
    QWidget* m_list;
};

// The summary: the sentence as it always reads, its second number counting
// the files shredded, then each other outcome (only deleted, not shredded and
// why) with its count, in the order first met.
QString SummaryText(int count, int shredded, const QList<QPair<QString, int>>& failures)
{
    QString text = kSummary.arg(count).arg(shredded);
    for (const auto& failure : failures)
        text += kSummaryLine.arg(failure.first).arg(failure.second);
    return text;
}

void CountFailure(const QString& reason, QList<QPair<QString, int>>* failures)
{
    for (auto& failure : *failures) {
        if (failure.first == reason) {
            ++failure.second;
            return;
        }
    }
    failures->append(qMakePair(reason, 1));
}

} // namespace

ShredHooks CAshgrindDlg::RunHooks()
{
    ShredHooks hooks;
    hooks.passCount = m_settings.PassCount;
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
    hooks.mounts = m_mounts;
    hooks.isListedFolder = m_isListedFolder;
    return hooks;
}

int CAshgrindDlg::ShredPath(const ListedPath& target, ShredOutcome* outcome)
{
    return ::ShredPath(target, RunHooks(), outcome);
}

void CAshgrindDlg::OfferFreeSpaceFill(const FreeSpaceStep& freeSpace)
{
    // Asked once, after the run's loop has ended and its summary was read:
    // nothing of it runs inside the engine's pump.
    const QList<FreeSpaceStep::Volume> volumes = freeSpace.Volumes();
    if (volumes.isEmpty() || m_pendingResult >= 0)
        return;
    if (MessageBoxes::Show(this, FreeSpaceOfferText(volumes, FreeSpaceStep::AsRoot()), kCaptionConfirm,
                           MessageBoxes::Question, MessageBoxes::YesNo, MessageBoxes::Chinese,
                           MessageBoxes::Answer::No) != MessageBoxes::Answer::Yes)
        return;
    m_bStop = 0;
    EnableShredControls(false);
    m_bShredding = 1;
    m_bFilling = true;
    const CheckKeysOff checkKeysOff(&m_listFiles);
    ShredHooks hooks = RunHooks();
    // Closing the window stops the fill too: it is not worth waiting for.
    hooks.stopRequested = [this] { return m_bStop != 0 || m_pendingResult >= 0; };
    const QList<FreeSpaceStep::Filled> results = freeSpace.Run(volumes, hooks);
    m_bFilling = false;
    m_bShredding = 0;
    EnableShredControls(true);
    if (m_pendingResult < 0)
        MessageBoxes::Show(this, FreeSpaceResultText(results), kCaptionNotice, MessageBoxes::Information);
}

void CAshgrindDlg::EnableShredControls(bool enable)
{
    // The focus goes to the list before 开始粉碎 loses it: left to itself it
    // would move on to 全选, where a second Enter meant for the confirmation
    // would check every row.
    if (!enable)
        m_listFiles.setFocus(Qt::OtherFocusReason);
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

    if (MessageBoxes::Show(this, kConfirmShred, kCaptionConfirm, MessageBoxes::Question, MessageBoxes::YesNo) ==
        MessageBoxes::Answer::No)
        return;
    // Said before anything is touched: where an overwrite lands elsewhere, the
    // run can only remove the files. Only a deliberate Yes goes on; No leaves
    // everything as it was.
    const QList<UnreachableGroup> unreachable = CountUnreachableFiles(m_shredList, count);
    if (!unreachable.isEmpty() && MessageBoxes::Show(this, UnreachableFilesText(unreachable), kCaptionConfirm,
                                                     MessageBoxes::Question, MessageBoxes::YesNo, MessageBoxes::Chinese,
                                                     MessageBoxes::Answer::No) != MessageBoxes::Answer::Yes)
        return;
    // Content reached through other names goes too; only a deliberate Yes goes on.
    const int otherNames = CountFilesWithOtherNames(m_shredList, count);
    if (otherNames > 0 && MessageBoxes::Show(this, kOtherNames.arg(otherNames), kCaptionConfirm, MessageBoxes::Question,
                                             MessageBoxes::YesNo, MessageBoxes::Chinese,
                                             MessageBoxes::Answer::No) != MessageBoxes::Answer::Yes)
        return;

    EnableShredControls(false);
    m_bShredding = 1;
    const CheckKeysOff checkKeysOff(&m_listFiles);
    // The folders the rows are removed from reach the disk once each, the last
    // before the summary says what was shredded.
    FolderFlushes folderFlushes;
    m_folderFlushes = &folderFlushes;
    MountTable::Cache mounts;
    m_mounts = &mounts;
    const ListedFolders listedFolders(m_shredList, count);
    int current = -1;
    m_isListedFolder = [&](const FileOps::FileIdentity& folder) { return listedFolders.Contains(folder, current); };
    QList<QPair<QString, int>> failures;
    FreeSpaceStep freeSpace;
    // Rows appended while the run goes on lie beyond count and are left alone;
    // rows are never removed during a run (clearing is disabled).
    for (int row = 0; row < count && !m_bStop; ++row) {
        if (!m_shredList.IsChecked(row))
            continue;
        current = row;
        ShredOutcome outcome;
        // A trash record goes only with its item: while the item stays, so
        // does the record that restores it.
        if (TrashRun::KeepsRecord(m_shredList, row)) {
            outcome = ShredOutcome::Of(ShredOutcome::Kind::KeptWithItem);
            m_shredList.SetOutcome(row, outcome);
            CountFailure(OutcomeText(outcome), &failures);
            continue;
        }
        // A copy: handlers run during the row may append rows and move the list's storage.
        // A row whose file went is done with, shredded or only deleted; only
        // a shredded one counts as such in the summary's sentence, the others
        // are counted below it.
        const ListedPath listed = m_shredList.Listed(row);
        const quint32 passes = m_settings.PassCount;
        QElapsedTimer took;
        took.start();
        if (ShredPath(listed, &outcome)) {
            m_shredList.MarkShredded(row);
            TrashRun::RecordGone(m_shredList, row);
        }
        const bool written = outcome.Removed() && listed.entry.kind == FileOps::EntryKind::RegularFile;
        freeSpace.Note(listed, outcome, written ? listed.size * passes : 0, took.elapsed());
        m_shredList.SetOutcome(row, outcome);
        if (outcome.kind == ShredOutcome::Kind::Shredded)
            ++shredded;
        else
            CountFailure(OutcomeText(outcome), &failures);
    }
    m_isListedFolder = {};
    folderFlushes.Finish();
    m_folderFlushes = nullptr;
    m_mounts = nullptr;
    m_bShredding = 0;
    EnableShredControls(true);

    MessageBoxes::Show(this, SummaryText(count, shredded, failures), kCaptionFinished, MessageBoxes::Information);
    OfferFreeSpaceFill(freeSpace);
    emit shredRunFinished(count, shredded);

    if (m_pendingResult >= 0) {
        const int result = m_pendingResult;
        m_pendingResult = -1;
        done(result);
    }
}
