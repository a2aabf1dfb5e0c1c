// The capability detail panel as built: its widget tree, long texts, the layout's order, filling by edit mode, the
// program's fallbacks, the header, the links it opens and its metrics.
#include "capabilitydetailkit.h"

using namespace capdetail;

// The tests hand the panel a record through setDetail() and look at the widgets it fills, found by
// object name. They start from canonicalRecord() and change only the fields that matter to them,
// often refilling one panel several times, so they also check that nothing is left over from the
// filling before. isHidden() is used for a widget's own flag and isVisible() for what really
// shows; the second needs the panel to be shown first.
class TestCapabilityDetailPanel : public QObject {
    Q_OBJECT
private slots:
    // The preference outlives a single panel, so it is put back before each test and each row. The
    // README button and label would otherwise start in the state left by an earlier choice.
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
        // The object name is also the name of the row, so a failure names the widget it is about.
        const auto row = [](const char* object, const char* cls, const QString& parent, const QString& text,
                            bool hidden) {
            QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(cls) << parent << text
                                  << hidden;
        };
        // The only widget whose parent is given as the panel. The others are listed under their
        // nearest named ancestor, which is the scroll area even where unnamed containers lie
        // between.
        row("scrollArea_detail", "QScrollArea", "panel", "", false);
        row("label_detail_empty_title", "QLabel", area, "Select a capability to view its details", false);
        row("pushButton_detail_empty_action", "QPushButton", area, "", true);
        row("label_hero_title", "ElidedLabel", area, "", true);
        // Not hidden by its own flag although the empty state is showing: a container above it is
        // hidden. layoutOrderAndFlags() checks with isVisible() that nothing of the header shows
        // then.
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
        // findChild() would return the first match and pass over a duplicate. Counting all matches
        // keeps the object names unique, which the lookups in the other tests rely on.
        const QList<QWidget*> found = panel.findChildren<QWidget*>(object);
        QCOMPARE(found.size(), 1);
        QWidget* w = found.first();
        // Compares the exact class and not a base, so putting a subclass in the place of a QLabel
        // fails here.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), cls);
        QCOMPARE(namedParent(w, &panel), parent);
        QCOMPARE(textOf(w), text);
        // The panel is not shown in this test, so only the widget's own flag can tell the rows
        // apart.
        QCOMPARE(w->isHidden(), hidden);
    }

    // A manifest may carry megabytes in one field: every text the panel shows is cut to a readable size, marked
    // where it was cut, and a short text stays whole.
    void longTextsBounded()
    {
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        // 5 characters repeated 819,200 times, a little over 4 million characters without a line
        // break.
        const QString huge = QStringLiteral("word ").repeated(800 * 1024);
        d.title = huge;
        d.subtitle = QStringLiteral("line\n").repeated(100000);
        d.description = huge;
        // One huge and one short value side by side: the first must be cut, the second must come
        // through whole.
        d.infoRows = {{"Author", huge}, {"Plugin ID", "acme.converter"}};
        panel.setDetail(d);
        qsizetype longest = 0;
        // Searches by type and not by name, so the labels of the info rows are covered too.
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            longest = qMax(longest, label->text().size());
            // In this record, a label of more than 100 characters can only show one of the huge
            // texts, so it has to end in the ellipsis U+2026.
            if (label->text().size() > 100)
                QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->objectName()));
        }
        // 4000 characters of text and the ellipsis.
        QVERIFY2(longest <= 4001, qPrintable(QString::number(longest)));
        // The text had no line breaks, so the cut must not add any.
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->text().count(QLatin1Char('\n')), 0);
        const QString subtitle = child<QLabel>(&panel, "label_hero_subtitle")->text();
        // The subtitle is kept to one line: of the 100,000 lines only the first is left, with the
        // ellipsis directly after it.
        QCOMPARE(subtitle, QStringLiteral("line") + QChar(0x2026));
        const QList<QLabel*> labels = panel.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel* l) { return l->text() == QLatin1String("acme.converter"); }));
        // Many lines are cut by their count as well.
        d.description = QStringLiteral("x\n").repeated(1000);
        panel.setDetail(d);
        // 39 line breaks separate 40 lines. The text is only 2000 characters long, well under the
        // limit for characters, so it is the count of lines that cuts it here.
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->text().count(QLatin1Char('\n')), 39);
    }

    // The information area's order, the empty state, and the flags the panel honours.
    void layoutOrderAndFlags()
    {
        SettingsWndPluginsDetail panel;
        // The container of the sections is reached through a widget known to lie in it, as its
        // parent.
        QWidget* info = child(&panel, "label_title_description")->parentWidget();
        QStringList order;
        for (int i = 0; i < info->layout()->count(); ++i) {
            QLayoutItem* item = info->layout()->itemAt(i);
            // A layout item without a widget is a stretch or a spacer. It is listed too, because
            // its place decides where the free space goes.
            if (!item->widget()) {
                order << QStringLiteral("<stretch>");
                continue;
            }
            QWidget* w = item->widget();
            // Containers without an object name are listed by class, so several entries read
            // "QWidget"; the comments in the expected list tell them apart.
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
        // The lists are compared whole, so a section added, moved or left out shows up. The
        // stretch comes last and takes the free height, which keeps the sections together at the
        // top.
        QCOMPARE(order, expected);
        auto* area = child<QScrollArea>(&panel, "scrollArea_detail");
        QCOMPARE(area->frameShape(), QFrame::NoFrame);
        QVERIFY(area->widgetResizable());
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area->verticalScrollBar()->property("is_readonly"), QVariant(true));
        // No record has been set yet, and the formats must not be editable in that state.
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
        // Three line breaks, so the tool tip has four lines.
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_use_backslash")->toolTip().count(QLatin1Char('\n')), 3);
        // Only the empty state shows.
        panel.resize(500, 400);
        // isVisible() is false for all children until the panel itself is shown.
        panel.show();
        QVERIFY(child(&panel, "label_detail_empty_title")->isVisible());
        // This title is not hidden by its own flag, as widgetTree() shows, so only the hidden
        // container above it keeps it out of sight.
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
        // The only row in which the command shows as chips, one for each of its three parts. In
        // the other rows the title reads "Path" and one label shows the program.
        QTest::newRow("read-only") << 0 << false << "Command" << false << false << false << 3;
        // Mode 0 with the available flag expects the same as mode 1, so the mode alone does not
        // make a record read-only.
        QTest::newRow("read-only but available") << 0 << true << "Path" << true << true << false << 0;
        QTest::newRow("manifest") << 1 << true << "Path" << true << true << false << 0;
        // Arguments can be edited here but not reset: in these rows the reset buttons go with the
        // available flag, not with the editor.
        QTest::newRow("library") << 2 << false << "Path" << false << true << false << 0;
        // Mode 3 is the only one that offers the box for output caching.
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
        // Shown before it is filled, since most checks below use isVisible().
        panel.show();
        CapabilityDetailData d = canonicalRecord();
        d.editMode = mode;
        d.available = available;
        // The last argument is the one the backslash box stands for: the box is expected to be
        // checked wherever the arguments can be edited.
        d.arguments = {"--in", "${input_file}", "${use_backslash}"};
        panel.setDetail(d);
        QVERIFY(!child(&panel, "label_detail_empty_title")->isVisible());
        QCOMPARE(child<QLabel>(&panel, "label_title_command")->text(), commandTitle);
        QCOMPARE(child(&panel, "pushButton_reset_extensions")->isVisible(), resets);
        QCOMPARE(panel.argumentsEditor()->isVisible(), arguments);
        QCOMPARE(panel.argumentsEditor()->resetButton()->isVisible(), resets);
        // Chips are made anew for a record, so the count also shows that none is created in the
        // rows with the path layout.
        QCOMPARE(panel.findChildren<CommandTag*>().size(), chips);
        QCOMPARE(child(&panel, "checkBox_use_backslash")->isVisible(), arguments);
        // The box reads its state from "${use_backslash}" in the arguments. In the read-only row
        // it is neither visible nor checked, although the argument is in the record.
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_use_backslash")->isChecked(), arguments);
        QCOMPARE(child(&panel, "checkBox_no_cache")->isVisible(), noCacheBox);
        QCOMPARE(child(&panel, "widget_behavior")->isVisible(), arguments);
        // The formats can be edited in the same rows as the arguments: in modes 1 to 3, and in
        // mode 0 when the record is available.
        QCOMPARE(panel.formatsEditor()->isEditable(), mode != 0 || available);
        QVERIFY(child(&panel, "lineEdit_executable")->isHidden());
        if (arguments) {
            // The path wraps anywhere; its tool tip is the path itself.
            auto* path = child<QLabel>(&panel, "label_detail_command_path");
            QVERIFY(path->isVisible());
            QCOMPARE(path->toolTip(), d.executable);
            // The label's text has zero-width spaces (U+200B) put in as places to wrap. Taking
            // them out must give back the exact path, and the next line checks that there was at
            // least one.
            QCOMPARE(path->text().remove(QChar(0x200B)), d.executable);
            QVERIFY(path->text().contains(QChar(0x200B)));
            QVERIFY(panel.argumentsEditor()->previewText().startsWith(d.executable));
            // The list comes back complete and in order, with "${use_backslash}" still in it
            // although a check box also shows it.
            QCOMPARE(panel.arguments(), d.arguments);
        } else {
            QVERIFY(child(&panel, "label_detail_command_path")->isHidden());
            // The first chip is the program itself, ahead of its arguments.
            QCOMPARE(panel.findChildren<CommandTag*>().first()->text(), d.executable);
        }
        // Switching to nothing selected and back: only the empty state, then the detail again.
        panel.showEmptyDetail();
        QVERIFY(child(&panel, "label_detail_empty_title")->isVisible());
        QVERIFY(!child(&panel, "label_title_formats")->isVisible());
        // The chips may be deleted or just hidden; both are accepted, so the test does not tie the
        // panel to one way of clearing them.
        QVERIFY(panel.findChildren<CommandTag*>().isEmpty() || !panel.findChildren<CommandTag*>().first()->isVisible());
        // The kept record is emptied too, so a later reader of detail() does not see the
        // capability shown before.
        QCOMPARE(panel.detail().title, QString());
    }

    // Program names and fallbacks of the program-path layout.
    void programFallbacks()
    {
        // The program is taken from the first of these that is not empty: the executable, the
        // stored executable, the first word of the command line, and last the placeholder
        // "program.exe". One record is changed step by step, so each filling keeps what the steps
        // before have cleared.
        SettingsWndPluginsDetail panel;
        panel.show();
        CapabilityDetailData d = canonicalRecord();
        d.executable.clear();
        d.storedExecutable = QStringLiteral("/usr/bin/stored");
        panel.setDetail(d);
        // The fallback is written into the panel's own copy of the record, so detail() reports the
        // stored path as the executable.
        QCOMPARE(panel.detail().executable, QStringLiteral("/usr/bin/stored"));
        // The line break is part of the check: the program has the first line of the preview to
        // itself. Without it, a longer path with the same beginning would pass too.
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/usr/bin/stored\n")));
        d.storedExecutable.clear();
        d.commandLine.clear();
        panel.setDetail(d);
        // With no program known, the command section hides, while the preview below still needs a
        // name and uses the placeholder.
        QVERIFY(child(&panel, "widget_header_command")->isHidden());
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("program.exe\n")));
        d.commandLine = {"/from/command", "x"};
        panel.setDetail(d);
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/from/command\n")));
        // Now the read-only layout with nothing to show: no chip is made, not even an empty one,
        // and the section stays hidden.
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
        // Gives "row,column,column span" for a widget, or an empty text when the grid does not
        // hold it, so a widget taken out can be told from one that is only hidden.
        const auto position = [grid](QWidget* w) {
            const int index = grid->indexOf(w);
            if (index < 0)
                return QString();
            int r, c, rs, cs;
            grid->getItemPosition(index, &r, &c, &rs, &cs);
            return QStringLiteral("%1,%2,%3").arg(r).arg(c).arg(cs);
        };
        // Set before the record, so the colours compared below belong to theme 1 and not to the
        // one the panel started with.
        panel.updateTheme(1);
        CapabilityDetailData d = canonicalRecord();
        panel.setDetail(d);
        QCOMPARE(position(title), QStringLiteral("0,0,1"));
        QCOMPARE(position(status), QStringLiteral("0,1,1"));
        // Row 1, column 0, across both columns: the subtitle has the full width under the title
        // and the status.
        QCOMPARE(position(subtitle), QStringLiteral("1,0,2"));
        QCOMPARE(grid->verticalSpacing(), 3);
        QCOMPARE(title->palette().color(QPalette::WindowText), app_theme::getColorForTheme(3, 1));
        QCOMPARE(subtitle->palette().color(QPalette::WindowText), app_theme::getColorForTheme(4, 1));
        QCOMPARE(status->palette().color(QPalette::WindowText), d.stateColor);
        QCOMPARE(status->text(), QStringLiteral("Enabled"));
        // Spaces only count as no title, so a title that would look blank does not take up a row.
        d.title = QStringLiteral("   ");
        panel.setDetail(d);
        QVERIFY(title->isHidden());
        QCOMPARE(position(subtitle), QStringLiteral("0,0,1"));
        QCOMPARE(position(status), QStringLiteral("0,1,1"));
        // The title is taken out of the grid and not only hidden, because the subtitle now has its
        // cell at 0,0.
        QCOMPARE(position(title), QString());
        // With a single row left there is nothing to separate, so the spacing drops from 3 to 0.
        QCOMPARE(grid->verticalSpacing(), 0);
        // A blank description hides its section.
        d.description = QStringLiteral("  ");
        panel.setDetail(d);
        QVERIFY(child(&panel, "label_title_description")->isHidden());
        QVERIFY(child(&panel, "verticalSpacer_detail_info_spacer_description")->isHidden());
        // Changes text and colour of the status alone, without a new record. The colour is then
        // the fixed grey and no longer the one from the record.
        panel.setStatusEnabled(false);
        QCOMPARE(status->text(), QStringLiteral("Disabled"));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0x9E, 0x9E, 0x9E));
        // Links: clickable or selectable only, never opened by the label itself.
        d.linksOpenExternally = false;
        panel.setDetail(d);
        // Compared with ==, so the flag for links must be absent and not just joined by the one
        // for selecting text.
        QCOMPARE(subtitle->textInteractionFlags(), Qt::TextSelectableByMouse);
        d.linksOpenExternally = true;
        panel.setDetail(d);
        QCOMPARE(child<QLabel>(&panel, "label_detail_description")->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        QVERIFY(!subtitle->openExternalLinks());
    }

    // Links in description, info rows and subtitle: web addresses only, through the panel.
    void linkSchemes()
    {
        // Has to exist before the first link is activated, as it collects the addresses that would
        // otherwise be opened.
        UrlCatcher catcher;
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        d.infoRows = {{"Homepage", "<a href=\"https://example.org/x\">site</a>"}};
        panel.setDetail(d);
        auto* description = child<QLabel>(&panel, "label_detail_description");
        // The signals are sent directly, as a click on a link would do. Of these six links, only
        // the last two may be opened; the last also shows that the scheme is compared without
        // regard to case.
        for (const char* link : {"file:///usr/bin/xterm", "mailto:a@b.c", "ftp://example.org/", "javascript:alert(1)",
                                 "https://example.org/ok", "HTTP://example.org/up"})
            emit description->linkActivated(QString::fromLatin1(link));
        emit panel.infoRows().first().detailLabel->linkActivated(QStringLiteral("file:///etc/passwd"));
        emit panel.infoRows().first().detailLabel->linkActivated(QStringLiteral("https://example.org/x"));
        auto* subtitle = child<QLabel>(&panel, "label_hero_subtitle");
        emit subtitle->linkActivated(QStringLiteral("file:///bin/sh"));
        emit subtitle->linkActivated(QStringLiteral("https://example.org/sub"));
        // Four of the ten links arrive, in the order they were sent. QUrl turns the scheme to
        // lower case, so "HTTP" is expected as "http".
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl("https://example.org/ok"), QUrl("http://example.org/up"),
                                              QUrl("https://example.org/x"), QUrl("https://example.org/sub")}));
    }

    // Metrics at a ratio of 1.5.
    void metrics()
    {
        SettingsWndPluginsDetail panel;
        // The ratio is set before the record, so the info rows made while filling have to pick it
        // up as well; the last check looks at one of their buttons.
        panel.updateDPR(1.5);
        panel.setDetail(canonicalRecord());
        auto* reset = child<QPushButton>(&panel, "pushButton_reset_extensions");
        // 45 is 30 at a ratio of 1. The line edit below has the same height, so that button and
        // field line up.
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
        // The width is the advance of the text plus 9, cut to a whole number after the sum. With
        // an advance of 30.6, for example, that gives int(39.6) = 39.
        QCOMPARE(commandTitle->width(),
                 int(QFontMetricsF(commandTitle->font()).horizontalAdvance(QStringLiteral("Path")) + 9));
        // The title's width follows its text on the next filling.
        CapabilityDetailData readOnly = canonicalRecord();
        // Mode 0 without the available flag changes the title from "Path" to "Command". A width
        // measured only once would cut off the longer word.
        readOnly.editMode = 0;
        readOnly.available = false;
        panel.setDetail(readOnly);
        QCOMPARE(commandTitle->width(),
                 int(QFontMetricsF(commandTitle->font()).horizontalAdvance(QStringLiteral("Command")) + 9));
        QCOMPARE(child(&panel, "widget_behavior")->layout()->contentsMargins().top(), 19);
        QCOMPARE(panel.infoRows().first().openPathButton->size(), QSize(45, 45));
    }
};

// As in the other tests, moc's output follows in the same file because the Q_OBJECT class is
// defined here and not in a header.
GLIM_TEST_CLASS(TestCapabilityDetailPanel)
#include "tst_capabilitydetail.moc"
