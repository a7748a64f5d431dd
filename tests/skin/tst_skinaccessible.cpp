// What screen readers are told about the skin's painted controls: the list's
// painted bars are scroll bars valued by the list's position; the up-down is a
// spin box valued by the edit's number; the list's column headers are named by
// their captions without the blanks that place them on screen.
#include "settings/gui/COptionDlg.h"
#include "skin/CSkinListCtrl.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include "common/ThrowawayHome.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<QAccessibleInterface*> Descendants(QAccessibleInterface* root, QAccessible::Role role)
{
    QList<QAccessibleInterface*> found;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        if (child->role() == role)
            found << child;
        found << Descendants(child, role);
    }
    return found;
}

} // namespace

class TestSkinAccessible : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paintedBarsAreScrollBars_data();
    void paintedBarsAreScrollBars();
    void upDownTellsTheEditsNumber();
    void columnNamesWithoutPadding();

private:
    QTemporaryDir m_home;
};

void TestSkinAccessible::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QVERIFY(m_home.isValid());
    QVERIFY(UseThrowawayHome(m_home.path()));
    SkinFonts::InsertSubstitutions();
}

void TestSkinAccessible::paintedBarsAreScrollBars_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("vertical") << true;
    QTest::newRow("horizontal") << false;
}

// A scroll bar whose value is the list's position, from 0 to its limit;
// setting it scrolls the list.
void TestSkinAccessible::paintedBarsAreScrollBars()
{
    QFETCH(bool, vertical);
    QWidget parent;
    parent.resize(548, 371);
    auto* list = new CSkinListCtrl(&parent);
    list->setGeometry(20, 93, 408, 207);
    list->CreateSkinScrollbars();
    QStandardItemModel model(100, 3);
    list->setModel(&model);
    list->header()->resizeSection(2, 900);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const Qt::Orientation orientation = vertical ? Qt::Vertical : Qt::Horizontal;
    QWidget* bar = vertical ? static_cast<QWidget*>(list->VerticalBar()) : list->HorizontalBar();

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ScrollBar);
    QCOMPARE(accessible->text(QAccessible::Name),
             vertical ? QStringLiteral("垂直滚动条") : QStringLiteral("水平滚动条"));
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value);
    const int limit = list->GetScrollLimit(orientation);
    QVERIFY(limit > 10);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), limit);
    QCOMPARE(value->currentValue().toInt(), 0);

    list->Scroll(vertical ? 0 : 7, vertical ? 7 : 0);
    QCOMPARE(value->currentValue().toInt(), 7);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("7"));
    value->setCurrentValue(limit / 2);
    QCOMPARE(list->GetScrollPos(orientation), limit / 2);
}

// The up-down reads as a spin box holding the edit's number, in the range
// its arrows step through; set, it writes the edit.
void TestSkinAccessible::upDownTellsTheEditsNumber()
{
    AshgrindSettings settings;
    COptionDlg dlg{settings};
    dlg.SetPassCount(7);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* edit = qobject_cast<QLineEdit*>(dlg.Control(COptionDlg::IDC_PASS_COUNT));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dlg.Control(COptionDlg::IDC_PASS_SPIN));
    QVERIFY(edit && accessible);
    QCOMPARE(accessible->role(), QAccessible::SpinBox);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("擦写覆盖次数"));
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 7);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("7"));
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);

    edit->setText(QStringLiteral("12"));
    QCOMPARE(value->currentValue().toInt(), 12);
    value->setCurrentValue(5);
    QCOMPARE(edit->text(), QStringLiteral("5"));
    edit->setText(QStringLiteral("abc"));
    QVERIFY(!value->currentValue().isValid());
}

// The list's column headers are named by their captions alone; the painted
// caption keeps the blanks the design puts before 所在目录.
void TestSkinAccessible::columnNamesWithoutPadding()
{
    AshgrindSettings settings;
    CAshgrindDlg dlg{settings};
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<QTreeView*>(dlg.Control(IDC_FILE_LIST));
    QVERIFY(list);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    QStringList names;
    for (QAccessibleInterface* header : Descendants(accessible, QAccessible::ColumnHeader))
        names << header->text(QAccessible::Name);
    QCOMPARE(names, (QStringList{QStringLiteral("文件名"), QStringLiteral("大小(KB)"), QStringLiteral("所在目录")}));
    QCOMPARE(list->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("     所在目录"));
}

QTEST_MAIN(TestSkinAccessible)
#include "tst_skinaccessible.moc"
