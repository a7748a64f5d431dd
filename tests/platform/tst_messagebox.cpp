// A real box, shown and inspected while it runs: a dialog with its caption as
// title, above other windows, modal over its owner and not a sheet.

#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void shownBoxKeepsItsWindowKind_data();
    void shownBoxKeepsItsWindowKind();
};

void TestMessageBox::shownBoxKeepsItsWindowKind_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::newRow("owned, OK") << true << int(MessageBoxes::Ok) << MessageBoxes::Answer::Ok;
    QTest::newRow("owned, yes/no") << true << int(MessageBoxes::YesNo) << MessageBoxes::Answer::No;
    QTest::newRow("without owner") << false << int(MessageBoxes::Ok) << MessageBoxes::Answer::Ok;
}

void TestMessageBox::shownBoxKeepsItsWindowKind()
{
    QFETCH(bool, owned);
    QFETCH(int, buttons);
    QFETCH(MessageBoxes::Answer, answer);

    // The owner is itself frameless and always on top, so the checks show which flags the box has
    // of its own; waiting for exposure makes the owner a mapped window before the box is shown
    // over it.
    QDialog owner;
    owner.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    // Values are recorded here and checked only after Show returns, because a failing check inside
    // the lambda would return from the lambda alone, not from the test.
    struct Seen
    {
        bool found = false;
        Qt::WindowFlags flags;
        Qt::WindowModality modality = Qt::NonModal;
        QString title;
        QString text;
        QWindow* transientParent = nullptr;
        bool visible = false;
    } seen;
    // Looks at the box once its modal loop runs, then answers it.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible() && box->windowHandle());
        seen.found = true;
        seen.flags = box->windowFlags();
        seen.modality = box->windowModality();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.transientParent = box->windowHandle()->transientParent();
        seen.visible = box->isVisible();
        const QList<QAbstractButton*> all = box->buttons();
        // Clicking the last button ends the loop; the table expects that to give Ok for an OK box
        // and No for a yes/no box.
        QAbstractButton* last = all.isEmpty() ? nullptr : all.last();
        QVERIFY(last);
        last->click();
    });
    const MessageBoxes::Answer result =
        MessageBoxes::Show(owned ? &owner : nullptr, QStringLiteral("确定要粉碎吗?"), QStringLiteral("操作确认"),
                           MessageBoxes::Question, MessageBoxes::Buttons(buttons));
    QVERIFY(seen.found);
    QCOMPARE(result, answer);
    // Masking with WindowType_Mask drops the hint flags, so only the window type is compared.
    QCOMPARE(seen.flags & Qt::WindowType_Mask, Qt::Dialog); // not Qt::Sheet
    QVERIFY(seen.flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(seen.flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!seen.flags.testFlag(Qt::FramelessWindowHint));
    // With an owner the box blocks only that window; without one it blocks the whole application.
    QCOMPARE(seen.modality, owned ? Qt::WindowModal : Qt::ApplicationModal);
    QCOMPARE(seen.title, QStringLiteral("操作确认"));
    QCOMPARE(seen.text, QStringLiteral("确定要粉碎吗?"));
    if (owned)
        QCOMPARE(seen.transientParent, owner.windowHandle());
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
