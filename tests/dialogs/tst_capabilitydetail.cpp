// The capability detail panel: its widget tree as built, filling by edit mode, the header, the user's edits and
// what they report, the checks before saving, the pages' slots, the info rows, the README section (found, bounded,
// checked, rendered, links), and the capability page helpers that build its record.
#include "extensiontestkit.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/commandtag.h"
#include "settingsdialog/capability/elidedlabel.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/themes/apptheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <sys/stat.h>

namespace {

template <class T = QWidget> T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The nearest ancestor with an own name (Qt's internal ones skipped), "panel" for the panel itself.
QString namedParent(QWidget* w, QWidget* panel)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == panel)
            return QStringLiteral("panel");
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    }
    return QString();
}

QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->placeholderText();
    return QString();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Every worker answer the panel waits for has arrived (its watchers are gone).
bool settled(SettingsWndPluginsDetail& panel)
{
    return panel.findChildren<QFutureWatcherBase*>().isEmpty();
}

CapabilityDetailData canonicalRecord(const QString& dir = QString())
{
    CapabilityDetailData d;
    d.title = QStringLiteral("Acme Converter");
    d.subtitle = QStringLiteral("Version 1.2");
    d.stateText = QStringLiteral("Enabled");
    d.stateColor = app_theme::getColorForTheme(1, 0);
    d.description = QStringLiteral("Turns <b>things</b> into text.");
    d.packageDir = dir;
    d.formats = {"txt", "md"};
    d.defaultFormats = {"txt", "md"};
    d.executable = QStringLiteral("/opt/acme/bin/convert-everything-into-text");
    d.arguments = {"--in", "${input_file}"};
    d.defaultArguments = {"--in", "${input_file}"};
    d.commandLine = QStringList{d.executable} + d.arguments;
    d.available = true;
    d.editMode = 1;
    d.id = QStringLiteral("acme.converter");
    d.capability = ExtensionCapability::Control;
    d.infoRows = {{"Author", "Acme"}, {"Plugin ID", "acme.converter"}};
    return d;
}

// Opens URLs handed to the desktop, for the test to see (nothing is launched).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestCapabilityDetailPanel : public QObject {
    Q_OBJECT
