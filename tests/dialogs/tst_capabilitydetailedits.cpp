// The capability detail panel's edits and what they report, the checks before saving, the focus on an issue, the
// executable, the pages' slots, the info rows and the formats' text.
#include "capabilitydetailkit.h"

using namespace capdetail;

// The slots share no members: each test that needs a panel builds its own and reaches its widgets
// by object name, so renaming a widget breaks these tests at run time, not at compile time.
// QLineEdit::setText() never emits textEdited, so the tests emit it by hand wherever they stand in
// for a typing user.
class TestCapabilityDetailEdits : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so each starts with the
    // preference off whatever ran before it.
    void init() { setReadmeRenderedPreference(false); }

    // The formats line and editor report user edits once; resets report only themselves.
    void formatEdits()
    {
        SettingsWndPluginsDetail panel;
        CapabilityDetailData d = canonicalRecord();
        // The list differs from the defaults, so reset has to be offered as soon as the record is
        // shown.
        d.formats = {"txt"};
        d.defaultFormats = {"md", "txt"};
        panel.setDetail(d);
        auto* reset = child<QPushButton>(&panel, "pushButton_reset_extensions");
        QVERIFY(reset->isEnabled());
        QSignalSpy edited(&panel, &SettingsWndPluginsDetail::sigFormatsEdited);
        QSignalSpy resetSpy(&panel, &SettingsWndPluginsDetail::sigFormatsReset);
        auto* line = child<QLineEdit>(&panel, "lineEdit_formats");
        // One text covers upper case, a leading dot, a comma and the full-width semicolon U+FF1B.
        // It must come out as jpg, png, svg in the signal, the tag editor and the panel alike.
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
        // commitInput() appends to the current list, which is still txt, md from the line, so pdf
        // ends up third.
        QVERIFY(panel.formatsEditor()->commitInput());
        // The three edits are the typed list, the reordered defaults and the committed pdf. A
        // fourth would mean that the panel took its own update of the line for typing.
        QCOMPARE(edited.size(), 3);
        QCOMPARE(line->text(), QStringLiteral("txt; md; pdf"));
        QVERIFY(reset->isEnabled());
        // Text not yet committed must go with a reset too. Otherwise the next validate(), which
        // commits pending input, would add it to the restored defaults.
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("left over"));
        reset->click();
        QCOMPARE(resetSpy.size(), 1);
        // A formats reset sends sigFormatsReset alone, so a page that listens only for edits does
        // not hear of it.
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
        // This is not the default list, so the reset button starts enabled.
        d.arguments = {"-x"};
        panel.setDetail(d);
        CapabilityArgumentsEditor* args = panel.argumentsEditor();
        QVERIFY(args->resetButton()->isEnabled());
        QSignalSpy edited(&panel, &SettingsWndPluginsDetail::sigArgumentsEdited);
        QSignalSpy reset(&panel, &SettingsWndPluginsDetail::sigArgumentsReset);
        QSignalSpy noCache(&panel, &SettingsWndPluginsDetail::sigNoCacheToggled);
        // The blanks vanish when the text is split, which leaves the list {"-x"} as before. Edits
        // are judged by the resulting list, not by the text.
        args->lineEdit()->setText(QStringLiteral(" -x "));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QCOMPARE(edited.size(), 0); // the same list
        args->lineEdit()->setText(QStringLiteral("--in ${input_file}"));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QCOMPARE(edited.size(), 1);
        QVERIFY(!args->resetButton()->isEnabled()); // now the defaults
        // The backslash box drives the editor, which reports the new list.
        auto* slash = child<QCheckBox>(&panel, "checkBox_use_backslash");
        // Checking the box appends its token to the two default arguments, so the reported list
        // has three entries.
        slash->setChecked(true);
        QCOMPARE(edited.last().at(0).toStringList(), (QStringList{"--in", "${input_file}", "${use_backslash}"}));
        // Typed token: the box follows without a signal loop.
        slash->setChecked(false);
        // The box was unchecked just before, so finding it checked below proves that the typed
        // token did it.
        args->lineEdit()->setText(QStringLiteral("a ${use_backslash}"));
        emit args->lineEdit()->textEdited(args->lineEdit()->text());
        QVERIFY(slash->isChecked());
        // click() does nothing on a disabled button. Enabling it here keeps this step independent
        // of the panel's own choice of state, which is checked above.
        args->resetButton()->setEnabled(true);
        args->resetButton()->click();
        QCOMPARE(reset.size(), 1);
        // Unlike a formats reset, this one is also reported as an edit, and the shown record takes
        // over the defaults.
        QCOMPARE(edited.last().at(0).toStringList(), d.defaultArguments);
        QCOMPARE(panel.detail().arguments, d.defaultArguments);
        QCOMPARE(args->text(), QStringLiteral("--in ${input_file}"));
        // setArgumentsText reports a changed list once.
        const qsizetype before = edited.size();
        // The reset already left this very list in place, so setting it again must stay silent.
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
            // The record starts without the flag in both rounds, so a checked box can come only
            // from the typed token.
            d.noCache = false;
            panel.setDetail(d);
            // Cleared after setDetail(), so that the count covers only the typing that follows.
            noCache.clear();
            args->lineEdit()->setText(QStringLiteral("x ${no_cache}"));
            emit args->lineEdit()->textEdited(args->lineEdit()->text());
            QCOMPARE(child<QCheckBox>(&panel, "checkBox_no_cache")->isChecked(), mode == 3);
            QCOMPARE(noCache.size(), mode == 3 ? 1 : 0);
            // The shown record follows the box: it gains the flag in mode 3 and stays as given in
            // mode 2.
            QCOMPARE(panel.detail().noCache, mode == 3);
        }
        // Showing a stored list with the token reports nothing.
        noCache.clear();
        // The loop left d in mode 3, where a typed token does report. The silence below is
        // therefore due to showing a record and not to the mode.
        d.arguments = {"*GLIM_NO_CACHE*"};
        d.id = QStringLiteral("legacy.other");
        panel.setDetail(d);
        QCOMPARE(noCache.size(), 0);
        // The box itself.
        child<QCheckBox>(&panel, "checkBox_no_cache")->setChecked(true);
        // setChecked() emits toggled only on a change, so this one report also shows that the box
        // was still unchecked after the stored list was shown.
        QCOMPARE(noCache.size(), 1);
        // The setter changes both the box and the record without a signal, so a page can call it
        // without hearing its own change back.
        panel.setNoCacheChecked(false);
        QCOMPARE(noCache.size(), 1);
        QVERIFY(!panel.isNoCacheChecked());
        QVERIFY(!panel.detail().noCache);
    }

    // Checks before saving and pointing at the failing field.
    void validation()
    {
        SettingsWndPluginsDetail panel;
        // The validator refuses a single entry and leaves the others alone. Its error text must
        // reach the issue's message unchanged.
        panel.setFormatValidator([](const QString& entry, QString*, QString* error) {
            if (entry == QLatin1String("exe")) {
                *error = QStringLiteral("exe is refused");
                return false;
            }
            return true;
        });
        panel.setDetail(canonicalRecord());
        // The caller fills in where the issue belongs. On failure the panel copies this context
        // and adds the field and the message.
        SettingsValidationIssue context;
        context.page = 1;
        context.extensionId = QStringLiteral("acme.converter");
        context.displayName = QStringLiteral("Acme");
        SettingsValidationIssue issue;
        QVERIFY(panel.validate(context, &issue));
        // The text is typed but not committed. validate() tries to commit it first, so a refused
        // entry stops the save instead of being lost.
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("exe"));
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.message, QStringLiteral("exe is refused"));
        QCOMPARE(issue.page, 1);
        QCOMPARE(issue.displayName, QStringLiteral("Acme"));
        // The issue pointer is optional: with null the caller gets just the result.
        QVERIFY(!panel.validate(context, nullptr));
        // This replaces the refused text. A passing validate() has a side effect: the pending
        // entry joins the list.
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("ok"));
        QVERIFY(panel.validate(context, nullptr));
        QCOMPARE(panel.formatsEditor()->values().last(), QStringLiteral("ok"));
        // Read-only formats with text left over pass.
        CapabilityDetailData readOnly = canonicalRecord();
        readOnly.editMode = 0;
        readOnly.available = false;
        panel.setDetail(readOnly);
        // The validator would refuse this entry, so passing shows that pending text is not checked
        // while the formats are read-only.
        panel.formatsEditor()->inputLine()->setText(QStringLiteral("exe"));
        QVERIFY(panel.validate(context, &issue));
        // A shown empty executable fails with field 1, unless a custom editor stands in for it.
        child(&panel, "lineEdit_executable")->show();
        // A blank issue makes sure that the field and message below come from this call. The panel
        // itself is not on screen, so isVisible() is false for the line; what counts is that it is
        // not explicitly hidden.
        issue = SettingsValidationIssue();
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.field, 1);
        QCOMPARE(issue.message, QStringLiteral("Plugin executable cannot be empty."));
        QWidget custom;
        CapabilityTagEditor customFormats;
        CapabilityArgumentsEditor customArgs;
        panel.attachEditors(&custom, &customFormats, &customArgs);
        QCOMPARE(panel.attachedCustomEditor(), &custom);
        // The executable line is still shown and empty, so only the attached custom editor can
        // make this pass.
        QVERIFY(panel.validate(context, &issue));
        // The pending text sits in the attached formats editor, so the failure shows that
        // validate() now checks that one. The tag editor reports a lone dot as an error, while
        // parseFormatsText() silently drops it.
        customFormats.inputLine()->setText(QStringLiteral("."));
        QVERIFY(!panel.validate(context, &issue));
        QCOMPARE(issue.message, QStringLiteral("Format cannot be empty"));
        // The custom editor lives on the stack, so it must not stay a child that a parent widget
        // could delete.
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
        // hasFocus() is true only inside the active window, so the focus checks below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        panel->setDetail(canonicalRecord());
        SettingsValidationIssue issue;
        issue.field = 0;
        issue.message = QStringLiteral("Look here");
        // The message must take the editor's own error path, and exactly once.
        QSignalSpy refused(panel->formatsEditor(), &CapabilityTagEditor::sigValidationError);
        panel->focusIssue(issue);
        // Focus may arrive only after events have been processed, hence the retrying check.
        QTRY_VERIFY(panel->formatsEditor()->inputLine()->hasFocus());
        QCOMPARE(panel->formatsEditor()->errorText(), QStringLiteral("Look here"));
        QCOMPARE(refused.size(), 1);
        // Field numbers match those of validate(): 0 is the formats and 1 the executable or the
        // custom editor standing in for it. Field 2 is the arguments.
        issue.field = 2;
        panel->focusIssue(issue);
        QTRY_VERIFY(panel->argumentsEditor()->lineEdit()->hasFocus());
        // With a custom editor attached, field 1 goes to it.
        auto* custom = new QLineEdit;
        // Null for the other two attaches the custom editor alone.
        panel->attachEditors(custom, nullptr, nullptr);
        issue.field = 1;
        panel->focusIssue(issue);
        QTRY_VERIFY(custom->hasFocus());
        // An unknown field number is ignored and leaves the focus where it was.
        issue.field = 9;
        panel->focusIssue(issue);
        QVERIFY(custom->hasFocus());
        // This releases the custom editor from the panel, so the test owns it again and may delete
        // it.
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
        // The lambda captures answer by reference, so changing the variable between clicks changes
        // what the chooser returns. An empty answer stands for a cancel.
        panel.setExecutableChooser([&](QWidget*, const QString& title, const QString&) {
            askedTitle = title;
            return answer;
        });
        auto* browse = child<QPushButton>(&panel, "pushButton_browse_executable");
        browse->click();
        QCOMPARE(askedTitle, QStringLiteral("Choose executable"));
        QCOMPARE(edited.size(), 0);
        QVERIFY(line->text().isEmpty());
        // A missing file is still accepted and reported; the only consequence is the warning in
        // the tooltip. That arrives later, so it is waited for.
        answer = QStringLiteral("/definitely/not/here");
        browse->click();
        QCOMPARE(edited.size(), 1);
        QCOMPARE(line->text(), answer);
        QTRY_COMPARE(line->toolTip(), QStringLiteral("[Warning] The executable file does not exist."));
        // The signal carries the trimmed path. The tooltip clears only because /bin/sh exists, so
        // this step needs a Unix-like system.
        line->setText(QStringLiteral("  /bin/sh  "));
        emit line->textEdited(line->text());
        QCOMPARE(edited.last().at(0).toString(), QStringLiteral("/bin/sh"));
        QTRY_VERIFY(line->toolTip().isEmpty());
        line->setText(QStringLiteral("   "));
        emit line->textEdited(line->text());
        // Still two, from the browse and from /bin/sh: blank text is not reported as an edit.
        QCOMPARE(edited.size(), 2);
        // The preview's program name follows the field.
        line->setText(QStringLiteral("/bin/echo"));
        // No textEdited was emitted for the new text, so the refresh is asked for directly. The
        // program name takes the first line of the preview.
        panel.refreshArgumentsProgramName();
        QVERIFY(panel.argumentsEditor()->previewText().startsWith(QStringLiteral("/bin/echo\n")));
    }

    // Empty states, the primary action, the footer and the pages' slots.
    void statesAndSlots()
    {
        SettingsWndPluginsDetail panel;
        // isVisible() is false for every child of a window that is not shown, so the button checks
        // below need the panel on screen.
        panel.show();
        auto* title = child<QLabel>(&panel, "label_detail_empty_title");
        auto* action = child<QPushButton>(&panel, "pushButton_detail_empty_action");
        struct Case {
            int state;
            const char* actionText;
            const char* title;
            bool button;
        };
        // The button needs both an action text and a state other than 0: state 1 without a text
        // hides it, and so does state 0 with "Add". The unknown state 7 gives an empty title and
        // no button.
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
        // The last case left the button hidden, but click() only requires it to be enabled.
        action->click();
        QCOMPARE(primary.size(), 1);
        // The record survives a list state.
        panel.setDetail(canonicalRecord());
        panel.showListState(2);
        QCOMPARE(panel.detail().title, QStringLiteral("Acme Converter"));

        // Footer: set twice stays, null removes without deleting.
        auto* footer = new CapabilityDetailActionsWgt;
        // The second call must neither insert the footer again nor detach it. Index 1 places it
        // directly after the layout's first item.
        panel.setFooterWidget(footer);
        panel.setFooterWidget(footer);
        QCOMPARE(footer->parentWidget(), &panel);
        QCOMPARE(panel.layout()->indexOf(footer), 1);
        QCOMPARE(footer->layout()->contentsMargins().right(), 16);
        // Null hands the footer back hidden and without a parent, so the caller has to delete it.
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
        // A count of 1 below shows that the repeated call did not add the widget to the layout
        // twice.
        panel.setTrailingWidget(extra);
        QCOMPARE(trailing->layout()->count(), 1);
        panel.setTrailingWidget(nullptr);
        QVERIFY(trailing->isHidden());
        QVERIFY(!extra->parentWidget());
        QVERIFY(extra->isHidden());
        // Behaviour extras keep the behaviour section shown.
        SettingsWndPluginsDetail fresh;
        // This panel is never shown, so isVisible() would be false either way; isHidden() reads
        // the section's own flag.
        QVERIFY(child(&fresh, "widget_behavior")->isHidden());
        // The first panel has already let go of this label, so it can move to another one.
        fresh.setExtraSection(extra);
        QVERIFY(!child(&fresh, "widget_behavior")->isHidden());
        QCOMPARE(extra->parentWidget(), child(&fresh, "widget_behavior_extras"));
        // Releasing the label again hides the section, which has nothing else to show, and leaves
        // the delete to the test.
        fresh.setExtraSection(nullptr);
        QVERIFY(child(&fresh, "widget_behavior")->isHidden());
        delete extra;
        // The close-after-success box: texts, set without a signal, toggled with one.
        QSignalSpy closeSpy(&panel, &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled);
        panel.setCloseAfterSuccessText(true);
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_close_after_success")->text(),
                 QStringLiteral("Close preview after successful launch"));
        // Two line breaks mean a tooltip of three lines.
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_close_after_success")->toolTip().count(QLatin1Char('\n')), 2);
        panel.setCloseAfterSuccessChecked(true);
        QVERIFY(panel.isCloseAfterSuccessChecked());
        QCOMPARE(closeSpy.size(), 0);
        panel.setCloseAfterSuccessVisible(true);
        QVERIFY(!child(&panel, "widget_behavior")->isHidden());
        // The box was checked silently above, so the click unchecks it and the one report carries
        // false.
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
        // The replacement only records the paths, so the test can compare them exactly.
        panel.setPathRevealer([&](const QString& path) { revealed << path; });
        CapabilityDetailData d = canonicalRecord();
        // The path holds zero-width spaces (U+200B) that let the label wrap. They must not reach
        // the revealer, which would otherwise be given a path that names no real file.
        d.infoRows = {{"Author", "Acme"},
                      {"Path", "/opt/\u200Bacme/\u200Bplug"},
                      {"Blank", "  "},
                      {"Released", "2024"},
                      {"Plugin ID", "acme"}};
        panel.setDetail(d);
        // The blank row keeps its place and is only hidden, so the indexes here match those of the
        // record.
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
        // Three rows follow five, so the row widgets are reused. Index 1 turns from Path into
        // Author and must lose its button, while 3 and 4 must drop their old texts.
        d.infoRows = {{"Path", "/srv/other"}, {"Author", "B"}, {"Plugin ID", "b"}};
        panel.setDetail(d);
        QCOMPARE(panel.infoRows().size(), 5);
        QCOMPARE(visibleTitles(), (QStringList{"Path", "Author", "Plugin ID"}));
        QVERIFY(panel.infoRows()[3].titleLabel->text().isEmpty());
        QVERIFY(panel.infoRows()[4].detailLabel->text().isEmpty());
        QVERIFY(!panel.infoRows()[1].openPathButton->isVisible());
        revealed.clear();
        // The reused row must reveal its new path and not one remembered from the first record.
        panel.infoRows()[0].openPathButton->click();
        QCOMPARE(revealed, QStringList{"/srv/other"});
        // The command path's button reveals the shown executable.
        revealed.clear();
        child<QPushButton>(&panel, "pushButton_open_command_path")->click();
        QCOMPARE(revealed, QStringList{d.executable});
        // Without links, the values are only selectable.
        d.linksOpenExternally = false;
        panel.setDetail(d);
        // The comparison is for equality, so a leftover link flag would fail it.
        QCOMPARE(panel.infoRows()[0].detailLabel->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(!panel.infoRows()[0].detailLabel->openExternalLinks());
    }

    void formatText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("formats");
        // Besides the mixed separators, this row covers case folding and duplicates: JPG and .jpg
        // both become jpg, which is kept once at its first position.
        QTest::newRow("mixed") << " JPG, .png;gif\n.jpg " << QStringList{"jpg", "png", "gif"};
        QTest::newRow("full-width") << "psd\uFF0Ctif\uFF1Bbmp" << QStringList{"psd", "tif", "bmp"};
        QTest::newRow("tab separates") << "a\tb" << QStringList{"a", "b"};
        // An entry with two leading dots is dropped whole. It is not stripped down to jpg.
        QTest::newRow("two dots dropped") << "..jpg png" << QStringList{"png"};
        QTest::newRow("lone dot dropped") << "gif . jpg" << QStringList{"gif", "jpg"};
        QTest::newRow("blank") << "  ;, " << QStringList{};
        // The ideographic space U+3000 separates entries like a normal one, so each dot before it
        // stands alone and is dropped.
        QTest::newRow("dot and ideographic space") << "gif .\u3000jpg .\u3000" << QStringList{"gif", "jpg"};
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
        // Order is ignored, which is why typing the defaults in another order offers no reset.
        QVERIFY(sameFormats({"png", "jpg"}, {"jpg", "png"}));
        QVERIFY(sameFormats({"PNG", "jpg"}, {"jpg", "PNG"}));
        // Duplicates count, so comparing the lists as plain sets would be wrong here.
        QVERIFY(!sameFormats({"jpg"}, {"jpg", "jpg"}));
        // Case matters in this comparison; lower-casing is done earlier, by parseFormatsText().
        QVERIFY(!sameFormats({"Jpg"}, {"jpg"}));
        QVERIFY(sameFormats({}, {}));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output is included below, after the full
// class definition it depends on.
GLIM_TEST_CLASS(TestCapabilityDetailEdits)
#include "tst_capabilitydetailedits.moc"
