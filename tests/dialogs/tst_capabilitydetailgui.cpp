// Pictures of the capability detail panel under X, light and dark: a manifest capability with its README rendered,
// a custom action with the page's own editors attached, a read-only control, and the empty states.
#include "support/settledgrab.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the directory the pictures go to and makes it on demand. mkpath also succeeds when the
// directory is already there, so each save can call this again.
QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

const char* kReadme = R"(# Acme Converter

Converts **office documents** to plain text for the preview window.

## Usage

1. Select a document in the file manager.
2. Press the trigger key.

See [the project page](https://example.org/acme) or the [local guide](docs/guide.md).

![screenshot](shot.png)

| Option | Meaning |
| --- | --- |
| `--in` | input file |
)";

// Fills the detail record for the manifest capability. The package directory is the temporary
// directory into which the test has written README.md, which gives the panel a README to load.
// Formats and arguments both go beyond their defaults: rtf and wpd are extra formats, and three
// arguments follow the default two.
CapabilityDetailData canonical(const QString& dir)
{
    CapabilityDetailData d;
    d.title = QStringLiteral("Acme Converter");
    d.subtitle = QStringLiteral("Version 1.2.0");
    d.stateText = QStringLiteral("Enabled");
    d.description =
        QStringLiteral("Turns office documents into text. <a href=\"https://example.org/acme\">Homepage</a>");
    d.packageDir = dir;
    d.formats = {"doc", "docx", "odt", "rtf", "wpd"};
    d.defaultFormats = {"doc", "docx", "odt"};
    d.executable = QStringLiteral("/opt/glim/plugins/acme.converter/bin/acme-convert");
    d.arguments = {"--in", "${input_file}", "--format", "plain text", "${use_backslash}"};
    d.defaultArguments = {"--in", "${input_file}"};
    // The executable comes first and the five arguments after it, so the list has six entries.
    d.commandLine = QStringList{d.executable} + d.arguments;
    d.available = true;
    d.editMode = 1;
    d.id = QStringLiteral("acme.converter");
    d.capability = ExtensionCapability::Control;
    d.infoRows = {{"Author", "Acme Labs"}, {"Plugin ID", "acme.converter"}, {"Path", dir}};
    return d;
}

} // namespace