private slots:
    void init() { setReadmeRenderedPreference(false); }

    // The tree as built: object, class, named parent, text, hidden at the end of construction.
    void widgetTree_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidden");
        const QString area = QStringLiteral("scrollArea_detail");
        const auto row = [](const char* object, const char* cls, const QString& parent, const QString& text,
                            bool hidden) {
            QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(cls) << parent << text
                                  << hidden;
        };
        row("scrollArea_detail", "QScrollArea", "panel", "", false);
        row("label_detail_empty_title", "QLabel", area, "Select a capability to view its details", false);
        row("pushButton_detail_empty_action", "QPushButton", area, "", true);
        row("label_hero_title", "ElidedLabel", area, "", true);
        row("label_hero_subtitle", "QLabel", area, "", false);
        row("label_hero_status", "QLabel", area, "", false);
        row("label_title_description", "QLabel", area, "Description", true);
        row("label_detail_description", "QLabel", area, "", true);
        row("verticalSpacer_detail_info_spacer_description", "QWidget", area, "", true);
        row("label_title_formats", "QLabel", area, "Formats", false);
        row("pushButton_reset_extensions", "QPushButton", area, QString(QChar(0xE916)), true);
        row("formatEditor", "CapabilityTagEditor", area, "", true);
        row("lineEdit_formats", "QLineEdit", area, "e.g.: jpg png svg (or *)", true);
        row("verticalSpacer_detail_info_spacer_formats", "QWidget", area, "", false);
        row("widget_header_command", "QWidget", area, "", true);
        row("label_title_command", "QLabel", "widget_header_command", "Command", false);
        row("pushButton_open_command_path", "QPushButton", "widget_header_command", QString(QChar(0xF003)), true);
        row("label_detail_command_path", "QLabel", area, "", true);
        row("verticalSpacer_detail_info_spacer_command", "QWidget", area, "", true);
        row("label_title_executable", "QLabel", area, "Executable", false);
        row("pushButton_browse_executable", "QPushButton", area, "Browse", false);
        row("lineEdit_executable", "QLineEdit", area, "", true);
        row("verticalSpacer_detail_info_spacer_executable", "QWidget", area, "", true);
        row("widget_header_arguments", "QWidget", area, "", false);
        // Hidden with its editor, which hides its children with itself.
        row("lineEdit_arguments", "QLineEdit", "widget_arguments_input_container", "e.g.: \"${input_file}\"", true);
        row("verticalSpacer_detail_info_spacer_arguments", "QWidget", area, "", true);
        row("label_title_property_result", "QLabel", area, "Property result", true);
        row("label_detail_property_result", "QLabel", area, "", true);
        row("verticalSpacer_detail_info_spacer_property_result", "QWidget", area, "", true);
        row("widget_trailing", "QWidget", area, "", true);
        row("widget_behavior", "QWidget", area, "", true);
        row("label_title_behavior", "QLabel", "widget_behavior", "Behavior", false);
        row("widget_behavior_extras", "QWidget", "widget_behavior", "", true);
        row("checkBox_close_after_success", "QCheckBox", "widget_behavior", "Close preview after successful execution",
            true);
        row("checkBox_use_backslash", "QCheckBox", "widget_behavior", "Use backslashes in file paths", true);
        row("checkBox_no_cache", "QCheckBox", "widget_behavior", "Disable output caching", true);
        row("readme_header", "QWidget", area, "", false);
        row("button_readme", "QLabel", "readme_header", "README.md", true);
        row("button_readme_render", "QToolButton", "readme_header", QString(QChar(0xE926)), true);
        row("label_readme", "QLabel", area, "", true);
    }
    void widgetTree()
    {
        QFETCH(QString, object);
        QFETCH(QString, cls);
        QFETCH(QString, parent);
        QFETCH(QString, text);
        QFETCH(bool, hidden);
        SettingsWndPluginsDetail panel;
        const QList<QWidget*> found = panel.findChildren<QWidget*>(object);
        QCOMPARE(found.size(), 1);
        QWidget* w = found.first();
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), cls);
        QCOMPARE(namedParent(w, &panel), parent);
        QCOMPARE(textOf(w), text);
        QCOMPARE(w->isHidden(), hidden);
    }

    // A manifest may carry megabytes in one field: every text the panel shows is cut to a readable size, marked
    // where it was cut, and a short text stays whole.
    void longTextsBounded()
    {
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        const QString huge = QStringLiteral("word ").repeated(800 * 1024);
        d.title = huge;
        d.subtitle = QStringLiteral("line\n").repeated(100000);
        d.description = huge;
        d.infoRows = {{"Author", huge}, {"Plugin ID", "acme.converter"}};
        panel.setDetail(d);
        qsizetype longest = 0;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            longest = qMax(longest, label->text().size());
            if (label->text().size() > 100)
                QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->objectName()));
        }
        QVERIFY2(longest <= 4001, qPrintable(QString::number(longest)));
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->text().count(QLatin1Char('\n')), 0);
        const QString subtitle = child<QLabel>(&panel, "label_hero_subtitle")->text();
        QCOMPARE(subtitle, QStringLiteral("line") + QChar(0x2026));
        const QList<QLabel*> labels = panel.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel* l) { return l->text() == QLatin1String("acme.converter"); }));
        // Many lines are cut by their count as well.
        d.description = QStringLiteral("x\n").repeated(1000);
        panel.setDetail(d);
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->text().count(QLatin1Char('\n')), 39);
    }

    // The information area's order, the empty state, and the flags the panel honours.
    void layoutOrderAndFlags()
    {
        SettingsWndPluginsDetail panel;
        QWidget* info = child(&panel, "label_title_description")->parentWidget();
        QStringList order;
        for (int i = 0; i < info->layout()->count(); ++i) {
            QLayoutItem* item = info->layout()->itemAt(i);
            if (!item->widget()) {
                order << QStringLiteral("<stretch>");
                continue;
            }
            QWidget* w = item->widget();
            order << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        }
        const QStringList expected{"label_title_description",
                                   "label_detail_description",
                                   "verticalSpacer_detail_info_spacer_description",
                                   "QWidget", // the formats header
                                   "formatEditor",
                                   "lineEdit_formats",
                                   "verticalSpacer_detail_info_spacer_formats",
                                   "widget_header_command",
                                   "label_detail_command_path",
                                   "QWidget", // the command chips
                                   "verticalSpacer_detail_info_spacer_command",
                                   "QWidget", // the executable header
                                   "lineEdit_executable",
                                   "verticalSpacer_detail_info_spacer_executable",
                                   "CapabilityArgumentsEditor",
                                   "verticalSpacer_detail_info_spacer_arguments",
                                   "label_title_property_result",
                                   "label_detail_property_result",
                                   "verticalSpacer_detail_info_spacer_property_result",
                                   "QWidget", // the info rows
                                   "widget_trailing",
                                   "widget_behavior",
                                   "QWidget", // the README section
                                   "<stretch>"};
        QCOMPARE(order, expected);
        auto* area = child<QScrollArea>(&panel, "scrollArea_detail");
        QCOMPARE(area->frameShape(), QFrame::NoFrame);
        QVERIFY(area->widgetResizable());
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area->verticalScrollBar()->property("is_readonly"), QVariant(true));
        QVERIFY(child<CapabilityTagEditor>(&panel, "formatEditor")->isEditable() == false); // list state 0
        QCOMPARE(child<ElidedLabel>(&panel, "label_hero_title")->elideMode(), Qt::ElideRight);
        // Texts from plug-ins never open links on their own.
        for (const char* name : {"label_hero_subtitle", "label_detail_description", "label_readme"})
            QVERIFY(!child<QLabel>(&panel, name)->openExternalLinks());
        QVERIFY(child<QToolButton>(&panel, "button_readme_render")->isCheckable());
        QCOMPARE(child<QLabel>(&panel, "label_readme")->textFormat(), Qt::RichText);
        QCOMPARE(child<QLabel>(&panel, "button_readme")->accessibleName(), QStringLiteral("README.md"));
        QVERIFY(child<QCheckBox>(&panel, "checkBox_use_backslash")
                    ->toolTip()
                    .startsWith(QStringLiteral("Use Windows backslashes (\\) in paths expanded")));
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_use_backslash")->toolTip().count(QLatin1Char('\n')), 3);
        // Only the empty state shows.
        panel.resize(500, 400);
        panel.show();
        QVERIFY(child(&panel, "label_detail_empty_title")->isVisible());
        QVERIFY(!child(&panel, "label_title_formats")->isVisible());
        QVERIFY(!child(&panel, "label_hero_status")->isVisible());
    }

    // Which sections the edit modes show.
    void editModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("commandTitle");
        QTest::addColumn<bool>("resets");
        QTest::addColumn<bool>("arguments");
        QTest::addColumn<bool>("noCacheBox");
        QTest::addColumn<int>("chips");
        QTest::newRow("read-only") << 0 << false << "Command" << false << false << false << 3;
        QTest::newRow("read-only but available") << 0 << true << "Path" << true << true << false << 0;
        QTest::newRow("manifest") << 1 << true << "Path" << true << true << false << 0;
        QTest::newRow("library") << 2 << false << "Path" << false << true << false << 0;
        QTest::newRow("converter") << 3 << false << "Path" << false << true << true << 0;
    }
    void editModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, available);
        QFETCH(QString, commandTitle);
        QFETCH(bool, resets);
        QFETCH(bool, arguments);
        QFETCH(bool, noCacheBox);
        QFETCH(int, chips);
        SettingsWndPluginsDetail panel;
        panel.resize(600, 800);
        panel.show();
        CapabilityDetailData d = canonicalRecord();
        d.editMode = mode;
        d.available = available;
        d.arguments = {"--in", "${input_file}", "${use_backslash}"};
        panel.setDetail(d);
        QVERIFY(!child(&panel, "label_detail_empty_title")->isVisible());
        QCOMPARE(child<QLabel>(&panel, "label_title_command")->text(), commandTitle);
        QCOMPARE(child(&panel, "pushButton_reset_extensions")->isVisible(), resets);
        QCOMPARE(panel.argumentsEditor()->isVisible(), arguments);
        QCOMPARE(panel.argumentsEditor()->resetButton()->isVisible(), resets);
        QCOMPARE(panel.findChildren<CommandTag*>().size(), chips);
        QCOMPARE(child(&panel, "checkBox_use_backslash")->isVisible(), arguments);
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_use_backslash")->isChecked(), arguments);
        QCOMPARE(child(&panel, "checkBox_no_cache")->isVisible(), noCacheBox);
        QCOMPARE(child(&panel, "widget_behavior")->isVisible(), arguments);
        QCOMPARE(panel.formatsEditor()->isEditable(), mode != 0 || available);
        QVERIFY(child(&panel, "lineEdit_executable")->isHidden());
        if (arguments) {
            // The path wraps anywhere; its tool tip is the path itself.
            auto* path = child<QLabel>(&panel, "label_detail_command_path");
            QVERIFY(path->isVisible());
            QCOMPARE(path->toolTip(), d.executable);
            QCOMPARE(path->text().remove(QChar(0x200B)), d.executable);
            QVERIFY(path->text().contains(QChar(0x200B)));
            QVERIFY(panel.argumentsEditor()->previewText().startsWith(d.executable));
            QCOMPARE(panel.arguments(), d.arguments);
        } else {
            QVERIFY(child(&panel, "label_detail_command_path")->isHidden());
            QCOMPARE(panel.findChildren<CommandTag*>().first()->text(), d.executable);
        }
        // Switching to nothing selected and back: only the empty state, then the detail again.
        panel.showEmptyDetail();
        QVERIFY(child(&panel, "label_detail_empty_title")->isVisible());
        QVERIFY(!child(&panel, "label_title_formats")->isVisible());
        QVERIFY(panel.findChildren<CommandTag*>().isEmpty() || !panel.findChildren<CommandTag*>().first()->isVisible());
        QCOMPARE(panel.detail().title, QString());
    }

    // Program names and fallbacks of the program-path layout.
    void programFallbacks()
    {
        SettingsWndPluginsDetail panel;
        panel.show();
        CapabilityDetailData d = canonicalRecord();
        d.executable.clear();
        d.storedExecutable = QStringLiteral("/usr/bin/stored");
        panel.setDetail(d);
        QCOMPARE(panel.detail().executable, QStringLiteral("/usr/bin/stored"));
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/usr/bin/stored\n")));
        d.storedExecutable.clear();
        d.commandLine.clear();
        panel.setDetail(d);
        QVERIFY(child(&panel, "widget_header_command")->isHidden());
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("program.exe\n")));
        d.commandLine = {"/from/command", "x"};
        panel.setDetail(d);
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/from/command\n")));
        d.editMode = 0;
        d.available = false;
        d.commandLine.clear();
        panel.setDetail(d);
        QVERIFY(child(&panel, "widget_header_command")->isHidden());
        QVERIFY(panel.findChildren<CommandTag*>().isEmpty());
    }

    // Header placement: title and status in row 0, subtitle below; without a title, the subtitle beside the status.
    void header()
    {
        SettingsWndPluginsDetail panel;
        panel.show();
        auto* title = child<ElidedLabel>(&panel, "label_hero_title");
        auto* subtitle = child<QLabel>(&panel, "label_hero_subtitle");
        auto* status = child<QLabel>(&panel, "label_hero_status");
        auto* grid = qobject_cast<QGridLayout*>(title->parentWidget()->layout());
        const auto position = [grid](QWidget* w) {
            const int index = grid->indexOf(w);
            if (index < 0)
                return QString();
            int r, c, rs, cs;
            grid->getItemPosition(index, &r, &c, &rs, &cs);
            return QStringLiteral("%1,%2,%3").arg(r).arg(c).arg(cs);
        };
        panel.updateTheme(1);
        CapabilityDetailData d = canonicalRecord();
        panel.setDetail(d);
        QCOMPARE(position(title), QStringLiteral("0,0,1"));
        QCOMPARE(position(status), QStringLiteral("0,1,1"));
        QCOMPARE(position(subtitle), QStringLiteral("1,0,2"));
        QCOMPARE(grid->verticalSpacing(), 3);
        QCOMPARE(title->palette().color(QPalette::WindowText), app_theme::getColorForTheme(3, 1));
        QCOMPARE(subtitle->palette().color(QPalette::WindowText), app_theme::getColorForTheme(4, 1));
        QCOMPARE(status->palette().color(QPalette::WindowText), d.stateColor);
        QCOMPARE(status->text(), QStringLiteral("Enabled"));
        d.title = QStringLiteral("   ");
        panel.setDetail(d);
        QVERIFY(title->isHidden());
        QCOMPARE(position(subtitle), QStringLiteral("0,0,1"));
        QCOMPARE(position(status), QStringLiteral("0,1,1"));
        QCOMPARE(position(title), QString());
        QCOMPARE(grid->verticalSpacing(), 0);
        // A blank description hides its section.
        d.description = QStringLiteral("  ");
        panel.setDetail(d);
        QVERIFY(child(&panel, "label_title_description")->isHidden());
        QVERIFY(child(&panel, "verticalSpacer_detail_info_spacer_description")->isHidden());
        panel.setStatusEnabled(false);
        QCOMPARE(status->text(), QStringLiteral("Disabled"));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0x9E, 0x9E, 0x9E));
        // Links: clickable or selectable only, never opened by the label itself.
        d.linksOpenExternally = false;
        panel.setDetail(d);
        QCOMPARE(subtitle->textInteractionFlags(), Qt::TextSelectableByMouse);
        d.linksOpenExternally = true;
        panel.setDetail(d);
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        QVERIFY(!subtitle->openExternalLinks());
    }

    // Links in description and info rows: web addresses only, through the panel.
    void linkSchemes()
    {
        UrlCatcher catcher;
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        d.infoRows = {{"Homepage", "<a href=\"https://example.org/x\">site</a>"}};
        panel.setDetail(d);
        auto* description = child<QLabel>(&panel, "label_detail_description");
        for (const char* link : {"file:///usr/bin/xterm", "mailto:a@b.c", "ftp://example.org/", "javascript:alert(1)",
                                 "https://example.org/ok", "HTTP://example.org/up"})
            emit description->linkActivated(QString::fromLatin1(link));
        emit panel.infoRows().first().detailLabel->linkActivated(QStringLiteral("file:///etc/passwd"));
        emit panel.infoRows().first().detailLabel->linkActivated(QStringLiteral("https://example.org/x"));
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl("https://example.org/ok"), QUrl("http://example.org/up"),
                                              QUrl("https://example.org/x")}));
    }

    // Metrics at a ratio of 1.5.
    void metrics()
    {
        SettingsWndPluginsDetail panel;
        panel.updateDPR(1.5);
        panel.setDetail(canonicalRecord());
        auto* reset = child<QPushButton>(&panel, "pushButton_reset_extensions");
        QCOMPARE(reset->size(), QSize(45, 45));
        QCOMPARE(reset->font().pixelSize(), 33);
        QCOMPARE(child(&panel, "lineEdit_formats")->height(), 45);
        QCOMPARE(child(&panel, "lineEdit_executable")->font().pixelSize(), 18);
        QCOMPARE(child(&panel, "label_hero_title")->font().pixelSize(), 22);
        QCOMPARE(child(&panel, "label_hero_title")->font().weight(), QFont::Bold);
        QCOMPARE(child(&panel, "label_hero_status")->font().pixelSize(), 16);
        QCOMPARE(child(&panel, "verticalSpacer_detail_info_spacer_formats")->height(), 12);
        auto* commandTitle = child<QLabel>(&panel, "label_title_command");
        QVERIFY(commandTitle->font().bold());
        QCOMPARE(commandTitle->width(),
                 int(QFontMetricsF(commandTitle->font()).horizontalAdvance(QStringLiteral("Path")) + 9));
        // The title's width follows its text on the next filling.
        CapabilityDetailData readOnly = canonicalRecord();
        readOnly.editMode = 0;
        readOnly.available = false;
        panel.setDetail(readOnly);
        QCOMPARE(commandTitle->width(),
                 int(QFontMetricsF(commandTitle->font()).horizontalAdvance(QStringLiteral("Command")) + 9));
        QCOMPARE(child(&panel, "widget_behavior")->layout()->contentsMargins().top(), 19);
        QCOMPARE(panel.infoRows().first().openPathButton->size(), QSize(45, 45));
    }

    // The formats line and editor report user edits once; resets report only themselves.
    void formatEdits()
    {
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        d.formats = {"txt"};
        d.defaultFormats = {"md", "txt"};
        panel.setDetail(d);
        auto* reset = child<QPushButton>(&panel, "pushButton_reset_extensions");
        QVERIFY(reset->isEnabled());
        QSignalSpy edited(&panel, &SettingsWndPluginsDetail::sigFormatsEdited);
        QSignalSpy resetSpy(&panel, &SettingsWndPluginsDetail::sigFormatsReset);
        auto* line = child<QLineEdit>(&panel, "lineEdit_formats");
        line->setText(QStringLiteral("JPG, .png\uFF1Bsvg"));
        emit line->textEdited(line->text());
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0).at(0).toStringList(), (QStringList{"jpg", "png", "svg"}));
        QCOMPARE(panel.formatsEditor()->values(), (QStringList{"jpg", "png", "svg"}));
        QCOMPARE(panel.formats(), (QStringList{"jpg", "png", "svg"}));
        // The defaults in another order: no reset offered.
        line->setText(QStringLiteral("txt md"));
        emit line->textEdited(line->text());
        QVERIFY(!reset->isEnabled());
        // Through the editor: the line follows without a signal of its own.
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("pdf"));
        QVERIFY(panel.formatsEditor()->commitInput());
        QCOMPARE(edited.size(), 3);
        QCOMPARE(line->text(), QStringLiteral("txt; md; pdf"));
        QVERIFY(reset->isEnabled());
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("left over"));
        reset->click();
        QCOMPARE(resetSpy.size(), 1);
        QCOMPARE(edited.size(), 3);
        QCOMPARE(panel.formatsEditor()->values(), d.defaultFormats);
        QVERIFY(panel.formatsEditor()->inputLine()->text().isEmpty());
        QCOMPARE(line->text(), QStringLiteral("md; txt"));
        QVERIFY(!reset->isEnabled());
        QCOMPARE(panel.detail().formats, QStringList{"txt"}); // the shown record keeps what the page gave
    }

    // Arguments: edits that change the list, resets, setArgumentsText, and the behaviour boxes.
    void argumentEdits()
    {
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        d.arguments = {"-x"};
        panel.setDetail(d);
        CapabilityArgumentsEditor* args = panel.argumentsEditor();
        QVERIFY(args->resetButton()->isEnabled());
        QSignalSpy edited(&panel, &SettingsWndPluginsDetail::sigArgumentsEdited);
        QSignalSpy reset(&panel, &SettingsWndPluginsDetail::sigArgumentsReset);
        QSignalSpy noCache(&panel, &SettingsWndPluginsDetail::sigNoCacheToggled);
        args->lineEdit()->setText(QStringLiteral(" -x "));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QCOMPARE(edited.size(), 0); // the same list
        args->lineEdit()->setText(QStringLiteral("--in ${input_file}"));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QCOMPARE(edited.size(), 1);
        QVERIFY(!args->resetButton()->isEnabled()); // now the defaults
        // The backslash box drives the editor, which reports the new list.
        auto* slash = child<QCheckBox>(&panel, "checkBox_use_backslash");
        slash->setChecked(true);
        QCOMPARE(edited.last().at(0).toStringList(), (QStringList{"--in", "${input_file}", "${use_backslash}"}));
        // Typed token: the box follows without a signal loop.
        slash->setChecked(false);
        args->lineEdit()->setText(QStringLiteral("a ${use_backslash}"));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QVERIFY(slash->isChecked());
        args->resetButton()->setEnabled(true);
        args->resetButton()->click();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(edited.last().at(0).toStringList(), d.defaultArguments);
        QCOMPARE(panel.detail().arguments, d.defaultArguments);
        QCOMPARE(args->text(), QStringLiteral("--in ${input_file}"));
        // setArgumentsText reports a changed list once.
        const qsizetype before = edited.size();
        panel.setArgumentsText(QStringLiteral("--in ${input_file}"));
        QCOMPARE(edited.size(), before);
        panel.setArgumentsText(QStringLiteral("-q"));
        QCOMPARE(edited.size(), before + 1);
        QCOMPARE(panel.arguments(), QStringList{"-q"});
        // No-cache typed: ignored for a library plug-in, checks the box for a converter.
        for (int mode : {2, 3}) {
            d.editMode = mode;
            d.available = false;
            d.id = QStringLiteral("legacy.%1").arg(mode);
            d.noCache = false;
            panel.setDetail(d);
            noCache.clear();
            args->lineEdit()->setText(QStringLiteral("x ${no_cache}"));
            emit args->lineEdit()->textEdited(args->lineEdit()->text());
            QCOMPARE(child<QCheckBox>(&panel, "checkBox_no_cache")->isChecked(), mode == 3);
            QCOMPARE(noCache.size(), mode == 3 ? 1 : 0);
            QCOMPARE(panel.detail().noCache, mode == 3);
        }
        // Showing a stored list with the token reports nothing.
        noCache.clear();
        d.arguments = {"*GLIM_NO_CACHE*"};
        d.id = QStringLiteral("legacy.other");
        panel.setDetail(d);
        QCOMPARE(noCache.size(), 0);
        // The box itself.
        child<QCheckBox>(&panel, "checkBox_no_cache")->setChecked(true);
        QCOMPARE(noCache.size(), 1);
        panel.setNoCacheChecked(false);
        QCOMPARE(noCache.size(), 1);
        QVERIFY(!panel.isNoCacheChecked());
        QVERIFY(!panel.detail().noCache);
    }

    // Checks before saving and pointing at the failing field.
    void validation()
    {
        SettingsWndPluginsDetail panel;
        panel.setFormatValidator([](const QString& entry, QString*, QString* error) {
            if (entry == QLatin1String("exe")) {
                *error = QStringLiteral("exe is refused");
                return false;
            }
            return true;
        });
        panel.setDetail(canonicalRecord());
        SettingsValidationIssue context;
        context.page = 1;
        context.extensionId = QStringLiteral("acme.converter");
        context.displayName = QStringLiteral("Acme");
        SettingsValidationIssue issue;
        QVERIFY(panel.validate(context, &issue));
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("exe"));
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.message, QStringLiteral("exe is refused"));
        QCOMPARE(issue.page, 1);
        QCOMPARE(issue.displayName, QStringLiteral("Acme"));
        QVERIFY(!panel.validate(context, nullptr));
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("ok"));
        QVERIFY(panel.validate(context, nullptr));
        QCOMPARE(panel.formatsEditor()->values().last(), QStringLiteral("ok"));
        // Read-only formats with text left over pass.
        CapabilityDetailData readOnly = canonicalRecord();
        readOnly.editMode = 0;
        readOnly.available = false;
        panel.setDetail(readOnly);
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("exe"));
        QVERIFY(panel.validate(context, &issue));
        // A shown empty executable fails with field 1, unless a custom editor stands in for it.
        child(&panel, "lineEdit_executable")->show();
        issue = SettingsValidationIssue();
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.field, 1);
        QCOMPARE(issue.message, QStringLiteral("Plugin executable cannot be empty."));
        QWidget custom;
        CapabilityTagEditor customFormats;
        CapabilityArgumentsEditor customArgs;
        panel.attachEditors(&custom, &customFormats, &customArgs);
        QCOMPARE(panel.attachedCustomEditor(), &custom);
        QVERIFY(panel.validate(context, &issue));
        customFormats.inputLine()->setText(QStringLiteral("."));
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.message, QStringLiteral("Format cannot be empty"));
        panel.setTrailingWidget(nullptr);
        custom.setParent(nullptr);
    }

    void focusIssue()
    {
        QWidget window;
        auto* panel = new SettingsWndPluginsDetail(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        panel->setDetail(canonicalRecord());
        SettingsValidationIssue issue;
        issue.field = 0;
        issue.message = QStringLiteral("Look here");
        QSignalSpy refused(panel->formatsEditor(), &CapabilityTagEditor::sigValidationError);
        panel->focusIssue(issue);
        QTRY_VERIFY(panel->formatsEditor()->inputLine()->hasFocus());
        QCOMPARE(panel->formatsEditor()->errorText(), QStringLiteral("Look here"));
        QCOMPARE(refused.size(), 1);
        issue.field = 2;
        panel->focusIssue(issue);
        QTRY_VERIFY(panel->argumentsEditor()->lineEdit()->hasFocus());
        // With a custom editor attached, field 1 goes to it.
        auto* custom = new QLineEdit;
        panel->attachEditors(custom, nullptr, nullptr);
        issue.field = 1;
        panel->focusIssue(issue);
        QTRY_VERIFY(custom->hasFocus());
        issue.field = 9;
        panel->focusIssue(issue);
        QVERIFY(custom->hasFocus());
        panel->setTrailingWidget(nullptr);
        delete custom;
    }

    // Browse and typed executables: the chooser's answer is taken, a cancel changes nothing.
    void executable()
    {
        SettingsWndPluginsDetail panel;
        panel.setDetail(canonicalRecord());
        auto* line = child<QLineEdit>(&panel, "lineEdit_executable");
        QSignalSpy edited(&panel, &SettingsWndPluginsDetail::sigLegacyExecutableEdited);
        QString answer;
        QString askedTitle;
        panel.setExecutableChooser([&](QWidget*, const QString& title, const QString&) {
            askedTitle = title;
            return answer;
        });
        auto* browse = child<QPushButton>(&panel, "pushButton_browse_executable");
        browse->click();
        QCOMPARE(askedTitle, QStringLiteral("Choose executable"));
        QCOMPARE(edited.size(), 0);
        QVERIFY(line->text().isEmpty());
        answer = QStringLiteral("/definitely/not/here");
        browse->click();
        QCOMPARE(edited.size(), 1);
        QCOMPARE(line->text(), answer);
        QTRY_COMPARE(line->toolTip(), QStringLiteral("[Warning] The executable file does not exist."));
        line->setText(QStringLiteral("  /bin/sh  "));
        emit line->textEdited(line->text());
        QCOMPARE(edited.last().at(0).toString(), QStringLiteral("/bin/sh"));
        QTRY_VERIFY(line->toolTip().isEmpty());
        line->setText(QStringLiteral("   "));
        emit line->textEdited(line->text());
        QCOMPARE(edited.size(), 2);
        // The preview's program name follows the field.
        line->setText(QStringLiteral("/bin/echo"));
        panel.refreshArgumentsProgramName();
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/bin/echo\n")));
    }

    // Empty states, the primary action, the footer and the pages' slots.
    void statesAndSlots()
    {
        SettingsWndPluginsDetail panel;
        panel.show();
        auto* title = child<QLabel>(&panel, "label_detail_empty_title");
        auto* action = child<QPushButton>(&panel, "pushButton_detail_empty_action");
        struct Case {
            int state;
            const char* actionText;
            const char* title;
            bool button;
        };
        const Case cases[] = {{1, "", "No capabilities", false},
                              {0, "Add", "Select a capability to view its details", false},
                              {1, "Add", "No capabilities", true},
                              {2, "Add", "No results", true},
                              {7, "", "", false}};
        for (const Case& c : cases) {
            panel.showListState(c.state, QString::fromLatin1(c.actionText));
            QCOMPARE(title->text(), QString::fromLatin1(c.title));
            QCOMPARE(action->isVisible(), c.button);
        }
        QSignalSpy primary(&panel, &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested);
        action->click();
        QCOMPARE(primary.size(), 1);
        // The record survives a list state.
        panel.setDetail(canonicalRecord());
        panel.showListState(2);
        QCOMPARE(panel.detail().title, QStringLiteral("Acme Converter"));

        // Footer: set twice stays, null removes without deleting.
        auto* footer = new CapabilityDetailActionsWgt;
        panel.setFooterWidget(footer);
        panel.setFooterWidget(footer);
        QCOMPARE(footer->parentWidget(), &panel);
        QCOMPARE(panel.layout()->indexOf(footer), 1);
        QCOMPARE(footer->layout()->contentsMargins().right(), 16);
        panel.setFooterWidget(nullptr);
        QVERIFY(footer->isHidden());
        QVERIFY(!footer->parentWidget());
        QCOMPARE(panel.layout()->indexOf(footer), -1);
        delete footer;

        // Trailing area: the same widget twice stays; null hides the area and releases the widget.
        auto* extra = new QLabel(QStringLiteral("page editor"));
        panel.setTrailingWidget(extra);
        QWidget* trailing = child(&panel, "widget_trailing");
        QCOMPARE(extra->parentWidget(), trailing);
        panel.setTrailingWidget(extra);
        QCOMPARE(trailing->layout()->count(), 1);
        panel.setTrailingWidget(nullptr);
        QVERIFY(trailing->isHidden());
        QVERIFY(!extra->parentWidget());
        QVERIFY(extra->isHidden());
        // Behaviour extras keep the behaviour section shown.
        SettingsWndPluginsDetail fresh;
        QVERIFY(child(&fresh, "widget_behavior")->isHidden());
        fresh.setExtraSection(extra);
        QVERIFY(!child(&fresh, "widget_behavior")->isHidden());
        QCOMPARE(extra->parentWidget(), child(&fresh, "widget_behavior_extras"));
        fresh.setExtraSection(nullptr);
        QVERIFY(child(&fresh, "widget_behavior")->isHidden());
        delete extra;
        // The close-after-success box: texts, set without a signal, toggled with one.
        QSignalSpy closeSpy(&panel, &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled);
        panel.setCloseAfterSuccessText(true);
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_close_after_success")->text(),
                 QStringLiteral("Close preview after successful launch"));
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_close_after_success")->toolTip().count(QLatin1Char('\n')), 2);
        panel.setCloseAfterSuccessChecked(true);
        QVERIFY(panel.isCloseAfterSuccessChecked());
        QCOMPARE(closeSpy.size(), 0);
        panel.setCloseAfterSuccessVisible(true);
        QVERIFY(!child(&panel, "widget_behavior")->isHidden());
        child<QCheckBox>(&panel, "checkBox_close_after_success")->click();
        QCOMPARE(closeSpy.size(), 1);
        QCOMPARE(closeSpy.at(0).at(0).toBool(), false);
    }

    // Info rows: shown while title and value are not blank; surplus rows hidden and cleared; a "Path" row reveals
    // exactly its own path, without the break characters.
    void infoRows()
    {
        SettingsWndPluginsDetail panel;
        panel.show();
        QStringList revealed;
        panel.setPathRevealer([&](const QString& path) { revealed << path; });
        CapabilityDetailData d = canonicalRecord();
        d.infoRows = {{"Author", "Acme"},
                      {"Path", "/opt/\u200Bacme/\u200Bplug"},
                      {"Blank", "  "},
                      {"Released", "2024"},
                      {"Plugin ID", "acme"}};
        panel.setDetail(d);
        QCOMPARE(panel.infoRows().size(), 5);
        const auto visibleTitles = [&panel] {
            QStringList out;
            for (const DetailInfoRow& row : panel.infoRows())
                if (row.container->isVisible())
                    out << row.titleLabel->text();
            return out;
        };
        QCOMPARE(visibleTitles(), (QStringList{"Author", "Path", "Released", "Plugin ID"}));
        QVERIFY(panel.infoRows()[1].openPathButton->isVisible());
        QVERIFY(!panel.infoRows()[0].openPathButton->isVisible());
        panel.infoRows()[1].openPathButton->click();
        QCOMPARE(revealed, QStringList{"/opt/acme/plug"});
        d.infoRows = {{"Path", "/srv/other"}, {"Author", "B"}, {"Plugin ID", "b"}};
        panel.setDetail(d);
        QCOMPARE(panel.infoRows().size(), 5);
        QCOMPARE(visibleTitles(), (QStringList{"Path", "Author", "Plugin ID"}));
        QVERIFY(panel.infoRows()[3].titleLabel->text().isEmpty());
        QVERIFY(panel.infoRows()[4].detailLabel->text().isEmpty());
        QVERIFY(!panel.infoRows()[1].openPathButton->isVisible());
        revealed.clear();
        panel.infoRows()[0].openPathButton->click();
        QCOMPARE(revealed, QStringList{"/srv/other"});
        // The command path's button reveals the shown executable.
        revealed.clear();
        child<QPushButton>(&panel, "pushButton_open_command_path")->click();
        QCOMPARE(revealed, QStringList{d.executable});
        // Without links, the values are only selectable.
        d.linksOpenExternally = false;
        panel.setDetail(d);
        QCOMPARE(panel.infoRows()[0].detailLabel->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(!panel.infoRows()[0].detailLabel->openExternalLinks());
    }

    void formatText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("mixed") << " JPG, .png;gif\n.jpg " << QStringList{"jpg", "png", "gif"};
        QTest::newRow("full-width") << "psd\uFF0Ctif\uFF1Bbmp" << QStringList{"psd", "tif", "bmp"};
        QTest::newRow("tab separates") << "a\tb" << QStringList{"a", "b"};
        QTest::newRow("two dots dropped") << "..jpg png" << QStringList{"png"};
        QTest::newRow("lone dot dropped") << "gif . jpg" << QStringList{"gif", "jpg"};
        QTest::newRow("blank") << "  ;, " << QStringList{};
    }
    void formatText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, formats);
        QCOMPARE(parseFormatsText(text), formats);
        // The line shows the list joined; reading that text again gives the same list.
        QCOMPARE(parseFormatsText(formats.join(QStringLiteral("; "))), formats);
    }

    void sameFormatsTable()
    {
        QVERIFY(sameFormats({"png", "jpg"}, {"jpg", "png"}));
        QVERIFY(sameFormats({"PNG", "jpg"}, {"jpg", "PNG"}));
        QVERIFY(!sameFormats({"jpg"}, {"jpg", "jpg"}));
        QVERIFY(!sameFormats({"Jpg"}, {"jpg"}));
        QVERIFY(sameFormats({}, {}));
    }
};

