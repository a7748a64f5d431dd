// The skin keeps its own colours whatever the desktop's palette: under a dark
// or high-contrast desktop every text the two dialogs draw stands out from
// the same skin as under a light one, and the dialogs look exactly the same.
#include "settings/gui/COptionDlg.h"
#include "skin/CSkinListCtrl.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include "common/Contrast.h"
#include "common/TestFiles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A palette from its main colours, the rest derived the way Qt's own dark
// palette is.
QPalette Desktop(QColor window, QColor text, QColor base, QColor highlight, QColor highlightedText, QColor disabledText)
{
    QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(130), text, QColor(Qt::white), base,
               window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, highlightedText);
        p.setColor(group, QPalette::AlternateBase, base.lighter(110));
        p.setColor(group, QPalette::Link, highlight.lighter(150));
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, disabledText);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

// Qt's own palette for a dark desktop (what Fusion takes when the desktop
// says it is dark).
QPalette FusionDark()
{
    return Desktop(QColor(50, 50, 50), QColor(240, 240, 240), QColor(36, 36, 36), QColor(48, 140, 198),
                   QColor(240, 240, 240), QColor(130, 130, 130));
}

// What a GTK desktop with the Adwaita dark theme hands Qt.
QPalette AdwaitaDark()
{
    return Desktop(QColor(53, 53, 53), QColor(238, 238, 236), QColor(45, 45, 45), QColor(21, 83, 158),
                   QColor(255, 255, 255), QColor(145, 145, 144));
}

// White on black with a bright highlight, as high-contrast themes have.
QPalette HighContrast()
{
    return Desktop(QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0), QColor(255, 255, 0), QColor(0, 0, 0),
                   QColor(0, 255, 0));
}

// The colour most pixels of rect have (the background the text sits on) and
// the strongest contrast against it that any pixel of rect has (the text).
struct TextOnBackground
{
    QRgb background = 0;
    double contrast = 1.0;
};

TextOnBackground Measure(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    TextOnBackground seen;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            seen.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        seen.contrast = std::max(seen.contrast, Contrast(it.key(), seen.background));
    return seen;
}

