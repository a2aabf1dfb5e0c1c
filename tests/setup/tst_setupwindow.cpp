// The installer's window: its widget tree and look in each mode, the three pages' behaviour, the painted widgets'
// geometry, and an uninstallation with "Remove settings" driven through the window.
#include "setup/finishpage.h"
#include "setup/installpage.h"
#include "setup/installrecord.h"
#include "setup/mainwindow.h"
#include "setup/progresspage.h"
#include "setup/uninstallpage.h"
#include "setup/widgets/advancedtoggle.h"
#include "setup/widgets/custombutton.h"
#include "setup/widgets/customcheckbox.h"
#include "setup/widgets/customprogressbar.h"
#include "setup/widgets/footerwidget.h"
#include "setup/widgets/roundedbox.h"

#include "platform/registry.h"
#include "platform/shelllink.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFrame>
#include <QImage>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;

// Builds the installer's window, pages and painted widgets directly, finds their children by
// object name or type, and compares what they show with fixed expectations. Most tests use a
// single page or widget without showing it and send mouse clicks straight to it. The
// uninstallation test goes the whole way: it lays out an installation, clicks through the window,
// and waits for the run to end before looking at files and registry. Known folders and registry
// lie under the emulation root that init() creates anew for each test and each data row.
class SetupWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowTree_data();
    void windowTree();
    void modes_data();
    void modes();
    void installPage();
    void folderChoice_data();
    void folderChoice();
    void browseStart();
    void progressSteps_data();
    void progressSteps();
    void uninstallPage();
    void paintedWidgets();
    void uninstallWithRemoveSettings();
    void productIcon();

private:
    // Owns the emulation root. Assigning a new folder in init() deletes the one before it, with
    // everything a test put there.
    std::unique_ptr<QTemporaryDir> m_emu;
};

void SetupWindowTest::init()
{
    // Falls back to the system's temporary folder when the variable is not set, so the test also
    // runs on its own.
    m_emu = std::make_unique<QTemporaryDir>(qEnvironmentVariable("GLIM_TEST_ROOT_DIR", QDir::tempPath()) +
                                            QStringLiteral("/emu-XXXXXX"));
    qputenv("GLIM_EMU_ROOT", m_emu->path().toLocal8Bit());
    // The uninstallation test writes and removes system-wide entries, which need this flag.
    // cleanup() takes it away again.
    qputenv("GLIM_EMU_ELEVATED", "1");
}

void SetupWindowTest::cleanup()
{
    qunsetenv("GLIM_EMU_ELEVATED");
}

// One row per item of the window's main layout, from top to bottom. The index is the position in
// that layout, so inserting a widget shifts the rows after it and the item count checked in
// windowTree().
void SetupWindowTest::windowTree_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("fixedHeight"); // -1: not fixed
    QTest::newRow("logo") << 0 << "logoLabel"
                          << "QLabel" << -1;
    // Gaps are widgets of a fixed height, not layout spacing. That is why the test expects a
    // spacing of 0 and finds each gap by name.
    QTest::newRow("logo spacer") << 1 << "logoSpacer"
                                 << "QWidget" << 2;
    QTest::newRow("name") << 2 << "nameLabel"
                          << "QLabel" << -1;
    QTest::newRow("name spacer") << 3 << "nameSpacer"
                                 << "QWidget" << 4;
    QTest::newRow("tagline") << 4 << "taglineLabel"
                             << "QLabel" << -1;
    QTest::newRow("tagline spacer") << 5 << "taglineSpacer"
                                    << "QWidget" << 24;
    QTest::newRow("pages") << 6 << "pageStack"
                           << "QStackedWidget" << -1;
    // A height of 0 still takes a place in the layout, so the item counts towards the indexes
    // below it.
    QTest::newRow("stack spacer") << 7 << "stackSpacer"
                                  << "QWidget" << 0;
    QTest::newRow("separator") << 8 << "separatorLine"
                               << "QFrame" << 1;
    QTest::newRow("separator spacer") << 9 << "separatorSpacer"
                                      << "QWidget" << 0;
    QTest::newRow("footer") << 10 << "footer"
                            << "FooterWidget" << 50;
}

