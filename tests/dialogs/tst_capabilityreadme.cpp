// The capability detail panel's README section (found, bounded, checked, rendered, links), and the capability page
// helpers that build its record.
#include "capabilitydetailkit.h"

using namespace capdetail;

// Checks the README rules from the byte test up to the visible panel. isDisplayableReadme is fed
// raw bytes first; the other tests write a README into a temporary folder, hand the panel a record
// pointing at that folder and wait with QTRY_VERIFY before looking at readmeState() and the child
// widgets. The choice between source and rendered text is shared by all panels in the process, so
// the tests both rely on it and have to reset it.
class TestCapabilityReadme : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and every data row. Without the reset, a
    // test that ends in rendered mode, as disclosureAndModes and renderedContent do, would change
    // the starting mode of whichever test runs next.
    void init() { setReadmeRenderedPreference(false); }

    void displayable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        // No bytes at all is valid UTF-8 but still refused, so an empty README counts as having
        // none.
        QTest::newRow("empty") << QByteArray() << false;
        // Tab, carriage return and line feed are the control characters a README may hold; the
        // rows below show others being refused.
        QTest::newRow("plain") << QByteArray("# Title\r\n\tText\n") << true;
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFhi") << true;
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9 \xE2\x9C\x93") << true;
        // 0xC3 opens a two-byte sequence, and the data ends before its second byte.
        QTest::newRow("bad utf-8") << QByteArray("caf\xC3") << false;
        // These two bytes spell "/" in a longer form than needed, which UTF-8 forbids, so a
        // lenient decoder would let them through.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        // The explicit length 3 matters: without it QByteArray would stop at the NUL and the row
        // would test a plain "a".
        QTest::newRow("nul") << QByteArray("a\0b", 3) << false;
        QTest::newRow("escape") << QByteArray("a\x1B[31m") << false;
        QTest::newRow("delete") << QByteArray("a\x7F") << false;
        // 0xC2 0x85 is well-formed UTF-8 for the control character U+0085. Neither byte is an
        // ASCII control code, so the row fails only if the check looks at decoded characters.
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
        // 1048576 is 1024 x 1024, the largest size still shown. The next row adds one byte, and
        // the file is then refused as a whole, not cut to the limit.
        QByteArray mib(1048576, 'a');
        mib[0] = '#';
        QTest::newRow("exactly 1 MiB") << "README.md" << mib << 0 << true;
        QTest::newRow("1 MiB + 1") << "README.md" << (mib + "b") << 0 << false;
        // On a case-sensitive file system this is a different name from README.md, so the lookup
        // has to compare names without regard to case.
        QTest::newRow("other case") << "readme.MD" << QByteArray("# hi") << 0 << true;
        QTest::newRow("sub-folder") << "docs/README.md" << QByteArray("# hi") << 0 << false;
        QTest::newRow("empty") << "README.md" << QByteArray() << 0 << false;
        QTest::newRow("bad utf-8") << "README.md" << QByteArray("\xFF\xFE") << 0 << false;
        QTest::newRow("nul") << "README.md" << QByteArray("a\0b", 3) << 0 << false;
        // Same name and bytes as a README that would be shown; the kind of 1 alone keeps it
        // hidden.
        QTest::newRow("catalogue entry") << "README.md" << QByteArray("# hi") << 1 << false;
    }
    void lookup()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        // Creates "docs" for the sub-folder row. For the other rows the parent is the temporary
        // folder itself, and mkpath succeeds on a folder that exists.
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QVERIFY(writeFile(dir.filePath(name), bytes));
        SettingsWndPluginsDetail panel;
        panel.resize(500, 600);
        // isVisible() is true only when all ancestors are shown too, so the check on button_readme
        // needs a shown panel.
        panel.show();
        CapabilityDetailData d = canonicalRecord(dir.path());
        d.kind = kind;
        panel.setDetail(d);
        // Waits for the end of the lookup, not for a loaded README, because half of the rows never
        // load one. Checking at once could pass those rows before the file had been looked at.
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
        // Opening a FIFO for reading normally blocks until a writer opens it, and no writer ever
        // comes here. A lookup that opened it that way would never settle.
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
        // Loading a README doesn't open it: the text and the mode button stay hidden until the
        // user clicks the disclosure.
        QVERIFY(!text->isVisible());
        QVERIFY(!toggle->isVisible());
        // Right button and a release outside do nothing; a left click opens.
        QTest::mouseClick(disclosure, Qt::RightButton);
        QVERIFY(!panel.readmeState().expanded);
        QTest::mousePress(disclosure, Qt::LeftButton);
        // The press lands on the label but the release is 20 pixels above and left of it, so the
        // pair must not count as a click.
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
        // The last argument marks the event as an auto-repeat, which is what a held key sends
        // after its first press. sendEvent delivers straight to the label, so the test doesn't
        // depend on keyboard focus.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(disclosure, &press);
        QApplication::sendEvent(disclosure, &repeat);
        QApplication::sendEvent(disclosure, &repeat);
        QVERIFY(!panel.readmeState().expanded);
        QApplication::sendEvent(disclosure, &press);
        QVERIFY(panel.readmeState().expanded);
        // Rendered: the preference follows, for every panel.
        toggle->click();
        // Clicking the button changes more than this label: it writes the shared preference, which
        // the second panel below picks up.
        QVERIFY(readmeRenderedPreference());
        QCOMPARE(text->textFormat(), Qt::RichText);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show Markdown source"));
        // The label's format has already switched, but the rendered text may arrive later, hence
        // the waiting check.
        QTRY_VERIFY(text->text().contains(QStringLiteral("https://example.org/acme")));
        // The same detail again keeps it open and rendered; a changed subtitle resets it.
        panel.setDetail(d);
        QVERIFY(panel.readmeState().expanded && panel.readmeState().rendered);
        // Only the subtitle differs; the folder is the same. That is enough to count as another
        // detail, so the section closes and the README is loaded again, while the rendered mode
        // survives because it comes from the preference.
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
        // This panel was closed by the changed subtitle and still held the rendered mode. Opening
        // it is the moment it reads the preference again, now switched to source by the second
        // panel.
        QTest::mouseClick(disclosure, Qt::LeftButton);
        QVERIFY(!panel.readmeState().rendered);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        // Theme changes re-render from the stored bytes.
        toggle->click();
        // The file isn't touched and setDetail isn't called again, so the new link colour must
        // come from rendering once more. Colour 10 is the link colour, looked up here in theme 1;
        // renderedContent checks the same id in theme 0.
        panel.updateTheme(1);
        QTRY_VERIFY(text->text().contains(app_theme::getColorForTheme(10, 1).name(), Qt::CaseInsensitive));
    }

    // Rendered links: web addresses coloured and opened; relative, mail and file links plain and inert; no images;
    // raw HTML shown as text.
    void renderedContent()
    {
        QTemporaryDir dir;
        // One README holds every kind of link. The last one on the link line has a web scheme but
        // a single slash and so no host, which a check of the scheme alone would accept.
        QVERIFY(writeFile(dir.filePath("README.md"), "# Title\n\n"
                                                     "[web](https://example.org/a) "
                                                     "[plain](http://example.org/b) "
                                                     "[guide](docs/guide.md) "
                                                     "[mail](mailto:x@example.org) "
                                                     "[local](file:///usr/bin/xterm) "
                                                     "<https:/hostless/path>\n\n"
                                                     "![shot](shot.png) ![remote](https://example.org/i.png)\n\n"
                                                     "<b>raw</b> <img src=x onerror=alert(1)>\n"));
        // Set before the panel exists, so the README comes up rendered without a click on the mode
        // button. The section is never opened in this test; the label gets its text while still
        // collapsed.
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
        // The last entry matches the hostless link only: a real address continues with a second
        // slash where this one has "h". "<img" covers both the Markdown images and the raw tag,
        // which may appear only in escaped form.
        for (const char* gone : {"docs/guide.md", "mailto:", "file://", "<img", "shot.png", "i.png", "href=\"https:/h"})
            QVERIFY2(!html.contains(QString::fromLatin1(gone), Qt::CaseInsensitive), gone);
        // Six links went in and two anchors come out, the https and the http one.
        QCOMPARE(html.count(QStringLiteral("<a ")), 2);
        QVERIFY(html.contains(app_theme::getColorForTheme(10, 0).name(), Qt::CaseInsensitive));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;raw&lt;/b&gt;")));
        // Emits the signal directly, going round the rendered text, where four of these five have
        // no anchor. The handler therefore has to filter addresses by itself, and just the first
        // may reach the catcher.
        for (const char* link :
             {"https://example.org/a", "file:///usr/bin/xterm", "docs/guide.md", "mailto:x@y", "https:/hostless/path"})
            emit text->linkActivated(QString::fromLatin1(link));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl("https://example.org/a")});
    }
};