// Each theme row drives one panel through all the states in sequence and saves six pictures,
// twelve over both rows. The states build on each other: a section has to undo what it changed
// (scroll position, trailing widget, footer buttons) before the next picture is taken.
class TestCapabilityDetailGui : public QObject {
    Q_OBJECT
private slots:
    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void screenshots()
    {
        QFETCH(int, theme);
        // QApplication takes ownership of the style, so it is not deleted here. It stays valid
        // until the setStyle call at the end of the test replaces it.
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(theme == 1 ? MaterialStyle::Dark : MaterialStyle::Light);
        // The theme is set twice, on the style and in app_theme. Both must agree, because the
        // colours fetched further down are asked for with the same theme number.
        app_theme::setCurrentTheme(theme);
        const QString themeName = theme == 1 ? QStringLiteral("dark") : QStringLiteral("light");

        // Declared before the window, so it is destroyed after it: the README's directory still
        // exists for as long as the panel does.
        QTemporaryDir dir;
        QFile readme(dir.filePath(QStringLiteral("README.md")));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.write(kReadme);
        // Closing flushes the text to disk before the panel is given the directory.
        readme.close();

        QFrame window;
        window.setFrameStyle(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 14, 0, 6);
        auto* panel = new SettingsWndPluginsDetail(&window);
        layout->addWidget(panel);
        auto* footer = new CapabilityDetailActionsWgt;
        panel->setFooterWidget(footer);
        panel->updateDPR(1.0);
        panel->updateTheme(theme);
        footer->updateDPR(1.0);
        window.resize(560, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Grabs the window and writes one picture for the current theme. A failing check in here
        // returns from the lambda, not from the test function, so the failure is recorded and the
        // later states still run.
        const auto save = [&](const QString& name) {
            const QImage shot = glimtest::settledGrab(&window);
            QVERIFY(!shot.isNull());
            QVERIFY(shot.save(shotsDir() + QStringLiteral("/capability-detail-%1-%2.png").arg(name, themeName)));
            // Drawn in the theme asked for.
            QCOMPARE(qGray(shot.pixel(shot.width() - 30, shot.height() / 2)) < 128, theme == 1);
        };

        // A manifest capability with its README open and rendered.
        setReadmeRenderedPreference(true);
        CapabilityPageHelper::configureDetailEditors(panel, ExtensionCapability::Control, nullptr);
        CapabilityDetailData d = canonical(dir.path());
        d.stateColor = app_theme::getColorForTheme(1, theme);
        panel->setDetail(d);
        footer->setEnabledChecked(true);
        footer->setRemoveVisible(true);
        // The README is not expected to be there as soon as setDetail returns, so the test polls
        // while events run. The click that opens it comes after the load.
        QTRY_VERIFY(panel->readmeState().loaded);
        QTest::mouseClick(panel->findChild<QLabel*>(QStringLiteral("button_readme")), Qt::LeftButton);
        auto* readmeText = panel->findChild<QLabel*>(QStringLiteral("label_readme"));
        // The phrase comes from the link text in kReadme. Waiting for it keeps the picture from
        // being taken before the label has its text.
        QTRY_VERIFY(readmeText->text().contains(QStringLiteral("project page")));
        save(QStringLiteral("canonical-top"));
        auto* area = panel->findChild<QScrollArea*>(QStringLiteral("scrollArea_detail"));
        // Scrolls to the very end for the lower part of the page. The position is put back to 0
        // afterwards, so the following states start at the top.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        save(QStringLiteral("canonical-readme"));
        area->verticalScrollBar()->setValue(0);

        // A custom action: the page's own editors in the trailing area.
        auto* custom = new QWidget;
        auto* column = new QVBoxLayout(custom);
        column->setContentsMargins(0, 0, 0, 0);
        auto* program = new QLineEdit(QStringLiteral("/usr/bin/libreoffice"), custom);
        auto* formats = new CapabilityTagEditor(custom);
        auto* args = new CapabilityArgumentsEditor(custom);
        column->addWidget(new QLabel(QStringLiteral("Executable"), custom));
        column->addWidget(program);
        column->addWidget(new QLabel(QStringLiteral("Formats"), custom));
        column->addWidget(formats);
        column->addWidget(args);
        formats->setValues({"pptx", "xlsx"});
        formats->updateDPR(1.0);
        formats->updateTheme(theme);
        args->setVariables(controlArgumentVariables());
        args->setArguments({"--view", "${input_file}"});
        args->updateDPR(1.0);
        args->updateTheme(theme);
        CapabilityDetailData action;
        action.title = QStringLiteral("Open in LibreOffice");
        action.stateText = QStringLiteral("Custom");
        action.stateColor = app_theme::getColorForTheme(4, theme);
        action.formatsVisible = false;
        action.editMode = 0;
        panel->setDetail(action);
        // The container goes in together with the two editors inside it, after setDetail has put
        // the action's data in place.
        panel->attachEditors(custom, formats, args);
        panel->setCloseAfterSuccessText(true);
        panel->setCloseAfterSuccessVisible(true);
        panel->setCloseAfterSuccessChecked(true);
        footer->setRemoveToolTip(QStringLiteral("Delete"));
        save(QStringLiteral("custom-action"));
        // The panel has to let go of the container before it is deleted. The line edit, the tag
        // editor and the arguments editor are children of the container, so the one delete frees
        // them all.
        panel->setTrailingWidget(nullptr);
        panel->setCloseAfterSuccessVisible(false);
        delete custom;

        // A read-only built-in control: its command as chips.
        CapabilityDetailData builtin;
        builtin.title = QStringLiteral("Reveal in Explorer");
        builtin.stateText = QStringLiteral("Built-in");
        builtin.stateColor = app_theme::getColorForTheme(4, theme);
        builtin.description = QStringLiteral("Shows the previewed file in the file manager.");
        builtin.formats = {"${type_all}"};
        // Here the command line is given directly, with the executable and the argument fields
        // left unset, unlike in the manifest capability above.
        builtin.commandLine = {"explorer", "/select,", "${input_file}",
                               "a very long argument that is elided in the middle of its chip because it is long"};
        panel->setDetail(builtin);
        save(QStringLiteral("builtin"));

        // The empty states.
        footer->setRemoveVisible(false);
        // Two different empty states follow: the one without a selection, then a list state that
        // offers an action button, whose visibility is checked before the picture.
        panel->showEmptyDetail();
        save(QStringLiteral("empty-select"));
        panel->showListState(1, QStringLiteral("Add"));
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("pushButton_detail_empty_action"))->isVisible());
        save(QStringLiteral("empty-none"));

        // The preference, the style and the theme outlive this function, so they are set back for
        // whatever runs next in the same process. Setting Fusion also destroys the MaterialStyle
        // made at the top.
        setReadmeRenderedPreference(false);
        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included at the end
// of this same file.
GLIM_TEST_CLASS(TestCapabilityDetailGui)
#include "tst_capabilitydetailgui.moc"
