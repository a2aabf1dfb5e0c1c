/*
 * Renders the themed controls, popups and icon glyphs to PNG pictures under the build's
 * screenshots folder, with a few checks on the way. One test runs per theme: it applies the theme,
 * builds a window full of controls, waits until its finite animations are over, then grabs that
 * window, a menu, a dialog, a toast, a tooltip and a loading indicator in turn. A second test
 * paints a sheet of icon glyphs in the light theme. Both share one style object, installed before
 * either runs, so the theme applied last stays in force until the next call changes it.
 */
#include "support/animationclock.h"
#include "support/settledgrab.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/materialtoast.h"
#include "uikit/themes/materialtooltip.h"
#include "uikit/widgets/basedlg.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/findbar.h"
#include "uikit/widgets/flowlayout.h"
#include "uikit/widgets/loadingwnd.h"
#include "uikit/widgets/remarktextedit.h"
#include "uikit/widgets/smallprogresswgt.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Returns the output folder with a trailing slash, so callers append a bare file name. mkpath()
// also succeeds when the folder already exists, so each call may repeat it.
QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    return dir;
}

// Shows one icon as the button's text, drawn with the icon font, so that font has to be loaded
// first. A char16_t holds one UTF-16 unit, which is enough for code points up to 0xFFFF; a glyph
// above that would need a surrogate pair and a different parameter type.
QToolButton* glyphButton(char16_t glyph, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QString(QChar(glyph)));
    b->setFont(app_theme::iconFont(18));
    b->setFixedSize(30, 30);
    return b;
}

// The first-paint animations of a window are over: the style's glides and fades (its named timers) have stopped,
// but for the endless ones of progress bars; every animation that ends has ended; a copy chip's feedback holds or is
// over.
bool firstPaintSettled(QWidget* window)
{
    // findChildren() searches the whole tree below the window, but timers that belong to objects
    // outside it are not seen. Only active timers whose name starts with an underscore count, so
    // unnamed ones never hold up the picture. The exemption looks at the timer's direct parent: it
    // must itself be a progress bar.
    for (const QTimer* t : window->findChildren<QTimer*>()) {
        if (t->isActive() && t->objectName().startsWith(u'_') && !qobject_cast<QProgressBar*>(t->parent()))
            return false;
    }
    // A loop count of -1 means an endless animation in Qt; waiting for one would run into the
    // caller's timeout.
    for (const QAbstractAnimation* a : window->findChildren<QAbstractAnimation*>()) {
        if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1)
            return false;
    }
    // A chip passes when its feedback is inactive or in phase 2; any other phase of an active
    // feedback counts as still moving.
    for (const CopyChip* c : window->findChildren<CopyChip*>()) {
        if (c->isFeedbackActive() && c->phase() != 2)
            return false;
    }
    return true;
}

