// The General, Advanced and System pages under X, light and dark, at ratio 1 and 1.5: each page in the dialog (from
// the top and scrolled to the end), the General page with its "More languages" popup open and the Advanced page's
// reset confirmation row. The pictures go to build/screenshots/generalpages-*.png; the checks are what a person would
// see wrong in them: the wrong theme, cut texts, panels whose edges jump from page to page, boxes out of line, a
// popup without a visible edge, a flag that dissolves into the list.
#include "dialogframe.h"
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"

#include "platform/applicationentries.h"
#include "platform/xdgautostart.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/i18npopupwnd.h"
#include "settingsdialog/general/languagenames.h"
#include "settingsdialog/general/openwithregistrar.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/general/shellregistration.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "uikit/themes/materialtoast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Open {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    Open()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
    }
    ~Open() { delete frame.data(); }
};

// What the screen shows over a rectangle in global coordinates: the dialog together with its popup windows.
QImage screenShot(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QImage settledScreenShot(const QRect& area)
{
    QImage last;
    int same = 0;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QImage now = screenShot(area);
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        20000));
    return last;
}

QString shotName(const QString& what, int theme, double ratio)
{
    return QStringLiteral("generalpages-%1-%2-%3.png").arg(what, ThemeScope::name(theme)).arg(ratio);
}

// The page's scroll area shown from the top, then from the bottom: together they show every row. Pending layouts
// run first, so the end is the end of what the page now holds.
void scrollTo(QWidget* page, bool end)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (auto* area = page->findChild<QScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : 0);
    }
}

int grayDistance(QRgb a, QRgb b)
{
    return std::abs(qGray(a) - qGray(b));
}

// The panels of a page a person sees.
QList<QFrame*> shownPanels(QWidget* page)
{
    QList<QFrame*> out;
    for (QFrame* f : page->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^frame_"))))
        if (glimtest::isShownOnScreen(f))
            out << f;
    return out;
}

// The right edge of a page's first panel, in the dialog's coordinates.
int panelRight(QWidget* page, QWidget* dlg)
{
    const auto frames = shownPanels(page);
    return frames.isEmpty() ? -1 : frames.first()->mapTo(dlg, QPoint(frames.first()->width(), 0)).x();
}
} // namespace

class TestGeneralPagesGui : public QObject {
    Q_OBJECT
    QTemporaryDir m_i18n;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        // Translation files for a few flags and two languages without one, so the list ends in "More languages".
        for (const char* base : {"de", "fr", "ja", "pl", "vi"}) {
            QFile f(m_i18n.filePath(QString::fromLatin1(base) + QStringLiteral(".qm")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SettingsWndGeneral::setLanguageFolder(m_i18n.path());
    }
    void cleanupTestCase() { SettingsWndGeneral::setLanguageFolder(QString()); }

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
        const ThemeScope look(theme, ratio);
        Open o;
        o.dlg->applyRatio(ratio);
        o.dlg->updateTheme(theme);
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));