// Checks the row's item first, then the properties of the whole window. Those later checks repeat
// for each row, as each row builds its own window.
void SetupWindowTest::windowTree()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, fixedHeight);
    MainWindow w(AppContext{});
    QVERIFY(w.init());
    QCOMPARE(w.layout()->count(), 11);
    QCOMPARE(w.layout()->spacing(), 0);
    QCOMPARE(w.layout()->contentsMargins(), QMargins(0, 32, 0, 0));
    // widget() is null for a plain spacer or a nested layout, so the next check also proves that
    // the item is a real widget.
    QWidget* item = w.layout()->itemAt(index)->widget();
    QVERIFY(item);
    QCOMPARE(item->objectName(), name);
    // Names the object's exact class, so a subclass with its own meta-object would not pass for
    // its base.
    QCOMPARE(QString::fromLatin1(item->metaObject()->className()), className);
    // 0 is a real fixed height, as for stackSpacer. Only -1 skips the check.
    if (fixedHeight >= 0) {
        QCOMPARE(item->minimumHeight(), fixedHeight);
        QCOMPARE(item->maximumHeight(), fixedHeight);
    }
    // The window itself, and what the table leaves to one place each.
    QCOMPARE(w.minimumSize(), QSize(400, 460));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(w.maximumSize(), QSize(400, 460));
    QCOMPARE(w.windowTitle(), QStringLiteral("Glim"));
    // The mask keeps just these two hints, so the comparison with no flags fails if either button
    // is offered.
    QCOMPARE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint), Qt::WindowFlags());
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w.palette().color(QPalette::Window), QColor(Qt::white));
    auto* stack = w.findChild<QStackedWidget*>(QStringLiteral("pageStack"));
    // The page order in the stack is fixed: install, progress, uninstall. The casts are there
    // because QCOMPARE wants the same type on both sides.
    QCOMPARE(stack->widget(0), static_cast<QWidget*>(w.installPage()));
    QCOMPARE(stack->widget(1), static_cast<QWidget*>(w.progressPage()));
    QCOMPARE(stack->widget(2), static_cast<QWidget*>(w.uninstallPage()));
    auto* name_ = w.findChild<QLabel*>(QStringLiteral("nameLabel"));
    QCOMPARE(name_->text(), QStringLiteral("Glim"));
    QCOMPARE(name_->font().pointSizeF(), 22.0);
    QCOMPARE(name_->font().weight(), QFont::Bold);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("taglineLabel"))->palette().color(QPalette::WindowText),
             QColor(0x5F, 0x63, 0x68));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(), QStringLiteral("Version 4.8.0"));
    QCOMPARE(w.findChild<QFrame*>(QStringLiteral("separatorLine"))->palette().color(QPalette::Window),
             QColor(236, 239, 241));
    auto* logo = w.findChild<QLabel*>(QStringLiteral("logoLabel"));
    // Measured in device-independent pixels, so the expected size also holds on a scaled display,
    // where the pixmap itself has more pixels.
    QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), QSize(100, 100));
    auto* footerLayout = w.findChild<FooterWidget*>()->layout();
    QCOMPARE(footerLayout->itemAt(0)->widget()->objectName(), QStringLiteral("versionLabel"));
    // The middle item is a spacer and not a widget, which keeps the version and the link apart.
    QVERIFY(footerLayout->itemAt(1)->spacerItem());
    QCOMPARE(footerLayout->itemAt(2)->widget()->objectName(), QStringLiteral("linkLabel"));
}

// The mode decides three things at once: the tagline, the page shown first, and the name of the
// first progress step.
void SetupWindowTest::modes_data()
{
    QTest::addColumn<bool>("uninstall");
    QTest::addColumn<QString>("tagline");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("firstStep");
    QTest::newRow("install") << false << "Preview anything instantly"
                             << "installPage"
                             << "Preparing";
    QTest::newRow("uninstall") << true << "Remove Glim from your computer"
                               << "uninstallPage"
                               << "Stopping Glim";
}