// Covers the static helpers between the plug-in list and the detail panel. buildCapabilityDetail
// merges an extension record, the page's item map and the draft of pending edits into the data the
// panel shows; the other tests check the item map, the editors' variables, format validation, the
// write-back of edits and the layout sizes. Most tests pass a null state service, and
// manifestDefaultsFromTheService sets up a real one from stored settings and a package on disk.
class TestCapabilityPageHelper : public QObject {
    Q_OBJECT
private slots:
    void variables()
    {
        QCOMPARE(controlArgumentVariables(),
                 (QStringList{"${input_file}", "${use_backslash}", "${glim_dir}", "${glim_exe}", "${glimviewer_exe}",
                              "${theme}", "${lang}", "${screenshot}"}));
        // Compares addresses, not contents: the function must hand out a reference to one lasting
        // list instead of building a new one per call.
        QCOMPARE(&controlArgumentVariables(), &controlArgumentVariables());
        QCOMPARE(
            CapabilityPageHelper::propertyArgumentVariables(),
            (QStringList{"${input_file}", "${output_file}", "${output_dir}", "${theme}", "${lang}", "${screenshot}"}));
        SettingsWndPluginsDetail panel;
        CapabilityPageHelper::configureDetailEditors(&panel, ExtensionCapability::Property, nullptr);
        panel.setDetail(canonicalRecord());
        QCOMPARE(panel.argumentsEditor()->variables().size(), 6);
        CapabilityPageHelper::configureDetailEditors(&panel, ExtensionCapability::Control, nullptr);
        // The control editor offers the list without its element at index 1, "${use_backslash}",
        // so seven of the eight names remain, in the same order.
        QCOMPARE(panel.argumentsEditor()->variables(),
                 QStringList(controlArgumentVariables().mid(0, 1) + controlArgumentVariables().mid(2)));
        // A null panel must be accepted and do nothing; getting past this call is the whole check.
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
        // The command itself is no script here, so the verdict comes from the entry, and the
        // upper-case "PS1" shows that letter case is ignored.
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
        // The record is enabled, so a "Disabled" state below can come only from the script check.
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
        // value(0) returns an empty pair when there are no rows, where operator[] would assert, so
        // the comparison also works for a plug-in that runs.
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
        // A result schema is what makes the property capability declare its output. With it unset,
        // the hint checked further down would not be expected.
        property.resultSchema = 1;
        record.invocations.insert(ExtensionCapability::Property, property);
        const QList<ExtensionRecord> records{record};
        CapabilityOverrideDraft draft;
        const CapabilityPageHelper::DetailOptions controls{true, false};
        const CapabilityPageHelper::DetailOptions properties{true, true};

        // The item's values go before the record's: "log" replaces txt and md as the shown
        // formats, and enabled=false beats the record's true. The record's own list still supplies
        // the defaults, as no service is given. The 1 selects the theme column for the state
        // colour.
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
        // The data keeps the address of the draft, not a copy, so the draft has to outlive
        // whatever uses the data.
        QCOMPARE(d.overrides, &draft);
        // Pending edits win over the item; a reset restores the defaults.
        draft.setExtensionsOverride(record.id, {"csv"});
        draft.setCapabilityOverride(record.id, ExtensionCapability::Control, {"-v"});
        d = CapabilityPageHelper::buildCapabilityDetail(&records, nullptr, &draft, record.id,
                                                        ExtensionCapability::Control, {}, 0, &controls);
        QCOMPARE(d.formats, QStringList{"csv"});
        QCOMPARE(d.arguments, QStringList{"-v"});
        QCOMPARE(d.stateText, QStringLiteral("Enabled"));
        // A reset is a pending edit of its own, not just the removal of the earlier one. The item
        // below still offers "old", yet the formats come back as txt and md.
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
        // Same capability with the same schema, but the second option is off, so no hint is built.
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
        // The id is not in the records, so the item is the only source. Its empty version gives an
        // empty subtitle instead of a bare "Version", and its path appears in the command line
        // although the executable field stays empty.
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
        // A null record list is treated like an id that isn't found, even though the id belongs to
        // the record above. Null options are allowed as well and leave out the info rows.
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
        // The package and the registry entry must both be in place before reload(), since the
        // snapshot read afterwards is built from them.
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
        // The defaults come from the manifest while the shown lists come from the stored
        // overrides, so a reset has txt and md to go back to instead of "log".
        QCOMPARE(d.defaultFormats, (QStringList{"txt", "md"}));
        QCOMPARE(d.formats, QStringList{"log"});
        QCOMPARE(d.defaultArguments, (QStringList{"--json", "${input_file}"}));
        QCOMPARE(d.arguments, QStringList{"-x"});
        // The same for an entry the records don't hold: the manifest's lists are known.
        d = CapabilityPageHelper::buildCapabilityDetail(nullptr, store.service.get(), &draft, id,
                                                        ExtensionCapability::Property, {}, 0, &options);
        QVERIFY(!d.available);
        QCOMPARE(d.defaultFormats, (QStringList{"txt", "md"}));
        // Without a record or an item the formats fall back to the manifest's list, while the
        // arguments still show the stored "-x".
        QCOMPARE(d.formats, (QStringList{"txt", "md"}));
        QCOMPARE(d.arguments, QStringList{"-x"});
        // And the commit writes pending edits through the service, skipping ids pending deletion.
        QString error;
        QVERIFY(CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{id, {"csv"}}}, {}, {}, {}, &error));
        QCOMPARE(store.storedRef(id)->overrides.extensions, QStringList{"csv"});
        // The id is also in the list of pending deletions, so its "zip" edit is dropped. That
        // still counts as success, and the stored value stays "csv" from the call before.
        QVERIFY(
            CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{id, {"zip"}}}, {}, {}, {id}, &error));
        QCOMPARE(store.storedRef(id)->overrides.extensions, QStringList{"csv"});
        // An id the service doesn't know makes the commit fail and fills in the error text.
        QVERIFY(!CapabilityPageHelper::applyOverrideEdits(store.service.get(), {}, {{"no.such", {"a"}}}, {}, {}, {},
                                                          &error));
        QVERIFY(!error.isEmpty());
        // With no service there is nowhere to write, and the call reports success even with an
        // edit waiting and no place for an error.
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
        // With no description the diagnostics stand alone. Once one is set, a blank line separates
        // it from them, as the second map shows.
        QCOMPARE(map.value("description").toString(), QStringLiteral("first\nsecond"));
        QCOMPARE(map.value("type").toString(), QStringLiteral("canonical"));
        // The entry goes in front of the arguments, so path and arguments together give the full
        // command line.
        QCOMPARE(map.value("arguments").toStringList(), (QStringList{"main.js", "${input_file}"}));
        QCOMPARE(map.value("path").toString(), QStringLiteral("/bin/node"));
        QCOMPARE(map.value("icon_path").toString(), QStringLiteral("/i.png"));
        record.description = QStringLiteral("Desc");
        map = CapabilityPageHelper::canonicalItemMap(record, ExtensionCapability::Property);
        QCOMPARE(map.value("description").toString(), QStringLiteral("Desc\n\nfirst\nsecond"));
        // The record has no property invocation, so the two keys are missing altogether, not
        // present with empty values.
        QVERIFY(!map.contains("arguments") && !map.contains("path"));
    }

    void validateFormats()
    {
        SettingsValidationIssue base;
        base.extensionId = QStringLiteral("x");
        SettingsValidationIssue issue;
        issue.message = QStringLiteral("untouched");
        // A missing editor and an empty input line are both valid, and success leaves the issue
        // alone: its message is still "untouched" below.
        QVERIFY(CapabilityPageHelper::validateFormatsInput(nullptr, base, &issue));
        CapabilityTagEditor editor;
        QVERIFY(CapabilityPageHelper::validateFormatsInput(&editor, base, &issue));
        QCOMPARE(issue.message, QStringLiteral("untouched"));
        // The lone dot leaves no format name, and one bad item refuses the whole input although
        // "a" would be fine. The issue starts from base, which is how it gets its extension id.
        editor.inputLine()->setText(QStringLiteral(". a"));
        QVERIFY(!CapabilityPageHelper::validateFormatsInput(&editor, base, &issue));
        QCOMPARE(issue.extensionId, QStringLiteral("x"));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.message, QStringLiteral("Format cannot be empty"));
        // The bad text is still in the input line, but an editor that can't be edited is not
        // checked. The null issue is fine because nothing is reported.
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
        // Adding the widgets to the row makes page their parent, so they are deleted with it.
        row->addWidget(list);
        row->addWidget(detail);
        CapabilityPageHelper::applySplitLayout(list, detail, row, 4, 6, 1.5);
        // Ignored makes the layout disregard the list's size hint, so long content can't upset the
        // 4 to 6 split.
        QCOMPARE(list->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(list->sizePolicy().horizontalStretch(), 4);
        QCOMPARE(list->layout()->spacing(), 15);
        QCOMPARE(detail->frameStyle(), int(QFrame::StyledPanel));
        QCOMPARE(detail->sizePolicy().horizontalStretch(), 6);
        // Sizes are given for a ratio of 1 and multiplied: at 1.5 the margins 16, 14, 0 and 6
        // become 24, 21, 0 and 9, and a spacing of 18 becomes 27.
        QCOMPARE(detail->layout()->contentsMargins(), QMargins(24, 21, 0, 9));
        QCOMPARE(detail->layout()->spacing(), 27);
        QCOMPARE(row->stretch(0), 4);
        QCOMPARE(row->stretch(1), 6);
        QLineEdit search;
        QPushButton add, browse;
        // Null entries among the buttons are skipped. At 1.5 a height of 30 becomes 45 and a glyph
        // of 22 pixels becomes 33.
        CapabilityPageHelper::applyHeaderSizes(&search, &add, {&browse, nullptr}, 1.5);
        QCOMPARE(search.height(), 45);
        QCOMPARE(add.height(), 45);
        QCOMPARE(browse.size(), QSize(45, 45));
        QCOMPARE(browse.font().pixelSize(), 33);
    }
};

// Both classes carry Q_OBJECT inside a .cpp file, so the generated .moc has to be included at the
// end, after their definitions.
GLIM_TEST_CLASS(TestCapabilityReadme)
GLIM_TEST_CLASS(TestCapabilityPageHelper)
#include "tst_capabilityreadme.moc"