        const struct {
            const char* button;
            const char* name;
        } pages[] = {
            {"pushButton_general", "general"}, {"pushButton_system", "system"}, {"pushButton_explorers", "advanced"}};
        QList<int> rights;
        for (const auto& p : pages) {
            QTest::mousePress(o.dlg->findChild<SettingsDlgNavBtn*>(QLatin1String(p.button)), Qt::LeftButton);
            const QLatin1String name(p.name);
            QWidget* page = name == QLatin1String("general")  ? static_cast<QWidget*>(o.dlg->generalPage())
                            : name == QLatin1String("system") ? static_cast<QWidget*>(o.dlg->systemPage())
                                                              : static_cast<QWidget*>(o.dlg->advancedPage());
            QVERIFY(page);
            QTRY_VERIFY(page->isVisible());
            // A page fades in as it is shown; its pictures are taken once the fade has removed its effect (grabs of a
            // fade that hasn't started yet are alike, and blank).
            QTRY_VERIFY(!page->graphicsEffect());
            for (const bool end : {false, true}) {
                scrollTo(page, end);
                const QImage shot = glimtest::settledGrab(o.frame);
                QVERIFY(glimtest::hasContent(shot));
                QVERIFY(glimtest::saveShot(
                    shot,
                    shotName(QString::fromLatin1(p.name) + (end ? QStringLiteral("-end") : QString()), theme, ratio)));
            }
            // Drawn in the theme asked for: the panel's inside, beside its title.
            const QImage shot = glimtest::settledGrab(o.frame);
            const auto frames = shownPanels(page);
            QVERIFY(!frames.isEmpty());
            const QPoint inside = frames.last()->mapTo(o.frame.data(), QPoint(frames.last()->width() - 8, 8));
            QCOMPARE(glimtest::isDarkPixel(shot.pixel(inside)), theme == 1);
            QStringList faults = glimtest::clippedTexts(page) + glimtest::outsideParents(page);
            // The page's contents fit its width: nothing runs past the column's right edge.
            if (auto* area = page->findChild<QScrollArea*>();
                area && area->widget()->width() > area->viewport()->width())
                faults << QStringLiteral("contents %1 px wide in a %2 px view")
                              .arg(area->widget()->width())
                              .arg(area->viewport()->width());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            scrollTo(page, false);
            rights << panelRight(page, o.dlg);
        }
        // Going from General to System (neither scrolls), the panels' right edges stay where they were.
        QCOMPARE(rights.value(1), rights.value(0));

        // The Advanced page's three choices start at one place.
        SettingsWndAdvanced* advanced = o.dlg->advancedPage();
        QList<int> starts;
        for (const char* box : {"comboBox_keep_wnd_sz_pos", "comboBox_auto_focus", "comboBox_titlebar_btn"})
            starts << advanced->findChild<QComboBox*>(QLatin1String(box))->mapTo(advanced, QPoint(0, 0)).x();
        QCOMPARE(starts.value(1), starts.value(0));
        QCOMPARE(starts.value(2), starts.value(0));

        // The reset confirmation row.
        auto* reset = advanced->findChild<QPushButton*>(QStringLiteral("pushButton_reset"));
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(advanced->findChild<QLabel*>(QStringLiteral("label_reset"))->isVisible());
        scrollTo(advanced, true);
        const QImage confirm = glimtest::settledGrab(o.frame);
        QVERIFY(glimtest::saveShot(confirm, shotName(QStringLiteral("advanced-reset"), theme, ratio)));
        const QStringList faults = glimtest::clippedTexts(advanced) + glimtest::outsideParents(advanced);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QTest::mouseClick(advanced->findChild<QPushButton*>(QStringLiteral("pushButton_reset_cancel")), Qt::LeftButton);

        // The General page with its popup open over the dialog.
        QTest::mousePress(o.dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_general")), Qt::LeftButton);
        SettingsWndGeneral* general = o.dlg->generalPage();
        QTRY_VERIFY(general->isVisible());
        // Once the page's fade is over: the popup is a window of its own, the screen shows both.
        QTRY_VERIFY(!general->graphicsEffect());
        auto* list = general->findChild<QListView*>(QStringLiteral("listView"));
        QStandardItemModel* model = general->languageModel();
        const QModelIndex more = model->index(model->rowCount() - 1, 0);
        QVERIFY(more.data(glim_settings::language_list::MoreLanguagesRole).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(more).center());
        auto* popup = general->findChild<I18nPopupWnd*>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const QRect area = o.frame->frameGeometry().united(popup->frameGeometry());
        const QImage withPopup = settledScreenShot(area);
        QVERIFY(glimtest::hasContent(withPopup));
        QVERIFY(glimtest::saveShot(withPopup, shotName(QStringLiteral("general-popup"), theme, ratio)));
        const auto at = [&](const QPoint& global) { return withPopup.pixel(global - area.topLeft()); };
        // Directly below the row, and with an edge a person can see against the list it covers.
        QCOMPARE(popup->y(), list->viewport()->mapToGlobal(list->visualRect(more).bottomLeft()).y() + 1);
        const QPoint edge(popup->x() + popup->width() / 2, popup->y());
        QVERIFY2(grayDistance(at(edge), at(edge - QPoint(0, 3))) >= 24,
                 qPrintable(QColor(at(edge)).name() + QLatin1Char(' ') + QColor(at(edge - QPoint(0, 3))).name()));
        // Every flag keeps its outline against the list, a white one (Japan's) too.
        const QRgb listBackground =
            at(list->viewport()->mapToGlobal(list->viewport()->rect().bottomRight()) - QPoint(4, 4));
        for (int row = 0; row + 1 < model->rowCount(); ++row) {
            const QRect cell = list->visualRect(model->index(row, 0));
            const int side = int(39 * ratio);
            const QPoint leftEdge = list->viewport()->mapToGlobal(cell.topLeft() + QPoint(0, side / 2));
            QVERIFY2(grayDistance(at(leftEdge), listBackground) >= 16,
                     qPrintable(model->index(row, 0).data().toString()));
        }
        // The entries' names fit the popup.
        const QStringList clipped = glimtest::clippedTexts(popup);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        popup->hide();
    }