// A window with every control the style draws, in the states worth seeing.
QWidget* buildShowcase()
{
    // The window has no parent, so the caller owns it. Controls created without a parent below are
    // adopted by the window or their container once their layout is attached, and are destroyed
    // along with it.
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Theme showcase"));
    auto* grid = new QGridLayout(window);
    // The margin must keep the corner bare: showcase() compares pixel (3, 3) with the theme's
    // window colour, and a margin of 3 or less would let a control cover that pixel.
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    // Column 0: buttons, check boxes, radio buttons, combo boxes, line edits.
    auto* col0 = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Button")));
    auto* checkedButton = new QPushButton(QStringLiteral("Checked"));
    checkedButton->setCheckable(true);
    checkedButton->setChecked(true);
    buttons->addWidget(checkedButton);
    auto* disabledButton = new QPushButton(QStringLiteral("Disabled"));
    disabledButton->setEnabled(false);
    buttons->addWidget(disabledButton);
    auto* bordered = new QPushButton(QStringLiteral("Bordered"));
    // The colour is read here and stored as a plain value, so the theme has to be applied before
    // the window is built. A later theme change would leave the old border colour in the property.
    bordered->setProperty("theme_border_color", app_theme::getColor(65));
    buttons->addWidget(bordered);
    col0->addLayout(buttons);

    auto* glyphs = new QHBoxLayout;
    for (char16_t g : {0xE92D, 0xE91F, 0xF001, 0xE918, 0xE916, 0xE912, 0xF002, 0xE937, 0xE928, 0xE929})
        glyphs->addWidget(glyphButton(g, window));
    glyphs->addStretch();
    col0->addLayout(glyphs);

    auto* checks = new QHBoxLayout;
    auto* c1 = new QCheckBox(QStringLiteral("Unchecked"));
    auto* c2 = new QCheckBox(QStringLiteral("Checked"));
    c2->setChecked(true);
    auto* c3 = new QCheckBox(QStringLiteral("Partial"));
    c3->setTristate(true);
    c3->setCheckState(Qt::PartiallyChecked);
    auto* c4 = new QCheckBox(QStringLiteral("Disabled"));
    c4->setChecked(true);
    c4->setEnabled(false);
    for (QWidget* w :
         {static_cast<QWidget*>(c1), static_cast<QWidget*>(c2), static_cast<QWidget*>(c3), static_cast<QWidget*>(c4)})
        checks->addWidget(w);
    col0->addLayout(checks);

    auto* radios = new QHBoxLayout;
    auto* r1 = new QRadioButton(QStringLiteral("Option A"));
    auto* r2 = new QRadioButton(QStringLiteral("Option B"));
    r2->setChecked(true);
    auto* r3 = new QRadioButton(QStringLiteral("Disabled"));
    r3->setEnabled(false);
    radios->addWidget(r1);
    radios->addWidget(r2);
    radios->addWidget(r3);
    radios->addStretch();
    col0->addLayout(radios);

    auto* combos = new QHBoxLayout;
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Follow the system"), QStringLiteral("Light"), QStringLiteral("Dark")});
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItems({QStringLiteral("Editable"), QStringLiteral("Second")});
    auto* disabledCombo = new QComboBox;
    disabledCombo->addItem(QStringLiteral("Disabled"));
    disabledCombo->setEnabled(false);
    combos->addWidget(combo);
    combos->addWidget(editable);
    combos->addWidget(disabledCombo);
    col0->addLayout(combos);

    auto* edits = new QGridLayout;
    auto* e1 = new QLineEdit;
    e1->setPlaceholderText(QStringLiteral("Placeholder"));
    e1->setClearButtonEnabled(true);
    auto* e2 = new QLineEdit(QStringLiteral("No match"));
    // The state comes from this dynamic property; the text in the field is only a caption for the
    // picture.
    e2->setProperty("input_no_match", true);
    auto* e3 = new QLineEdit(QStringLiteral("Read-only"));
    e3->setReadOnly(true);
    auto* e4 = new QLineEdit(QStringLiteral("Disabled"));
    e4->setEnabled(false);
    edits->addWidget(e1, 0, 0);
    edits->addWidget(e2, 0, 1);
    edits->addWidget(e3, 1, 0);
    edits->addWidget(e4, 1, 1);
    col0->addLayout(edits);

    auto* spins = new QHBoxLayout;
    auto* spin = new QSpinBox;
    spin->setValue(42);
    spin->setMinimumWidth(80);
    auto* spinDisabled = new QSpinBox;
    spinDisabled->setEnabled(false);
    spinDisabled->setMinimumWidth(80);
    auto* slider = new QSlider(Qt::Horizontal);
    // The default ranges are kept: 0 to 99 for the slider and the spin box, 0 to 100 for the
    // progress bars below. So 60 puts the handle a little past the middle, and 100 fills the first
    // bar completely.
    slider->setValue(60);
    spins->addWidget(spin);
    spins->addWidget(spinDisabled);
    spins->addWidget(slider, 1);
    col0->addLayout(spins);

    auto* bars = new QHBoxLayout;
    auto* full = new QProgressBar;
    full->setValue(100);
    auto* part = new QProgressBar;
    part->setValue(35);
    auto* busy = new QProgressBar;
    // An empty range of 0 to 0 turns the bar into a busy indicator, which moves for as long as it
    // is shown. firstPaintSettled() leaves out the timers of progress bars for that reason.
    busy->setRange(0, 0);
    bars->addWidget(full);
    bars->addWidget(part);
    bars->addWidget(busy);
    col0->addLayout(bars);

    auto* group = new QGroupBox(QStringLiteral("Group box"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(12, 24, 12, 12);
    auto* remark = new RemarkTextEdit;
    groupLayout->addWidget(remark);
    col0->addWidget(group);
    col0->addStretch();
    grid->addLayout(col0, 0, 0);

    // Column 1: item views, tabs, splitter, frames and the shared widgets.
    auto* col1 = new QVBoxLayout;
    auto* treeFrame = new QFrame;
    treeFrame->setFrameShape(QFrame::StyledPanel);
    auto* treeLayout = new QVBoxLayout(treeFrame);
    // The tree has no frame of its own; the one-pixel margin keeps it from covering the border of
    // treeFrame.
    treeLayout->setContentsMargins(1, 1, 1, 1);
    auto* tree = new QTreeWidget;
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    auto* folder = new QTreeWidgetItem(tree, {QStringLiteral("Documents"), QString()});
    new QTreeWidgetItem(folder, {QStringLiteral("report.pdf"), QStringLiteral("1.2 MB")});
    new QTreeWidgetItem(folder, {QStringLiteral("notes.txt"), QStringLiteral("4 KB")});
    auto* pictures = new QTreeWidgetItem(tree, {QStringLiteral("Pictures"), QString()});
    new QTreeWidgetItem(pictures, {QStringLiteral("holiday.jpg"), QStringLiteral("3 MB")});
    folder->setExpanded(true);
    // Sorting by name is already on, so child(0) is notes.txt, although report.pdf was added
    // first. The selection in the picture therefore changes if a file that sorts earlier is added.
    tree->setCurrentItem(folder->child(0));
    tree->setMinimumHeight(150);
    tree->setColumnWidth(0, 260);
    treeLayout->addWidget(tree);
    col1->addWidget(treeFrame);

    auto* table = new QTableWidget(4, 3);
    table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("Type")});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("cell %1,%2").arg(r).arg(c)));
    table->selectRow(1);
    table->setMinimumHeight(140);
    col1->addWidget(table);

    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel(QStringLiteral("  First page")), QStringLiteral("General"));
    tabs->addTab(new QLabel(QStringLiteral("  Second page")), QStringLiteral("Keyboard"));
    tabs->addTab(new QLabel(QStringLiteral("  Third page")), QStringLiteral("Viewers"));
    tabs->setMaximumHeight(90);
    col1->addWidget(tabs);

    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"),
                    QStringLiteral("Epsilon"), QStringLiteral("Zeta"), QStringLiteral("Eta"), QStringLiteral("Theta")});
    list->setCurrentRow(2);
    auto* text = new QPlainTextEdit(QStringLiteral("A plain text editor\nwith a themed frame."));
    splitter->addWidget(list);
    splitter->addWidget(text);
    // Eight list rows share at most 110 pixels, so rows taller than about 13 pixels bring up the
    // list's scroll bar.
    splitter->setMaximumHeight(110);
    col1->addWidget(splitter);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    col1->addWidget(line);

    auto* shared = new QHBoxLayout;
    auto* chip = new CopyChip;
    auto* chipCopied = new CopyChip;
    // The feedback starts while the window is still being built. firstPaintSettled() then waits
    // for it to reach phase 2 or to end, so the picture does not catch it halfway through a fade.
    chipCopied->showCopied();
    auto* ring = new SmallProgressWgt;
    ring->setValue(30);
    auto* busyRing = new SmallProgressWgt;
    busyRing->setBusy(true);
    shared->addWidget(new QLabel(QStringLiteral("Copy:")));
    shared->addWidget(chip);
    shared->addWidget(chipCopied);
    shared->addWidget(ring);
    shared->addWidget(busyRing);
    auto* flowHost = new QWidget;
    auto* flow = new FlowLayout(flowHost, 0, 4, 4);
    for (const char* t : {"flow", "layout", "wraps", "items"})
        flow->addWidget(new QPushButton(QString::fromLatin1(t)));
    shared->addWidget(flowHost, 1);
    col1->addLayout(shared);

    auto* findHost = new QWidget;
    findHost->setMinimumHeight(60);
    // The bar is put into no layout, so nothing sizes or shows it until the zero timer below runs.
    // The minimum height of the host reserves the room for it.
    auto* findBar = new FindBar(findHost, 0);
    findBar->searchField()->setText(QStringLiteral("needle"));
    findBar->setMatchStatus(QStringLiteral("needle"), 3, 12);
    findBar->setObjectName(QStringLiteral("showcaseFindBar"));
    col1->addWidget(findHost);
    col1->addStretch();
    grid->addLayout(col1, 0, 1);

    window->resize(1040, 780);
    QObject::connect(findHost, &QObject::destroyed, [] {});
    // Runs once the event loop turns, which is after the caller has shown the window and the
    // layout has given findHost its real width. The bar takes its preferred width, cut to the
    // host: a hint of 500 in a host of 400 gives 400. With findHost as the context object, the
    // call is dropped if the host is destroyed first, so the captured pointers are not used after
    // that.
    QTimer::singleShot(0, findHost, [findHost, findBar] {
        const QSize hint = findBar->sizeHint();
        findBar->setGeometry(QRect(0, 0, std::min(hint.width(), findHost->width()), hint.height()));
        findBar->show();
    });
    return window;
}

