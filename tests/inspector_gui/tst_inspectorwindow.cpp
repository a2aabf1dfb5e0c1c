// The property window over a preview on a plain X server (no compositor): the backdrop dims the preview instead of
// blacking it out. Screenshots go to build/screenshots/.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "windows/wndoptions.h"
#include "viewers/unknown/inspectornode.h"
#include "viewers/unknown/inspectorwidget.h"
#include "viewers/unknown/unknownviewer.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace inspector;

namespace {

// A fixed document of three groups, so that the screenshots can be compared between runs. The path
// is the exact value behind the name and the file the remark belongs to.
InspectorDocument sampleDocument(const QString& path)
{
    InspectorDocument d;
    Group basic("basic", "Basic", SectionKind::Basic, "PropertyReader");
    basic.children << GroupChild(Row("basic/name", "Name", "report.xyz", path, ItemKind::Path, "Name"))
                   << GroupChild(Row("basic/size", "Size", "1.50 KiB", "1536", ItemKind::Plain, "Size"))
                   << GroupChild(Row("basic/location", "Location",
                                     "/home/user/documents/projects/a/very/long/"
                                     "folder/name/that/wraps/over/lines",
                                     "", ItemKind::Path, "Location"))
                   << GroupChild(
                          Row("basic/modified", "Modified", "12/17/26 5:40 PM", "", ItemKind::Plain, "Modified"));
    // The extended group mixes a direct row with a subgroup, so the page shows both levels.
    Group ext("extended", "Extended", SectionKind::Extended, "");
    Subgroup details("extended/details", "Details", "PropertyReader");
    details.rows << Row("extended/details/companyname", "Company Name", "Tovak", "", ItemKind::VersionInfo,
                        "CompanyName");
    ext.children << GroupChild(
                        Row("extended/md5", "MD5", "9e107d9d372bb6826bd81d3542a419d6", "", ItemKind::Hash, "MD5"))
                 << GroupChild(details);
    Group remarks("remarks", "Remarks & Notes", SectionKind::Remarks, "");
    remarks.children << GroupChild(Remark("remarks/note", path, "Checked against the release notes.", false));
    d.groups << basic << ext << remarks;
    return d;
}

// Creates the folder first, because saving an image does not create missing folders. mkpath also
// succeeds when the folder is already there.
QString shotPath(const QString& name)
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    return dir + name;
}

} // namespace

// The style is shared by the tests, and each applies the theme it needs before it shows its
// widgets.
class TestInspectorWindowGui : public QObject {
    Q_OBJECT
    MaterialStyle* style = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        // addApplicationFont gives -1 on failure. Without the icon font the screenshots would show
        // empty boxes for the icons.
        QVERIFY(QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0);
        style = new MaterialStyle;
        // The application takes ownership of the style; the pointer is kept just to switch themes.
        QApplication::setStyle(style);
    }

    void dimmedBackdropKeepsThePreview_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << int(MaterialStyle::Light);
        QTest::newRow("dark") << int(MaterialStyle::Dark);
    }
    // Shows the property window over a bright window, waits until both fades are done and then
    // reads single pixels from a picture of the screen.
    void dimmedBackdropKeepsThePreview()
    {
        QFETCH(int, theme);
        style->applyTheme(MaterialStyle::Theme(theme));
        const QString suffix = theme == MaterialStyle::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A bright, patterned "preview" window.
        QWidget preview;
        preview.setAutoFillBackground(true);
        QPalette pal = preview.palette();
        // A strong red and green make the check simple: dimming lowers them a little, a black
        // backdrop would bring them near 0.
        pal.setColor(QPalette::Window, QColor(250, 200, 60));
        preview.setPalette(pal);
        preview.setGeometry(100, 100, 1100, 760);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));

        // The options are declared before the controller that points to them, and so outlive it.
        WndOptions options(1, 0);
        options.setPath("/home/user/report.xyz");
        InspectorController c(&options);
        c.initWindow();
        c.updateDPR(1.0);
        c.updateTheme(theme);
        c.appendFileProperty4Viewer(QString(), {{"Viewer", "Unknown"}});
        // The test emits the signal itself, so the cards show the sample document and no file has
        // to exist at that path.
        emit c.sigDocumentChanged(sampleDocument(options.path()));
        // Cuts 32 px off the top and 36 off the bottom: the 760 px high window leaves an area 692
        // px high that starts at y = 132.
        const QRect area = preview.geometry().adjusted(0, 32, 0, -36);
        c.showWindow(area);
        QVERIFY(QTest::qWaitForWindowExposed(c.window()));
        // Both windows fade in, and a picture taken earlier would catch colours from halfway.
        QTRY_VERIFY_WITH_TIMEOUT(c.window()->windowOpacity() > 0.99, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.presenter()->backdrop()->windowOpacity() > 0.41, 10000);
        QCoreApplication::processEvents();
        // Window 0 is the whole screen, so the picture holds what the X server really shows, and
        // positions in it are screen coordinates.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(shot.save(shotPath(QStringLiteral("inspector-window-%1.png").arg(suffix))));
        // Between the card and the area's edge the preview shows through, darkened, never black.
        const QColor beside = shot.pixelColor(area.left() + 10, area.center().y());
        QVERIFY2(beside.red() > 150 && beside.green() > 110,
                 qPrintable(QStringLiteral("backdrop pixel %1").arg(beside.name())));
        // The preview's red is 250; a value below it proves that the backdrop dims at all.
        QVERIFY(beside.red() < 250);
        // The card's own margin is not black either.
        const QRect w = c.window()->geometry();
        // Two pixels inside the window's left edge is still in its margin, where the preview has
        // to show through in both themes.
        const QColor margin = shot.pixelColor(w.left() + 2, w.center().y());
        QVERIFY2(margin.red() > 150, qPrintable(QStringLiteral("window margin pixel %1").arg(margin.name())));
        c.hideAndClear();
    }

    // Shows the same cards embedded in the viewer's page, without a window or backdrop of their
    // own.
    void unknownViewerPage()
    {
        WndOptions options(1, 0);
        options.setPath("/home/user/report.xyz");
        // Declared before the host, so the viewer bound to it is destroyed first.
        InspectorController c(&options);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* bar = new QHBoxLayout;
        auto* viewer = new UnknownViewer(&host);
        viewer->bindController(&c);
        style->applyTheme(MaterialStyle::Light);
        viewer->loadImpl(layout, bar);
        host.resize(640, 560);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        emit c.sigDocumentChanged(sampleDocument(options.path()));
        QTRY_COMPARE(viewer->inspectorWidget()->cards().size(), 3);
        QCoreApplication::processEvents();
        // grab renders the widget itself, not the screen, so nothing lying over the window can get
        // into the picture.
        const QImage shot = host.grab().toImage();
        QVERIFY(shot.save(shotPath("inspector-unknown.png")));
        // Wrapped rows settle at their own height; spare room stays below the cards.
        for (InspectorNode* card : viewer->inspectorWidget()->cards())
            QTRY_COMPARE(card->height(), card->sizeHint().height());
        // The text joins label and value with a colon and includes the rows of subgroups.
        QVERIFY(viewer->shownText().contains("Company Name: Tovak"));
    }
};

GLIM_TEST_CLASS(TestInspectorWindowGui)
#include "tst_inspectorwindow.moc"
