// The main dialog's answers to the user and to later launches.
#include "ui/CAshgrindDlg.h"

#include "platform/InstanceServer.h"
#include "platform/NativePath.h"
#include "platform/gui/Choosers.h"
#include "platform/gui/MessageBox.h"
#include "settings/gui/COptionDlg.h"
#include "shred/TrashUri.h"
#include "ui/MainDialogTexts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

using namespace MainDialogTexts;

namespace {

// The local path a dropped URL names, as the file system's bytes, or empty. A
// file URL with a host other than this one is remote; toLocalFile would turn
// it into "//host/x", which reads as the local "/host/x", so the host is
// checked first. The path is taken from its percent-encoded form, so a name
// that is not valid UTF-8 arrives byte for byte.
QByteArray LocalPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return QByteArray();
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return QByteArray();
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

void CAshgrindDlg::OnAddFiles()
{
    const QString path = Choosers::ChooseFile(this, kFileFilter);
    if (path.isEmpty())
        return;
    // A path too long to name a file is left out rather than cut, since a cut
    // path names another file.
    const QByteArray native = QFile::encodeName(path);
    if (NativePath::Fits(native))
        AddPathToList(native);
    SetStatusText(kFileCount.arg(m_shredList.Count()));
}

void CAshgrindDlg::OnAddFolder()
{
    const QByteArray path = QFile::encodeName(Choosers::ChooseFolder(this, kFolderPrompt));
    if (!NativePath::Fits(path))
        return;
    const ListedPath folder = ResolveListedPath(path);
    if (!m_listFiller.Admits(folder) || IsPathInList(folder.Path()))
        return;
    if (m_listFiller.AddFolderContents(folder) == ShredListFiller::kWalkStopped) {
        MessageBoxes::Show(this, kTooManyFiles, kCaptionNotice, MessageBoxes::Warning);
        SetStatusText(kFileCount.arg(m_shredList.Count()));
        return;
    }
    m_shredList.AppendFolderRow(folder);
    SetStatusText(kFileCount.arg(m_shredList.Count()));
}

void CAshgrindDlg::OnDropFiles(const QList<QUrl>& urls)
{
    QStringList boxes;
    for (const QUrl& url : urls) {
        // Only local items: a remote location or a web link is never listed.
        const QByteArray path = LocalPath(url);
        if (NativePath::Fits(path)) {
            AddPathToList(path);
            continue;
        }
        // What a Trash window drops is named by trash:/// URIs; anything
        // else that is no local file is refused with its reason.
        if (url.scheme() != QLatin1String("file")) {
            const QString box = ListUri(url.toEncoded());
            if (!box.isEmpty() && !boxes.contains(box))
                boxes.append(box);
        }
    }
    SetStatusText(kRecordCount.arg(m_shredList.Count()));
    for (const QString& box : std::as_const(boxes))
        MessageBoxes::Show(this, box, kCaptionNotice, MessageBoxes::Warning);
}

int CAshgrindDlg::OnAddShredPath(const QByteArray& path)
{
    AddHandedPath(path);
    return 0;
}

int CAshgrindDlg::OnAddShredUri(const QByteArray& uri)
{
    const QString box = ListUri(uri);
    SetStatusText(kFileCount.arg(m_shredList.Count()));
    // Shown once the hand-off is answered: the later launch waits for the
    // answer, not for the user.
    if (!box.isEmpty())
        QTimer::singleShot(0, this,
                           [this, box] { MessageBoxes::Show(this, box, kCaptionNotice, MessageBoxes::Warning); });
    return 0;
}

QString CAshgrindDlg::ListUri(const QByteArray& uri)
{
    const QString shown = QString::fromLatin1(uri);
    const QUrl url = QUrl::fromEncoded(uri);
    if (url.isLocalFile()) {
        const QByteArray path = LocalPath(url);
        if (NativePath::Fits(path))
            AddPathToList(path);
        return QString();
    }
    if (!TrashUri::IsTrashUri(uri))
        return kRefusedUri.arg(shown);
    switch (TrashUri::Add(m_shredList, m_listFiller, uri)) {
    case TrashUri::Result::Listed:
        return QString();
    case TrashUri::Result::WalkStopped:
        return kTooManyFiles;
    case TrashUri::Result::Empty:
        return kTrashEmpty;
    case TrashUri::Result::NotFound:
        break;
    }
    return kNotInTrash.arg(QUrl::fromPercentEncoding(uri));
}

void CAshgrindDlg::AddHandedPath(const QByteArray& path)
{
    AddPathToList(path);
    if (!m_listFiller.LastWalkStopped() || m_tooManyFilesPending)
        return;
    // Shown once the hand-off is answered (the later launch waits for the
    // answer, not for the user); the paths of one burst share the box.
    m_tooManyFilesPending = true;
    QTimer::singleShot(0, this, [this] {
        m_tooManyFilesPending = false;
        MessageBoxes::Show(this, kTooManyFiles, kCaptionNotice, MessageBoxes::Warning);
    });
}

void CAshgrindDlg::WarnGuardedPlace(const QByteArray& path)
{
    MessageBoxes::Show(this, kGuardedPlace.arg(NativePath::ToDisplay(path)), kCaptionNotice, MessageBoxes::Warning);
}

void CAshgrindDlg::OnSelectAll()
{
    const int count = m_shredList.Count();
    for (int row = 0; row < count; ++row)
        m_shredList.SetChecked(row, true);
}

void CAshgrindDlg::OnSelectNone()
{
    const int count = m_shredList.Count();
    for (int row = 0; row < count; ++row)
        m_shredList.SetChecked(row, false);
}

void CAshgrindDlg::OnClearList()
{
    m_shredList.Clear();
}

void CAshgrindDlg::OnWipeSettings()
{
    RunOptionsDialog(this, m_settings);
}

void CAshgrindDlg::OnExit()
{
    if (!m_bShredding) {
        done(QDialog::Accepted);
        return;
    }
    if (MessageBoxes::Show(this, m_bFilling ? kConfirmStopFill : kConfirmStop, kCaptionConfirm, MessageBoxes::Question,
                           MessageBoxes::YesNo) == MessageBoxes::Answer::Yes)
        m_bStop = 1;
}

void CAshgrindDlg::OnTitleClose()
{
    done(QDialog::Rejected);
}

void CAshgrindDlg::OnTitleMinimize()
{
    showMinimized();
}

void CAshgrindDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the dialog like the title-bar close; Enter does nothing here
    // (no default button takes it): the dialog has no OK command.
    if (event->key() == Qt::Key_Escape) {
        OnTitleClose();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CBitmapDialog::keyPressEvent(event);
}

void CAshgrindDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CAshgrindDlg::dropEvent(QDropEvent* event)
{
    OnDropFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void CAshgrindDlg::done(int result)
{
    // Ending the dialog during a run takes effect once the run has shown its
    // summary: the run goes on to its end and nothing it reports is lost.
    if (m_bShredding) {
        m_pendingResult = result;
        return;
    }
    if (m_instanceServer)
        m_instanceServer->Close();
    CBitmapDialog::done(result);
}