class TestCapabilityReadme : public QObject {
    Q_OBJECT
private slots:
    void init() { setReadmeRenderedPreference(false); }

    void displayable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("plain") << QByteArray("# Title\r\n\tText\n") << true;
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFhi") << true;
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9 \xE2\x9C\x93") << true;
        QTest::newRow("bad utf-8") << QByteArray("caf\xC3") << false;
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("nul") << QByteArray("a\0b", 3) << false;
        QTest::newRow("escape") << QByteArray("a\x1B[31m") << false;
        QTest::newRow("delete") << QByteArray("a\x7F") << false;
        QTest::newRow("next line") << QByteArray("a\xC2\x85") << false;
    }
    void displayable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QCOMPARE(isDisplayableReadme(bytes), ok);
    }

    // What a folder shows: the 1 MiB bound, checks, letter case, sub-folders, catalogue entries.
    void lookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shown");
        QByteArray mib(1048576, 'a');
        mib[0] = '#';
        QTest::newRow("exactly 1 MiB") << "README.md" << mib << 0 << true;
        QTest::newRow("1 MiB + 1") << "README.md" << (mib + "b") << 0 << false;
        QTest::newRow("other case") << "readme.MD" << QByteArray("# hi") << 0 << true;
        QTest::newRow("sub-folder") << "docs/README.md" << QByteArray("# hi") << 0 << false;
        QTest::newRow("empty") << "README.md" << QByteArray() << 0 << false;
        QTest::newRow("bad utf-8") << "README.md" << QByteArray("\xFF\xFE") << 0 << false;
        QTest::newRow("nul") << "README.md" << QByteArray("a\0b", 3) << 0 << false;
        QTest::newRow("catalogue entry") << "README.md" << QByteArray("# hi") << 1 << false;
    }
    void lookup()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QVERIFY(writeFile(dir.filePath(name), bytes));
        SettingsWndPluginsDetail panel;
        panel.resize(500, 600);
        panel.show();
        CapabilityDetailData d = canonicalRecord(dir.path());
        d.kind = kind;
        panel.setDetail(d);
        QTRY_VERIFY(settled(panel));
        QCOMPARE(panel.readmeState().loaded, shown);
        QCOMPARE(child(&panel, "button_readme")->isVisible(), shown);
        if (shown)
            QCOMPARE(panel.readmeState().bytes, bytes);
    }

    // A FIFO in the README's place is never waited on.
    void fifoIsSkipped()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("README.md")));
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        SettingsWndPluginsDetail panel;
        panel.setDetail(canonicalRecord(dir.path()));
        QTRY_VERIFY(settled(panel));
        QVERIFY(!panel.readmeState().loaded);
    }

    // Opening, switching modes, the shared preference, and what stays when the same detail is shown again.
    void disclosureAndModes()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("README.md"), "# Acme\n\nSee [the site](https://example.org/acme).\n"));
        SettingsWndPluginsDetail panel;
        panel.resize(500, 600);
        panel.show();
        const CapabilityDetailData d = canonicalRecord(dir.path());
        panel.setDetail(d);
        QTRY_VERIFY(panel.readmeState().loaded);
        auto* disclosure = child<QLabel>(&panel, "button_readme");
        auto* text = child<QLabel>(&panel, "label_readme");
        auto* toggle = child<QToolButton>(&panel, "button_readme_render");
        QVERIFY(!text->isVisible());
        QVERIFY(!toggle->isVisible());
        // Right button and a release outside do nothing; a left click opens.
        QTest::mouseClick(disclosure, Qt::RightButton);
        QVERIFY(!panel.readmeState().expanded);
        QTest::mousePress(disclosure, Qt::LeftButton);
        QTest::mouseRelease(disclosure, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!panel.readmeState().expanded);
        QTest::mouseClick(disclosure, Qt::LeftButton);
        QVERIFY(panel.readmeState().expanded);
        QVERIFY(text->isVisible() && toggle->isVisible());
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->text().startsWith(QStringLiteral("# Acme")));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show rendered Markdown"));
        // Space held down toggles once.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), false);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(disclosure, &press);
        QApplication::sendEvent(disclosure, &repeat);
        QApplication::sendEvent(disclosure, &repeat);
        QVERIFY(!panel.readmeState().expanded);
        QApplication::sendEvent(disclosure, &press);
        QVERIFY(panel.readmeState().expanded);
        // Rendered: the preference follows, for every panel.
        toggle->click();
        QVERIFY(readmeRenderedPreference());
        QCOMPARE(text->textFormat(), Qt::RichText);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show Markdown source"));
        QTRY_VERIFY(text->text().contains(QStringLiteral("https://example.org/acme")));
        // The same detail again keeps it open and rendered; a changed subtitle resets it.
        panel.setDetail(d);
        QVERIFY(panel.readmeState().expanded && panel.readmeState().rendered);
        CapabilityDetailData other = d;
        other.subtitle = QStringLiteral("Version 2");
        panel.setDetail(other);
        QVERIFY(!panel.readmeState().expanded);
        QTRY_VERIFY(panel.readmeState().loaded);
        QVERIFY(panel.readmeState().rendered); // the process-wide choice
        // Another panel opened later takes the preference too; switching it back to source there is seen here on
        // the next opening.
        SettingsWndPluginsDetail second;
        second.show();
        second.setDetail(d);
        QTRY_VERIFY(second.readmeState().loaded);
        QVERIFY(second.readmeState().rendered);
        QTest::mouseClick(child<QLabel>(&second, "button_readme"), Qt::LeftButton);
        child<QToolButton>(&second, "button_readme_render")->click();
        QVERIFY(!readmeRenderedPreference());
        QTest::mouseClick(disclosure, Qt::LeftButton);
        QVERIFY(!panel.readmeState().rendered);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        // Theme changes re-render from the stored bytes.
        toggle->click();
        panel.updateTheme(1);
        QTRY_VERIFY(text->text().contains(app_theme::getColorForTheme(10, 1).name(), Qt::CaseInsensitive));
    }

    // Rendered links: web addresses coloured and opened; relative, mail and file links plain and inert; no images;
    // raw HTML shown as text.
    void renderedContent()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("README.md"), "# Title\n\n"
                                                     "[web](https://example.org/a) "
                                                     "[plain](http://example.org/b) "
                                                     "[guide](docs/guide.md) "
                                                     "[mail](mailto:x@example.org) "
                                                     "[local](file:///usr/bin/xterm)\n\n"
                                                     "![shot](shot.png) ![remote](https://example.org/i.png)\n\n"
                                                     "<b>raw</b> <img src=x onerror=alert(1)>\n"));
        setReadmeRenderedPreference(true);
        UrlCatcher catcher;
        SettingsWndPluginsDetail panel;
        panel.show();
        panel.setDetail(canonicalRecord(dir.path()));
        QTRY_VERIFY(panel.readmeState().loaded);
        auto* text = child<QLabel>(&panel, "label_readme");
        QTRY_VERIFY(text->text().contains(QStringLiteral("Title")));
        const QString html = text->text();
        QVERIFY(html.contains(QStringLiteral("href=\"https://example.org/a\"")));
        QVERIFY(html.contains(QStringLiteral("href=\"http://example.org/b\"")));
        for (const char* gone : {"docs/guide.md", "mailto:", "file://", "<img", "shot.png", "i.png"})
            QVERIFY2(!html.contains(QString::fromLatin1(gone), Qt::CaseInsensitive), gone);
        QCOMPARE(html.count(QStringLiteral("<a ")), 2);
        QVERIFY(html.contains(app_theme::getColorForTheme(10, 0).name(), Qt::CaseInsensitive));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;raw&lt;/b&gt;")));
        for (const char* link : {"https://example.org/a", "file:///usr/bin/xterm", "docs/guide.md", "mailto:x@y"})
            emit text->linkActivated(QString::fromLatin1(link));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://example.org/a")});
    }
};