// The picture format follows from the suffix of the name. A failed check here returns from save()
// only: the test is marked as failed, but its caller carries on with the next picture.
void save(const QImage& image, const QString& name)
{
    const QString path = shotsDir() + name;
    QVERIFY2(image.save(path), qPrintable(path));
    // A successful save() says nothing about the size written, so a file of 1000 bytes or less
    // fails as well.
    QVERIFY(QFileInfo(path).size() > 1000);
}

} // namespace

// Qt Test runs initTestCase() before the other slots and skips them if it fails, so they can use
// style without a null check.
class TstThemeScreenshots : public QObject {
    Q_OBJECT
    MaterialStyle* style = nullptr;

private slots:
    void initTestCase()
    {
        // addApplicationFont() returns -1 on failure. Stopping here keeps the tests from producing
        // pictures whose icons come from some fallback font.
        QVERIFY(QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0);
        style = new MaterialStyle;
        // The application takes ownership of the style, so the member is a plain pointer that this
        // class must not delete.
        QApplication::setStyle(style);
    }

    void showcase_data()
    {
        // The theme travels as an int, a type QFETCH knows without registration, and is cast back
        // to the enum in showcase().
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << int(MaterialStyle::Light);
        QTest::newRow("dark") << int(MaterialStyle::Dark);
    }
    void showcase()
    {
        QFETCH(int, theme);
        style->applyTheme(MaterialStyle::Theme(theme));
        const QString suffix = theme == MaterialStyle::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Held by a smart pointer because a failing check returns early from the test, and the
        // window must be destroyed on that path too.
        std::unique_ptr<QWidget> window(buildShowcase());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // First-paint animations (tab underline, copy feedback fade-in, ring fade) settle; some of its controls
        // animate for ever (caret, busy bar), so the picture is taken once the finite ones are over.
        QTRY_VERIFY_WITH_TIMEOUT(firstPaintSettled(window.get()), 20000);
        const QImage shot = window->grab().toImage();
        // The window background is the theme's window colour.
        QCOMPARE(shot.pixelColor(3, 3).rgb(), app_theme::getColor(2).rgb());
        save(shot, QStringLiteral("controls-%1.png").arg(suffix));

        // A menu with a separator, a check mark, a shortcut and a sub-menu.
        QMenu menu;
        // QMenu shows the text after the tab in its shortcut column; no real shortcut is
        // registered.
        menu.addAction(QStringLiteral("Open\tCtrl+O"));
        QAction* checked = menu.addAction(QStringLiteral("Follow selection"));
        checked->setCheckable(true);
        checked->setChecked(true);
        menu.addSeparator();
        QAction* disabled = menu.addAction(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        menu.addMenu(QStringLiteral("More"))->addAction(QStringLiteral("Inner"));
        menu.setActiveAction(menu.actions().first());
        // popup() returns at once, whereas exec() would block here until the menu closed.
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        save(glimtest::settledGrab(&menu), QStringLiteral("menu-%1.png").arg(suffix));
        menu.hide();

        // The frameless dialog with its shadow, over a neutral backdrop.
        BaseDlg dlg(QStringLiteral("Dialog title"));
        dlg.setShadowLen(24);
        auto* content = new QLabel(QStringLiteral("Content of the dialog"));
        content->setAlignment(Qt::AlignCenter);
        dlg.setContentWidget(content);
        dlg.resize(360, 220);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QImage dialogPicture = glimtest::settledGrab(&dlg);
        // The canvas has the dialog's size, so the picture goes in at the origin, and the grey
        // shows through wherever the shadow margin is transparent.
        QImage dialogShot(dlg.size(), QImage::Format_ARGB32);
        dialogShot.fill(theme == MaterialStyle::Dark ? QColor(60, 60, 60) : QColor(235, 235, 235));
        {
            // The inner block ends the painter before the image is saved; the toast and tooltip
            // pictures below do the same.
            QPainter p(&dialogShot);
            p.drawImage(0, 0, dialogPicture);
        }
        save(dialogShot, QStringLiteral("dialog-%1.png").arg(suffix));
        dlg.hide();

        // Toast and tooltip.
        MaterialToast::showToast(QStringLiteral("Copied to the clipboard\nSecond line of the message"), window.get(),
                                 QRect(0, 0, 600, 400), 5000);
        MaterialToast* toast = MaterialToast::instance();
        const QImage toastPicture = glimtest::settledGrab(toast);
        // Twenty extra pixels each way, with the picture drawn at (10, 10), leave a border of 10
        // on every side: a toast of 200 by 60 gives an image of 220 by 80.
        QImage toastShot(toast->size() + QSize(20, 20), QImage::Format_ARGB32);
        toastShot.fill(app_theme::getColor(2));
        {
            QPainter p(&toastShot);
            p.drawImage(10, 10, toastPicture);
        }
        save(toastShot, QStringLiteral("toast-%1.png").arg(suffix));
        // Hidden before the test ends, since the window handed to showToast() is destroyed then.
        // The tooltip is treated alike.
        MaterialToast::hideToast();

        MaterialToolTip::showTextAt(QPoint(50, 50), QStringLiteral("Tooltip text\nwith two lines"), window.get(), -1);
        MaterialToolTip* tip = MaterialToolTip::instance();
        const QImage tipPicture = glimtest::settledGrab(tip);
        QImage tipShot(tip->size() + QSize(20, 20), QImage::Format_ARGB32);
        tipShot.fill(app_theme::getColor(2));
        {
            QPainter p(&tipShot);
            p.drawImage(10, 10, tipPicture);
        }
        save(tipShot, QStringLiteral("tooltip-%1.png").arg(suffix));
        MaterialToolTip::hideText();

        // The loading indicator mid-cycle.
        LoadingWnd loading(5, app_theme::getColor(1));
        loading.setAutoFillBackground(true);
        loading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loading));
        {
            glimtest::AnimationClock clock; // the cycle moves only as far as the test says
            // Started only after the clock exists, so that no real time enters the cycle, and
            // stopped before the clock goes out of scope.
            loading.start();
            clock.advance(150); // a frame mid-cycle: the picture is of the running animation
            QVERIFY(loading.isRunning());
            save(loading.grab().toImage(), QStringLiteral("loading-%1.png").arg(suffix));
            loading.stop();
        }
    }

    // Every glyph of the icon font, in a grid with its code point.
    void glyphSheet()
    {
        // The dark row of showcase() ran last, so the light theme has to be set again; the glyph
        // and label colours are read from it and drawn on a white sheet.
        style->applyTheme(MaterialStyle::Light);
        // The loops include both ends of their ranges: 2 single points, then 6, 64 and 13 from the
        // loops, and 1 more make 86 glyphs.
        QList<int> points{0xE806, 0xE80F};
        for (int cp = 0xE84E; cp <= 0xE853; ++cp)
            points << cp;
        for (int cp = 0xE900; cp <= 0xE93F; ++cp)
            points << cp;
        for (int cp = 0xF000; cp <= 0xF00C; ++cp)
            points << cp;
        points << 0xF1C1;
        const int cols = 12, cell = 64;
        // The row count is rounded up so that a partly filled last row gets its space: (86 + 11) /
        // 12 = 8 rows, a sheet of 768 by 512 pixels, with 2 glyphs in the last row.
        QImage sheet(cols * cell, ((points.size() + cols - 1) / cols) * cell, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        QFont label = QApplication::font();
        label.setPixelSize(9);
        for (int i = 0; i < points.size(); ++i) {
            // Cells fill row by row: index 30 is column 6 of row 2, with its corner at (384, 128).
            const QRect r((i % cols) * cell, (i / cols) * cell, cell, cell);
            const QPixmap pm = app_theme::iconPixmap(points[i], 32, app_theme::getColor(3));
            // Centred across the cell by its actual width, so 32 pixels leave 16 on each side. The
            // fixed offset of 6 from the top keeps the room below free for the label.
            p.drawPixmap(r.x() + (cell - pm.width()) / 2, r.y() + 6, pm);
            p.setFont(label);
            p.setPen(app_theme::getColor(4));
            p.drawText(r.adjusted(0, 0, 0, -3), Qt::AlignHCenter | Qt::AlignBottom, QString::number(points[i], 16));
        }
        // Ended by hand because the painter is still in scope when the sheet is saved.
        p.end();
        save(sheet, QStringLiteral("glyphs.png"));
    }
};

GLIM_TEST_CLASS(TstThemeScreenshots)
#include "tst_themescreenshots.moc"