void SetupWindowTest::modes()
{
    QFETCH(bool, uninstall);
    QFETCH(QString, tagline);
    QFETCH(QString, page);
    QFETCH(QString, firstStep);
    AppContext ctx;
    ctx.uninstall = uninstall;
    ctx.dir_app = QStringLiteral("/opt/Apps/Glim/");
    MainWindow w(ctx);
    QVERIFY(w.init());
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("taglineLabel"))->text(), tagline);
    QCOMPARE(w.pageStack()->currentWidget()->objectName(), page);
    // The first step is already in its current form before any run starts, so the progress page
    // needs no update when it comes up.
    QCOMPARE(w.progressPage()->stepTexts().first(), ProgressPage::currentForm(firstStep));
    QVERIFY(!w.windowIcon().isNull());
    // Closing is refused only while a run is busy: an idle window closes.
    w.show();
    QVERIFY(w.close());
}

// Follows the page from its empty state through a given path, an empty path, the click and the
// advanced box. The steps on the first page build on one another, so their order matters.
void SetupWindowTest::installPage()
{
    InstallPage page;
    auto* install = page.findChild<CustomButton*>(QStringLiteral("installButton"));
    auto* box = page.findChild<RoundedBox*>(QStringLiteral("advancedBox"));
    // Without a target path there is nothing to install to, so the button stays disabled until
    // setTargetPath() is called.
    QVERIFY(!install->isEnabled());
    QCOMPARE(install->size(), QSize(180, 40));
    QCOMPARE(install->normalColor(), QColor(0x1A, 0x73, 0xE8));
    QCOMPARE(box->background(), QColor(248, 249, 250));
    QVERIFY(page.findChild<QLineEdit*>()->isReadOnly());

    // Backslashes become slashes and a final slash is added: \opt\Apps\Glim turns into
    // /opt/Apps/Glim/. With a path given, the advanced box stays closed.
    page.setTargetPath(QStringLiteral("\\opt\\Apps\\Glim"));
    QCOMPARE(page.targetPath(), QStringLiteral("/opt/Apps/Glim/"));
    QVERIFY(!page.isAdvancedExpanded());
    QVERIFY(install->isEnabled());

    InstallPage fresh;
    // An empty path selects the default below Program Files and opens the advanced box, so the
    // user sees the folder that was chosen for them.
    fresh.setTargetPath(QString());
    QCOMPARE(fresh.targetPath(), m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/Glim/"));
    QVERIFY(fresh.isAdvancedExpanded());

    QSignalSpy clicked(&page, &InstallPage::sigInstallClicked);
    QTest::mouseClick(install, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The signal carries the normalised path, not the text that was passed in.
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("/opt/Apps/Glim/"));

    auto* toggle = page.findChild<AdvancedToggle*>();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(page.isAdvancedExpanded());
    // The page is never shown, so isVisible() would be false in both states. isHidden() tells
    // whether the box itself was hidden.
    QVERIFY(!box->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!page.isAdvancedExpanded());
    QVERIFY(box->isHidden());
}

// Pairs the folder picked in the dialog with the target that results. The product folder is
// appended unless the choice already ends in it.
void SetupWindowTest::folderChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a folder gets Glim") << "/data/Tools"
                                        << "/data/Tools/Glim/";
    // The name is matched without regard to case, and the user's spelling is kept. Otherwise the
    // result would be /data/Tools/GLIM/Glim/.
    QTest::newRow("GLIM kept, no second level") << "/data/Tools/GLIM"
                                                << "/data/Tools/GLIM/";
    // The root already ends in a slash, and the result must not start with two.
    QTest::newRow("root") << "/"
                          << "/Glim/";
}

void SetupWindowTest::folderChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QCOMPARE(InstallPage::folderForChoice(chosen), shown);
}