    // What a person sees when the desktop's places hold files of their own: switching "Open with" on says in the
    // message bar that GlimViewer's entry was left as it is, and the Okay says after the dialog closed that the
    // autostart entry was. Pictures: generalpages-refusal-system.png and generalpages-refusal-okay.png.
    void refusals()
    {
        QTemporaryDir programs;
        QFile viewerProgram(programs.filePath(QStringLiteral("GlimViewer")));
        QVERIFY(viewerProgram.open(QIODevice::WriteOnly));
        viewerProgram.close();
        glim_settings::shell_registration::setProgramFolder(programs.path());
        const auto restore = qScopeGuard([] { glim_settings::shell_registration::setProgramFolder(QString()); });
        SettingsHelper::instance()->setIni("Others/open_with_viewer", false);
        const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n";
        const QString viewer = glim::platform::applicationEntryPath(QStringLiteral("GlimViewer"));
        const QString autostart =
            glim::platform::autostartEntryPath(runAutostartEntryId(QCoreApplication::applicationName()));
        for (const QString& path : {viewer, autostart}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(mine);
        }
        Open o;
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        QTest::mousePress(o.dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_system")), Qt::LeftButton);
        QWidget* page = o.dlg->systemPage();
        QTRY_VERIFY(page->isVisible() && !page->graphicsEffect());
        QTRY_VERIFY_WITH_TIMEOUT(!OpenWithRegistrar::instance()->isBusy(), 60000);
        page->findChild<QCheckBox*>(QStringLiteral("checkBox_open_with_viewer"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!OpenWithRegistrar::instance()->isBusy(), 60000);
        auto* message = o.dlg->findChild<QLabel*>(QStringLiteral("label_msg"));
        QTRY_VERIFY_WITH_TIMEOUT(message->toolTip().contains(QStringLiteral("GlimViewer.desktop")), 20000);
        // The reason leads, so that a cut line still gives it.
        QVERIFY2(message->text().startsWith(QStringLiteral("Left as it is (not Glim's)")), qPrintable(message->text()));
        QVERIFY(!page->findChild<QCheckBox*>(QStringLiteral("checkBox_open_with_viewer"))->isChecked());
        QVERIFY(glimtest::saveShot(glimtest::settledGrab(o.frame), QStringLiteral("generalpages-refusal-system.png")));

        o.dlg->findChild<QPushButton*>(QStringLiteral("pushButton_confirm"))->click();
        MaterialToast* toast = MaterialToast::instance();
        QTRY_VERIFY(toast->isVisible());
        QVERIFY2(toast->shownText().contains(QFileInfo(autostart).fileName()), qPrintable(toast->shownText()));
        QTRY_VERIFY_WITH_TIMEOUT(!o.frame || !o.frame->isVisible(), 10000);
        const QImage shot = settledScreenShot(toast->frameGeometry().adjusted(-40, -40, 40, 40));
        QVERIFY(glimtest::hasContent(shot));
        QVERIFY(glimtest::saveShot(shot, QStringLiteral("generalpages-refusal-okay.png")));
        for (const QString& path : {viewer, autostart}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), mine);
        }
    }
};

GLIM_TEST_CLASS(TestGeneralPagesGui)
#include "tst_generalpagesgui.moc"