QString Rgb(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Where one text of a dialog lies, in the dialog's coordinates.
struct Element
{
    QString name;
    QRect rect;
};

// The main dialog with two rows (the first selected), the status line, the
// bar at 30 % (its text over the unfilled part), focus in the list.
struct MainScene
{
    static inline QString s_files; // the same folder for every scene, so rows read the same
    AshgrindSettings settings;
    CAshgrindDlg dlg{settings};
    QList<Element> elements;
    bool active = false;

    MainScene()
    {
        const QString file = WriteFile(s_files + QStringLiteral("/文件夹/报告.txt"), "x");
        dlg.SetStartPath(QFile::encodeName(s_files + QStringLiteral("/文件夹")));
        dlg.show();
        dlg.activateWindow();
        active = QTest::qWaitForWindowActive(&dlg);
        dlg.OnDropFiles({QUrl::fromLocalFile(file)});

        auto* list = static_cast<CSkinListCtrl*>(dlg.Control(IDC_FILE_LIST));
        list->setFocus(Qt::OtherFocusReason);
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        static_cast<CCylinderProgressCtrlST*>(dlg.Control(IDC_PROGRESS))->SetPos(30);

        for (const auto& [id, name] : std::initializer_list<std::pair<int, const char*>>{
                 {IDC_WIPE_SETTINGS, "擦写设置"},
                 {IDC_ADD_FILES, "添加文件"},
                 {IDC_ADD_FOLDER, "添加文件夹"},
                 {IDC_CLEAR_LIST, "清空列表"},
                 {IDC_START_SHRED, "开始粉碎"},
                 {IDC_EXIT, "退出系统"},
                 {IDC_SELECT_ALL, "全选"},
                 {IDC_SELECT_NONE, "全不选"},
                 {IDC_FEEDBACK_LINK, "link"},
                 {IDC_STATUS_TEXT, "status line"},
             })
            elements.append({QString::fromUtf8(name), dlg.Control(id)->geometry()});
        for (QLabel* label : dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (!label->property("controlId").isValid())
                elements.append({label->text().left(7), label->geometry()});

        const QPoint viewport = list->viewport()->mapTo(&dlg, QPoint(0, 0));
        // The folder column holds text only (no check box, no picture).
        elements.append({QStringLiteral("selected row"),
                         list->visualRect(list->model()->index(0, ShredList::DirColumn)).translated(viewport)});
        elements.append({QStringLiteral("row"),
                         list->visualRect(list->model()->index(1, ShredList::DirColumn)).translated(viewport)});
        QHeaderView* header = list->header();
        elements.append(
            {QStringLiteral("header caption"), QRect(header->mapTo(&dlg, QPoint(header->sectionViewportPosition(0), 0)),
                                                     QSize(header->sectionSize(0), header->height()))});
        const QRect bar = dlg.Control(IDC_PROGRESS)->geometry();
        elements.append({QStringLiteral("percentage"), QRect(bar.center().x() - 14, bar.top() + 2, 28, 14)});
    }
};

// The options dialog with the count selected in the focused edit and the
// check box ticked.
struct OptionsScene
{
    AshgrindSettings settings;
    COptionDlg dlg{settings};
    QList<Element> elements;
    bool active = false;

    OptionsScene()
    {
        dlg.SetPassCount(16);
        dlg.show();
        dlg.activateWindow();
        active = QTest::qWaitForWindowActive(&dlg);
        auto* edit = static_cast<QLineEdit*>(dlg.Control(COptionDlg::IDC_PASS_COUNT));
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        auto* check = static_cast<QCheckBox*>(dlg.Control(COptionDlg::IDC_SHELL_MENU));
        check->setChecked(true);

        for (const auto& [id, name] : std::initializer_list<std::pair<int, const char*>>{
                 {COptionDlg::IDC_SAVE, "保存"},
                 {COptionDlg::IDCANCEL, "取消"},
                 {COptionDlg::IDC_SHELL_MENU, "check box"},
                 {COptionDlg::IDC_PASS_SPIN, "up-down"},
             })
            elements.append({QString::fromUtf8(name), dlg.Control(id)->geometry()});
        elements.append({QStringLiteral("label"), dlg.findChild<QLabel*>()->geometry()});

        QStyleOptionButton option;
        option.initFrom(check);
        const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        elements.append({QStringLiteral("check mark"), indicator.translated(check->pos())});

        // The selected count: the edit's text area less its frame.
        elements.append({QStringLiteral("selected count"), edit->geometry().adjusted(3, 3, -3, -3)});
    }
};

QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// WCAG's minimum for large text and controls; the skin's selected rows
// (RGB(229,229,229) on RGB(115,123,165)) are at 3.3:1.
constexpr double kMinimumContrast = 3.0;

// Desktop themes hand some control classes palettes of their own.
const char* const kControlClasses[] = {"QLabel",    "QAbstractButton",  "QCheckBox",
                                       "QLineEdit", "QAbstractSpinBox", "QAbstractItemView",
                                       "QTreeView", "QHeaderView",      "QProgressBar"};

} // namespace

class TestSkinPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sameSkinUnderAnyDesktop_data();
    void sameSkinUnderAnyDesktop();

private:
    template <class Scene>
    void Check(const char* dialog, const QImage& reference, const QList<Element>& referenceElements,
               const QPalette& desktop, bool changeWhileShown, QStringList& failures);

    QTemporaryDir m_home;
    QPalette m_light;
    QImage m_mainReference;
    QImage m_optionsReference;
    QList<Element> m_mainElements;
    QList<Element> m_optionsElements;
};