void SetupWindowTest::browseStart()
{
    const QString root = m_emu->path() + QStringLiteral("/browse");
    // Apps/Glim exists in full, while Tools gets no Glim folder and Gone is not created at all.
    // This gives one case for each stage of the search.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Apps/Glim")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Tools")));
    const QString programFiles = m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles");
    // The folder itself, else the folder above it, else Program Files.
    QCOMPARE(InstallPage::browseStartFolder(root + QStringLiteral("/Apps/Glim/")),
             root + QStringLiteral("/Apps/Glim/"));
    // Tools/Glim is missing but Tools is there, so the dialog starts one level up. The result has
    // no final slash, unlike the case where the folder itself exists.
    QCOMPARE(InstallPage::browseStartFolder(root + QStringLiteral("/Tools/Glim/")), root + QStringLiteral("/Tools"));
    // Both Gone/Glim and Gone are missing. The search climbs only one level: it goes to Program
    // Files although the folder above Gone exists.
    QCOMPARE(InstallPage::browseStartFolder(root + QStringLiteral("/Gone/Glim/")), programFiles);
    QCOMPARE(InstallPage::browseStartFolder(QString()), programFiles);
    // The test never creates this folder itself, yet the fallback must name one that the dialog
    // can open.
    QVERIFY(QFileInfo(programFiles).isDir());
}

// Each row makes one setStep() call on a new page. The named step becomes done and the next one
// current; the other labels keep their state.
void SetupWindowTest::progressSteps_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QStringList>("expected"); // per label: w(aiting) c(urrent) d(one)
    // An index outside 0 to 4 is ignored, so this row and the next show the starting state: first
    // label current, bar at 0.
    QTest::newRow("-1 changes nothing") << -1 << 0 << QStringList{"c", "w", "w", "w", "w"};
    QTest::newRow("5 changes nothing") << 5 << 0 << QStringList{"c", "w", "w", "w", "w"};
    QTest::newRow("0") << 0 << 20 << QStringList{"d", "c", "w", "w", "w"};
    // Steps 0 and 1 were never reported, and they are not marked afterwards. Label 0 stays current
    // beside label 3. The bar goes to 80, so its values are not spread evenly over the steps.
    QTest::newRow("2 leaves the earlier ones") << 2 << 80 << QStringList{"c", "w", "d", "c", "w"};
    // There is no sixth label to make current after the last step, and the bar is full.
    QTest::newRow("4 marks nothing further") << 4 << 100 << QStringList{"c", "w", "w", "w", "d"};
}

void SetupWindowTest::progressSteps()
{
    QFETCH(int, step);
    QFETCH(int, bar);
    QFETCH(QStringList, expected);
    ProgressPage page;
    QCOMPARE(page.statusText(), QStringLiteral("Preparing installation"));
    page.setStep(step);
    QCOMPARE(page.barValue(), bar);
    const QStringList names{"Preparing", "Copying files", "Registering preview engine", "Creating shortcuts",
                            "Launching Glim..."};
    const QStringList texts = page.stepTexts();
    for (int i = 0; i < 5; ++i) {
        const QString& e = expected[i];
        // Turns the row's letter into the text form of that state. Anything other than d or c
        // counts as waiting.
        const QString form = e == QLatin1String("d")   ? ProgressPage::doneForm(names[i])
                             : e == QLatin1String("c") ? ProgressPage::currentForm(names[i])
                                                       : ProgressPage::waitingForm(names[i]);
        QCOMPARE(texts[i], form);
    }
    // The page starts in install mode, so setting that mode again must not reset the progress made
    // so far.
    page.setUninstallMode(false);
    QCOMPARE(page.stepTexts(), texts);
    // Changing the mode replaces the status and the step names. In the row for step 4 the last
    // label was done, and it must be waiting again here.
    page.setUninstallMode(true);
    QCOMPARE(page.statusText(), QStringLiteral("Preparing uninstallation"));
    QCOMPARE(page.stepTexts().last(), ProgressPage::waitingForm(QStringLiteral("Completing uninstallation")));
    // Changing the mode leaves the bar alone, even though the step labels start over.
    QCOMPARE(page.barValue(), bar);
}