class TestCapabilityPageHelper : public QObject {
    Q_OBJECT
private slots:
    void variables()
    {
        QCOMPARE(controlArgumentVariables(),
                 (QStringList{"${input_file}", "${use_backslash}", "${glim_dir}", "${glim_exe}", "${glimviewer_exe}",
                              "${theme}", "${lang}", "${screenshot}"}));
        QCOMPARE(&controlArgumentVariables(), &controlArgumentVariables());
        QCOMPARE(
            CapabilityPageHelper::propertyArgumentVariables(),
            (QStringList{"${input_file}", "${output_file}", "${output_dir}", "${theme}", "${lang}", "${screenshot}"}));
        SettingsWndPluginsDetail panel;
        CapabilityPageHelper::configureDetailEditors(&panel, ExtensionCapability::Property, nullptr);
        panel.setDetail(canonicalRecord());
        QCOMPARE(panel.argumentsEditor()->variables().size(), 6);
        CapabilityPageHelper::configureDetailEditors(&panel, ExtensionCapability::Control, nullptr);
        QCOMPARE(panel.argumentsEditor()->variables(),
                 QStringList(controlArgumentVariables().mid(0, 1) + controlArgumentVariables().mid(2)));
        CapabilityPageHelper::configureDetailEditors(nullptr, ExtensionCapability::Control, nullptr);
    }

