// The Types page under X, light and dark, at ratio 1 and 1.5: every tab of its chip row, from the top and scrolled
// to the end, and a search that matches nothing. The pictures go to build/screenshots/typespage-*.png; the checks
// are what a person would see wrong in them.
#include "dialogframe.h"
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"

#include "app/families/builtinfamilies.h"
#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Holds one framed dialog for the length of a scope. The destructor deletes only the frame, and
// the QPointer turns null if the frame has already gone, so the delete then does nothing.
struct Open {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    Open()
    {
        // framed() fills in dlg through the pointer it is given, so it has to run before dlg is
        // used on the next line.
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
    }
    ~Open() { delete frame.data(); }
};

// Used only in picture names and failure messages, but indexed by tab number: the order has to
// follow the chips and the stacked pages, and the nine entries match the loop bound in
// screenshots().
const char* const kTabNames[] = {"pdf", "media", "image", "folder", "html", "text", "system", "unknown", "disabled"};

// The theme and ratio are part of the name so the four data rows don't overwrite each other's
// pictures. A ratio of 1.0 prints as "1" and 1.5 as "1.5", so the first tab's name ends in
// "-1.png" or "-1.5.png".
QString shotName(const QString& what, int theme, double ratio)
{
    return QStringLiteral("typespage-%1-%2-%3.png").arg(what, ThemeScope::name(theme)).arg(ratio);
}
} // namespace

class TestFileTypesGui : public QObject {
    Q_OBJECT
    ViewerManager* m_viewers = nullptr;
    // Shared by all data rows, each of which writes mine.css again; the folder is removed when the
    // test object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the data rows, so none of them runs against
        // half-loaded settings or viewers.
        QVERIFY(SettingsHelper::init(false, 0));
        // The built-in types with the lists the programs register, so every tab shows its real extensions.
        installBuiltInViewerFamilies();
        m_viewers = new ViewerManager(this);
        QVERIFY(m_viewers->loadBuiltInOnly(nullptr));
        QVERIFY(ViewerManager::getExtensions(QStringLiteral("Image")).contains(QStringLiteral("png")));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void screenshots()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        // Declared before the dialog, so it is destroyed after it and the theme scope covers the
        // dialog's whole life.
        const ThemeScope look(theme, ratio);
        Open o;
        o.dlg->applyRatio(ratio);
        o.dlg->updateTheme(theme);
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        // A press without a release is enough to switch the page; the wait for isVisible() below
        // confirms it.
        QTest::mousePress(o.dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_file_type")), Qt::LeftButton);
        SettingsWndFileType* page = o.dlg->typesPage();
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        Ui_SettingsWndFileType* ui = page->form();

        // One number serves as chip id, stack index and name index. The index comparison after the
        // click fails if chips and pages fall out of step.
        for (int tab = 0; tab < 9; ++tab) {
            FileTabChip* chip = page->chip(SettingsWndFileType::Chip(tab));
            QTest::mouseClick(chip, Qt::LeftButton);
            QTRY_COMPARE(ui->stackedWidget_tabs->currentIndex(), tab);
            QWidget* current = ui->stackedWidget_tabs->currentWidget();
            // Null for a tab without a scroll area; such a tab gets one picture and no "-end" one.
            auto* area = current->findChild<QScrollArea*>();
            for (const bool end : {false, true}) {
                if (area) {
                    // Pending layout requests are delivered first, because the bar's maximum may
                    // still be that of the old layout until they are handled.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QScrollBar* bar = area->verticalScrollBar();
                    // A maximum of 0 means the whole tab fits, so the end picture would repeat the
                    // first.
                    if (end && bar->maximum() == 0)
                        continue;
                    bar->setValue(end ? bar->maximum() : 0);
                } else if (end) {
                    continue;
                }
                const QImage shot = glimtest::settledGrab(o.frame);
                QVERIFY(glimtest::hasContent(shot));
                QVERIFY(glimtest::saveShot(
                    shot, shotName(QString::fromLatin1(kTabNames[tab]) + (end ? QStringLiteral("-end") : QString()),
                                   theme, ratio)));
                const QStringList clipped = glimtest::clippedTexts(page);
                QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
            }
            // The tab's boxes stand in one column: the chrome policy boxes and the type's own.
            QSet<int> starts;
            // Boxes scrolled out of view count too, through isVisibleTo(), while hidden ones
            // don't. Positions are taken relative to the page, and the set keeps distinct left
            // edges: boxes at x 40, 40 and 52 give two entries and fail, while a tab with no box
            // passes.
            for (const QComboBox* box : current->findChildren<QComboBox*>())
                if (glimtest::isShownOnScreen(box) || (area && box->isVisibleTo(area->widget())))
                    starts << box->mapTo(page, QPoint(0, 0)).x();
            QVERIFY2(starts.size() <= 1, qPrintable(QString::fromLatin1(kTabNames[tab])));
        }

        // The HTML tab with the user's own stylesheet: its path row under the theme box, the swatch in its colours.
        QTest::mouseClick(page->chip(SettingsWndFileType::ChipHtml), Qt::LeftButton);
        const QString css = m_dir.filePath(QStringLiteral("mine.css"));
        {
            // The inner scope closes the file, which flushes it, before its path reaches the line
            // edit; otherwise the page could read an empty stylesheet.
            QFile f(css);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("body { background: #203040; color: #f0e0d0 }");
        }
        // Looked up by item data instead of the visible text, so a translated label doesn't
        // matter.
        ui->comboBox_markdown_theme->setCurrentIndex(ui->comboBox_markdown_theme->findData(QStringLiteral("custom")));
        ui->lineEdit_markdown_css->setText(css);
        // Retried because the swatch may update later than the text change; the expected colour is
        // the body background just written to mine.css.
        QTRY_COMPARE(page->markdownSwatch()->shownBackground(), QColor(QStringLiteral("#203040")));
        if (auto* area = ui->stackedWidget_tabs->currentWidget()->findChild<QScrollArea*>()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
        const QImage custom = glimtest::settledGrab(o.frame);
        QVERIFY(glimtest::saveShot(custom, shotName(QStringLiteral("html-custom-css"), theme, ratio)));
        QVERIFY(ui->lineEdit_markdown_css->isVisible());
        // Compares left edges only, since the path row sits below the theme box.
        QCOMPARE(ui->lineEdit_markdown_css->mapTo(page, QPoint(0, 0)).x(),
                 ui->comboBox_markdown_theme->mapTo(page, QPoint(0, 0)).x());
        const QStringList cut = glimtest::clippedTexts(page) + glimtest::outsideParents(page);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        ui->comboBox_markdown_theme->setCurrentIndex(0);

        // A search that matches nothing.
        QTest::keyClicks(ui->lineEdit_search, QStringLiteral("zzqx"));
        // Waits for the results page to come up before the grab, or the picture could still show
        // the HTML tab.
        QTRY_COMPARE(ui->stackedWidget->currentWidget(), ui->page_404);
        const QImage none = glimtest::settledGrab(o.frame);
        QVERIFY(glimtest::saveShot(none, shotName(QStringLiteral("search-none"), theme, ratio)));
        const QStringList clipped = glimtest::clippedTexts(page);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }
};

GLIM_TEST_CLASS(TestFileTypesGui)
#include "tst_filetypesgui.moc"