// Checks the title before and after a path is set, the checkbox, and the signal of the button.
void SetupWindowTest::uninstallPage()
{
    UninstallPage page;
    auto* title = page.findChild<QLabel*>(QStringLiteral("titleLabel"));
    QCOMPARE(title->text(), QString());
    QCOMPARE(title->toolTip(), QString());
    // 91 characters in all, too long for the title, which forces the shortening checked below.
    const QString longPath = QStringLiteral("/opt/") + QString(80, QLatin1Char('x')) + QStringLiteral("/Glim/");
    page.setInstallPath(longPath);
    QVERIFY(title->text().startsWith(QStringLiteral("Uninstall from: /opt/")));
    // The title is cut with an ellipsis character while its beginning stays readable. The tooltip
    // keeps the full path, so nothing is lost to the user.
    QVERIFY(title->text().contains(QChar(0x2026)));
    QCOMPARE(title->toolTip(), longPath);
    QVERIFY(!page.removeSettingsChecked());
    QSignalSpy clicked(&page, &UninstallPage::uninstallClicked);
    QTest::mouseClick(page.findChild<CustomButton*>(QStringLiteral("uninstallButton")), Qt::LeftButton);
    // The page does not lock its button after a click: two clicks give two signals, and guarding
    // against a second run is not this page's job.
    QTest::mouseClick(page.findChild<CustomButton*>(QStringLiteral("uninstallButton")), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    auto* box = page.findChild<CustomCheckBox*>();
    // Clicks near the left edge, on the box itself, at half height. Without a position the click
    // would go to the widget's centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(page.removeSettingsChecked());
}

void SetupWindowTest::paintedWidgets()
{
    // A range, a value in it, and the width in pixels that the filled part must have.
    struct Fill {
        int min, max, value, width;
    };
    // The full bar is 300 wide, so 50 of 100 fills 150. A value of 150 stops at 300, and a value
    // equal to the minimum fills nothing, as with 10 in 10 to 100. The range 5 to 5 has no length
    // and must give 0 without a division by zero. 1 of 1000 would be 0.3 pixels and becomes 0.
    for (const Fill& c : {Fill{0, 100, 50, 150}, Fill{0, 100, 0, 0}, Fill{10, 100, 10, 0}, Fill{5, 5, 5, 0},
                          Fill{0, 100, 150, 300}, Fill{0, 1000, 1, 0}}) {
        CustomProgressBar bar;
        bar.setRange(c.min, c.max);
        bar.setValue(c.value);
        QCOMPARE(bar.fillWidth(), c.width);
    }
    CustomCheckBox box(QStringLiteral("Remove settings"));
    // The width follows the font: the text's own width plus a fixed 38 pixels.
    QCOMPARE(box.sizeHint().width(), QFontMetrics(box.font()).horizontalAdvance(box.text()) + 38);
    QVERIFY(box.sizeHint().height() >= 24);
    box.show();
    box.setChecked(true);
    box.repaint();
    // The check mark is animated once the box is shown, so the test keeps the event loop running
    // until the progress reaches its end.
    QTRY_COMPARE(box.checkProgress(), 1.0);
    CustomCheckBox checked(QStringLiteral("x"));
    checked.setChecked(true);
    CustomCheckBox born(QStringLiteral("x"));
    // A new box is unchecked and starts with no progress.
    QCOMPARE(born.checkProgress(), 0.0);
}

// Builds a complete installation by hand, removes it through the window with the settings box
// ticked, and checks each trace separately.
void SetupWindowTest::uninstallWithRemoveSettings()
{
    // An installation as the installer leaves it: files, record, desktop link, the user's settings and data.
    const QString dir = m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/Glim");
    // One file lies in a subfolder, so the removal has to clear nested folders before the
    // installation folder can go.
    const QStringList files{QStringLiteral("Glim"), QStringLiteral("uninst"), QStringLiteral("plugins/7z")};
    for (const QString& rel : files) {
        QDir().mkpath(QFileInfo(dir + QLatin1Char('/') + rel).path());
        // Opening for writing is enough to create an empty file. The temporary QFile closes it at
        // once.
        QVERIFY(QFile(dir + QLatin1Char('/') + rel).open(QIODevice::WriteOnly));
    }
    // Records the same list of files that was just created, so record and disk agree when the
    // uninstallation starts.
    QVERIFY(InstallRecord::writeSysRegistry(dir, files));
    const QString link = m_emu->path() + QStringLiteral("/knownfolders/PublicDesktop/Glim.lnk");
    QDir().mkpath(QFileInfo(link).path());
    QVERIFY(glim::platform::createShellLink(link, dir + QStringLiteral("/Glim")));
    // This path and the next come from QStandardPaths and not from m_emu, so the process
    // environment decides where they lie.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Tovak/Glim/config.ini");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Tovak/Glim/remarks.db");
    for (const QString& f : {config, data}) {
        QDir().mkpath(QFileInfo(f).path());
        QVERIFY(QFile(f).open(QIODevice::WriteOnly));
    }
    // The only key below Software\Tovak. Once it is removed the parent is empty, and the check
    // near the end expects that to be gone too.
    RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim"))
        .setValue(QStringLiteral("x"), glim::platform::RegistryValue::string(QStringLiteral("1")));

    AppContext ctx;
    ctx.uninstall = true;
    ctx.dir_app = dir;
    MainWindow w(ctx);
    QVERIFY(w.init());
    w.show();
    auto* box = w.uninstallPage()->findChild<CustomCheckBox*>();
    // The box has to be ticked before the button is clicked, because the click starts the run.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QTest::mouseClick(w.uninstallPage()->findChild<CustomButton*>(QStringLiteral("uninstallButton")), Qt::LeftButton);
    // The click returns while the run is still going, so the work does not finish inside the click
    // handler.
    QVERIFY(w.isBusy());
    // Keeps processing events while it waits, up to 20 seconds. The results below mean something
    // only once the run is over.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 20000);
    QCOMPARE(w.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(!QFileInfo::exists(link));
    // Looks at the folder that held the file, not just the file, so an empty folder left behind
    // would fail.
    QVERIFY(!QFileInfo::exists(QFileInfo(config).path()));
    QVERIFY(!QFileInfo::exists(QFileInfo(data).path()));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM,
                                 QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim")));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak")));
    QCOMPARE(w.progressPage()->barValue(), 100);
    // It says so, and where, until the user closes it.
    QCOMPARE(w.pageStack()->currentWidget(), static_cast<QWidget*>(w.finishPage()));
    QCOMPARE(w.finishPage()->headline(), QStringLiteral("Glim has been removed"));
    // The folder was passed without a final slash and is shown with one.
    QCOMPARE(w.finishPage()->folder(), dir + QLatin1Char('/'));
    QVERIFY(
        w.finishPage()->findChild<QLabel*>(QStringLiteral("folderLabel"))->text().startsWith(QStringLiteral("From ")));
}