    // A control or property plug-in that runs a Windows script shows off, with the reason first among its rows.
    void windowsScriptDetail_data()
    {
        QTest::addColumn<int>("capability");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("runs");
        const int control = int(ExtensionCapability::Control);
        const int property = int(ExtensionCapability::Property);
        QTest::newRow("control program") << control << "/opt/acme/run"
                                         << "" << true;
        QTest::newRow("control batch file") << control << "/opt/acme/run.bat"
                                            << "" << false;
        QTest::newRow("property PowerShell entry") << property << "pwsh"
                                                   << "props.PS1" << false;
        QTest::newRow("property Python entry") << property << "/usr/bin/python3"
                                               << "props.py" << true;
    }
    void windowsScriptDetail()
    {
        QFETCH(int, capability);
        QFETCH(QString, command);
        QFETCH(QString, entry);
        QFETCH(bool, runs);
        ExtensionRecord record;
        record.id = QStringLiteral("acme.tool");
        record.name = QStringLiteral("Acme Tool");
        record.state.enabled = true;
        ExtensionInvocation invocation;
        invocation.command = command;
        invocation.entry = entry;
        record.invocations.insert(ExtensionCapability(capability), invocation);
        const QList<ExtensionRecord> records{record};
        CapabilityOverrideDraft draft;
        const CapabilityPageHelper::DetailOptions options{true, false};
        const CapabilityDetailData d = CapabilityPageHelper::buildCapabilityDetail(
            &records, nullptr, &draft, record.id, ExtensionCapability(capability), {}, 0, &options);
        QCOMPARE(d.stateText, runs ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        QCOMPARE(d.infoRows.value(0).first == QStringLiteral("Cannot run here"), !runs);
        QCOMPARE(CapabilityPageHelper::cannotRunReason(record, ExtensionCapability(capability)).isEmpty(), runs);
        if (!runs)
            QVERIFY(d.infoRows.value(0).second.contains(QStringLiteral("cmd.exe")));
    }

    // Records found and not found, with the draft's pending values; a real state service for manifest defaults.
    void buildDetail()
    {
        ExtensionRecord record;
        record.id = QStringLiteral("acme.tool");
        record.name = QStringLiteral("Acme Tool");
        record.version = QStringLiteral("2.1");
        record.author = QStringLiteral("Acme");
        record.description = QStringLiteral("Does things");
        record.extensions = {"txt", "md"};
        record.state.packageRoot = QStringLiteral("/plugins/acme.tool");
        record.state.enabled = true;
        ExtensionInvocation control;
        control.command = QStringLiteral("/usr/bin/python3");
        control.entry = QStringLiteral("run.py");
        control.arguments = {"${input_file}"};
        record.invocations.insert(ExtensionCapability::Control, control);
        ExtensionInvocation property = control;
        property.resultSchema = 1;
        record.invocations.insert(ExtensionCapability::Property, property);
        const QList<ExtensionRecord> records{record};
        CapabilityOverrideDraft draft;
        const CapabilityPageHelper::DetailOptions controls{true, false};
        const CapabilityPageHelper::DetailOptions properties{true, true};

        CapabilityDetailData d = CapabilityPageHelper::buildCapabilityDetail(
            &records, nullptr, &draft, record.id, ExtensionCapability::Control,
            {{"extensions", QStringList{"log"}}, {"enabled", false}}, 1, &controls);
        QVERIFY(d.available);
        QCOMPARE(d.kind, 0);
        QCOMPARE(d.stateText, QStringLiteral("Disabled"));
        QCOMPARE(d.stateColor, app_theme::getColorForTheme(4, 1));
        QCOMPARE(d.subtitle, QStringLiteral("Version 2.1"));
        QCOMPARE(d.packageDir, record.state.packageRoot);
        QCOMPARE(d.formats, QStringList{"log"});
        QCOMPARE(d.defaultFormats, (QStringList{"txt", "md"}));
        QCOMPARE(d.executable, control.command);
        QCOMPARE(d.commandLine, (QStringList{"/usr/bin/python3", "run.py", "${input_file}"}));
        QVERIFY(d.outputHint.isEmpty());
        QCOMPARE(d.infoRows.size(), 2);
        QCOMPARE(d.infoRows[1].first, QStringLiteral("Plugin ID"));
        QCOMPARE(d.infoRows[1].second,
                 QStringLiteral("a\u200Bc\u200Bm\u200Be\u200B.\u200Bt\u200Bo\u200Bo\u200Bl\u200B"));
        QCOMPARE(d.editMode, 0);
        QCOMPARE(d.overrides, &draft);
        // Pending edits win over the item; a reset restores the defaults.
        draft.setExtensionsOverride(record.id, {"csv"});
        draft.setCapabilityOverride(record.id, ExtensionCapability::Control, {"-v"});
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &draft, record.id,
                                                        ExtensionCapability::Control, {}, 0, &controls);
        QCOMPARE(d.formats, QStringList{"csv"});
        QCOMPARE(d.arguments, QStringList{"-v"});
        QCOMPARE(d.stateText, QStringLiteral("Enabled"));
        draft.resetExtensions(record.id);
        draft.resetCapabilityOverride(record.id, ExtensionCapability::Control);
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &draft, record.id,
                                                        ExtensionCapability::Control,
                                                        {{"extensions", QStringList{"old"}}}, 0, &controls);
        QCOMPARE(d.formats, (QStringList{"txt", "md"}));
        QCOMPARE(d.arguments, QStringList{"${input_file}"});
        // The property hint only where asked and declared.
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &draft, record.id,
                                                        ExtensionCapability::Property, {}, 0, &properties);
        QCOMPARE(d.outputHint,
                 QStringLiteral("Output base: ${output_file}; JSON output: ${output_file}.json; required keys: "
                                "result_schema, data"));
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &draft, record.id,
                                                        ExtensionCapability::Property, {}, 0, &controls);
        QVERIFY(d.outputHint.isEmpty());

        // Not found: built from the item, unavailable, in the warning colour, no executable.
        CapabilityOverrideDraft fresh;
        const QVariantMap item{{"name", "Gone"},
                               {"version", ""},
                               {"author", "Someone"},
                               {"extensions", QStringList{"a"}},
                               {"arguments", QStringList{"-z"}},
                               {"path", "/old/tool"}};
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &fresh, QStringLiteral("gone.id"),
                                                        ExtensionCapability::Control, item, 0, &controls);
        QVERIFY(!d.available);
        QCOMPARE(d.stateText, QStringLiteral("Unavailable"));
        QCOMPARE(d.stateColor, warningTextColor(0));
        QCOMPARE(d.title, QStringLiteral("Gone"));
        QVERIFY(d.subtitle.isEmpty());
        QVERIFY(d.executable.isEmpty());
        QVERIFY(d.packageDir.isEmpty());
        QCOMPARE(d.formats, QStringList{"a"});
        QCOMPARE(d.commandLine, (QStringList{"/old/tool", "-z"}));
        QCOMPARE(d.infoRows[0].second, QStringLiteral("Someone"));
        d = CapabilityPageHelper::buildCapabilityDetail(nullptr, nullptr, &fresh, record.id,
                                                        ExtensionCapability::Control, item, 0, nullptr);
        QVERIFY(!d.available);
        QVERIFY(d.infoRows.isEmpty());
    }

    // With a stored formats override, the state service's manifest defaults are what a reset restores.
    void manifestDefaultsFromTheService()
    {
        const QString id = QStringLiteral("acme.viewer");
        extkit::Store store;
        const QString root = store.installRoot + QLatin1Char('/') + id;
        QVERIFY(statekit::writePackage(root, id));
        store.settings->setValue(
            "Plugins/registry",
            QVariantList{statekit::canonicalItem(
                id, root,
                {{"overrides", QVariantMap{{"extensions", QStringList{"log"}},
                                           {"arguments", QVariantMap{{"property", QStringList{"-x"}}}}}}})});
        store.service->reload(store.context());
        const QList<ExtensionRecord> records = store.service->currentSnapshot()->records();
        QCOMPARE(records.size(), 1);
        CapabilityOverrideDraft draft;
        const CapabilityPageHelper::DetailOptions options{false, false};
        CapabilityDetailData d = CapabilityPageHelper::buildCapabilityDetail(
            &records, store.service.get(), &draft, id, ExtensionCapability::Property,
            CapabilityPageHelper::canonicalItemMap(records.first(), ExtensionCapability::Property), 0, &options);
        QCOMPARE(d.defaultFormats, (QStringList{"txt", "md"}));
        QCOMPARE(d.formats, QStringList{"log"});
        QCOMPARE(d.defaultArguments, (QStringList{"--json", "${input_file}"}));
        QCOMPARE(d.arguments, QStringList{"-x"});
        // The same for an entry the records don't hold: the manifest's lists are known.
        d = CapabilityPageHelper::buildCapabilityDetail(nullptr, store.service.get(), &draft, id,
                                                        ExtensionCapability::Property, {}, 0, &options);
        QVERIFY(!d.available);
        QCOMPARE(d.defaultFormats, (QStringList{"txt", "md"}));
        QCOMPARE(d.formats, (QStringList{"txt", "md"}));
        QCOMPARE(d.arguments, QStringList{"-x"});
        // And the commit writes pending edits through the service, skipping ids pending deletion.
        QString error;
        QVERIFY(CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{id, {"csv"}}}, {}, {}, {}, &error));
        QCOMPARE(store.storedRef(id)->overrides.extensions, QStringList{"csv"});
        QVERIFY(
            CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{id, {"zip"}}}, {}, {}, {id}, &error));
        QCOMPARE(store.storedRef(id)->overrides.extensions, QStringList{"csv"});
        QVERIFY(!CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{"no.such", {"a"}}}, {}, {}, {},
                                                          &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(CapabilityPageHelper::applyOverrideEdits(nullptr, {"x"}, {}, {}, {}, {}, nullptr));
    }

    void itemMap()
    {
        ExtensionRecord record;
        record.id = QStringLiteral("a.b");
        record.name = QStringLiteral("AB");
        record.diagnostics = {"first", "second"};
        record.iconPath = QStringLiteral("/i.png");
        ExtensionInvocation control;
        control.command = QStringLiteral("/bin/node");
        control.entry = QStringLiteral("main.js");
        control.arguments = {"${input_file}"};
        record.invocations.insert(ExtensionCapability::Control, control);
        QVariantMap map = CapabilityPageHelper::canonicalItemMap(record, ExtensionCapability::Control);
        QCOMPARE(map.value("description").toString(), QStringLiteral("first\nsecond"));
        QCOMPARE(map.value("type").toString(), QStringLiteral("canonical"));
        QCOMPARE(map.value("arguments").toStringList(), (QStringList{"main.js", "${input_file}"}));
        QCOMPARE(map.value("path").toString(), QStringLiteral("/bin/node"));
        QCOMPARE(map.value("icon_path").toString(), QStringLiteral("/i.png"));
        record.description = QStringLiteral("Desc");
        map = CapabilityPageHelper::canonicalItemMap(record, ExtensionCapability::Property);
        QCOMPARE(map.value("description").toString(), QStringLiteral("Desc\n\nfirst\nsecond"));
        QVERIFY(!map.contains("arguments") && !map.contains("path"));
    }

    void validateFormats()
    {
        SettingsValidationIssue base;
        base.extensionId = QStringLiteral("x");
        SettingsValidationIssue issue;
        issue.message = QStringLiteral("untouched");
        QVERIFY(CapabilityPageHelper::validateFormatsInput(nullptr, base, &issue));
        CapabilityTagEditor editor;
        QVERIFY(CapabilityPageHelper::validateFormatsInput(&editor, base, &issue));
        QCOMPARE(issue.message, QStringLiteral("untouched"));
        editor.inputLine()->setText(QStringLiteral(". a"));
        QVERIFY(!CapabilityPageHelper::validateFormatsInput(&editor, base, &issue));
        QCOMPARE(issue.extensionId, QStringLiteral("x"));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.message, QStringLiteral("Format cannot be empty"));
        editor.setEditable(false);
        QVERIFY(CapabilityPageHelper::validateFormatsInput(&editor, base, nullptr));
    }

    void sizing()
    {
        QWidget page;
        auto* row = new QHBoxLayout(&page);
        auto* list = new QWidget;
        new QVBoxLayout(list);
        auto* detail = new QFrame;
        new QVBoxLayout(detail);
        row->addWidget(list);
        row->addWidget(detail);
        CapabilityPageHelper::applySplitLayout(list, detail, row, 4, 6, 1.5);
        QCOMPARE(list->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(list->sizePolicy().horizontalStretch(), 4);
        QCOMPARE(list->layout()->spacing(), 15);
        QCOMPARE(detail->frameStyle(), int(QFrame::StyledPanel));
        QCOMPARE(detail->sizePolicy().horizontalStretch(), 6);
        QCOMPARE(detail->layout()->contentsMargins(), QMargins(24, 21, 0, 9));
        QCOMPARE(detail->layout()->spacing(), 27);
        QCOMPARE(row->stretch(0), 4);
        QCOMPARE(row->stretch(1), 6);
        QLineEdit search;
        QPushButton add, browse;
        CapabilityPageHelper::applyHeaderSizes(&search, &add, {&browse, nullptr}, 1.5);
        QCOMPARE(search.height(), 45);
        QCOMPARE(add.height(), 45);
        QCOMPARE(browse.size(), QSize(45, 45));
        QCOMPARE(browse.font().pixelSize(), 33);
    }
};

GLIM_TEST_CLASS(TestCapabilityDetailPanel)
GLIM_TEST_CLASS(TestCapabilityReadme)
GLIM_TEST_CLASS(TestCapabilityPageHelper)
#include "tst_capabilitydetail.moc"