void TestSkinPalette::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    Q_INIT_RESOURCE(resources);
    SkinFonts::InsertSubstitutions();
    m_light = QApplication::palette();
    MainScene::s_files = m_home.filePath(QStringLiteral("files"));

    // Under the light desktop palette every text stands out from the skin.
    MainScene main;
    QVERIFY(main.active);
    m_mainReference = Grab(main.dlg);
    m_mainElements = main.elements;
    OptionsScene options;
    QVERIFY(options.active);
    m_optionsReference = Grab(options.dlg);
    m_optionsElements = options.elements;

    QStringList weak;
    for (const Element& e : std::as_const(m_mainElements)) {
        const TextOnBackground seen = Measure(m_mainReference, e.rect);
        if (seen.contrast < kMinimumContrast)
            weak << QStringLiteral("%1 %2:1").arg(e.name).arg(seen.contrast, 0, 'f', 2);
    }
    for (const Element& e : std::as_const(m_optionsElements)) {
        const TextOnBackground seen = Measure(m_optionsReference, e.rect);
        if (seen.contrast < kMinimumContrast)
            weak << QStringLiteral("%1 %2:1").arg(e.name).arg(seen.contrast, 0, 'f', 2);
    }
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral("; "))));
}

void TestSkinPalette::cleanup()
{
    QApplication::setPalette(m_light);
    for (const char* cls : kControlClasses)
        QApplication::setPalette(m_light, cls);
}

void TestSkinPalette::sameSkinUnderAnyDesktop_data()
{
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("perClass"); // the palette also set for each control class, as desktop themes do
    QTest::addColumn<bool>("changeWhileShown");

    const std::pair<const char*, QPalette> palettes[] = {
        {"Qt dark", FusionDark()}, {"Adwaita dark", AdwaitaDark()}, {"high contrast", HighContrast()}};
    for (const auto& [name, palette] : palettes) {
        QTest::addRow("%s at start", name) << palette << false << false;
        QTest::addRow("%s per class", name) << palette << true << false;
        QTest::addRow("%s while shown", name) << palette << false << true;
    }
}

template <class Scene>
void TestSkinPalette::Check(const char* dialog, const QImage& reference, const QList<Element>& referenceElements,
                            const QPalette& desktop, bool changeWhileShown, QStringList& failures)
{
    if (!changeWhileShown)
        QApplication::setPalette(desktop);
    Scene scene;
    if (changeWhileShown) {
        QApplication::setPalette(desktop);
        QCoreApplication::processEvents();
    }
    if (!scene.active)
        failures << QStringLiteral("%1: the dialog never became active").arg(QString::fromLatin1(dialog));
    const QImage seen = Grab(scene.dlg);

    for (const Element& e : std::as_const(referenceElements)) {
        const TextOnBackground expected = Measure(reference, e.rect);
        const TextOnBackground now = Measure(seen, e.rect);
        if (now.background != expected.background || now.contrast < kMinimumContrast)
            failures << QStringLiteral("%1 %2: %3:1 on %4 (light desktop: %5:1 on %6)")
                            .arg(QString::fromLatin1(dialog), e.name)
                            .arg(now.contrast, 0, 'f', 2)
                            .arg(Rgb(now.background))
                            .arg(expected.contrast, 0, 'f', 2)
                            .arg(Rgb(expected.background));
    }
    const int differing = DifferingPixels(seen, reference);
    if (differing != 0)
        failures << QStringLiteral("%1: %2 pixels differ from the light desktop's")
                        .arg(QString::fromLatin1(dialog))
                        .arg(differing);
}

void TestSkinPalette::sameSkinUnderAnyDesktop()
{
    QFETCH(QPalette, desktop);
    QFETCH(bool, perClass);
    QFETCH(bool, changeWhileShown);

    if (perClass) {
        for (const char* cls : kControlClasses)
            QApplication::setPalette(desktop, cls);
    }
    QStringList failures;
    Check<MainScene>("main", m_mainReference, m_mainElements, desktop, changeWhileShown, failures);
    Check<OptionsScene>("options", m_optionsReference, m_optionsElements, desktop, changeWhileShown, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

QTEST_MAIN(TestSkinPalette)
#include "tst_skinpalette.moc"