// The installer's logo (also the menu entries' icon) and its window icon are the product's icon, the picture the tray
// and the about dialog show: the same pixels, at the window icon's size within rounding.
void SetupWindowTest::productIcon()
{
    // Both pictures are converted to one format with 16 bits per channel, so the comparison sees
    // pixels and not the way each file stores them.
    const QImage product =
        QImage(QStringLiteral(GLIM_SOURCE_DIR "/resources/icons/256.png")).convertToFormat(QImage::Format_RGBA64);
    QVERIFY(!product.isNull());
    const QImage logo = QImage(QStringLiteral(":/logo.png")).convertToFormat(QImage::Format_RGBA64);
    // Compared on its own first, so a wrong size is reported as such and not just as unequal
    // pictures.
    QCOMPARE(logo.size(), product.size());
    QVERIFY(logo == product);
    // Premultiplied: a transparent pixel's colour is no part of the picture.
    const QImage install = QImage(QStringLiteral(":/install.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Scales the product's icon to the size the window icon really has. The check on the next line
    // then pins that size to 64 by 64.
    const QImage scaled = product.scaled(install.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(install.size(), QSize(64, 64));
    // The largest difference found in any channel of any pixel. A single bad spot counts in full,
    // where an average would hide it.
    int worst = 0;
    for (int y = 0; y < install.height(); ++y) {
        for (int x = 0; x < install.width(); ++x) {
            const QRgb a = install.pixel(x, y);
            const QRgb b = scaled.pixel(x, y);
            // Colour and alpha are treated alike: red 200 against 180 gives 20, and worst rises to
            // 20 if it was lower.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    // Scaling methods round differently, so up to 48 of 255 per channel is accepted. On failure
    // the message gives the value that was reached.
    QVERIFY2(worst <= 48, qPrintable(QString::number(worst)));
}

GLIM_TEST_CLASS(SetupWindowTest)
#include "tst_setupwindow.moc"
