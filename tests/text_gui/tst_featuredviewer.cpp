// The featured text viewer on a real display: its properties, actions, wrapping, render offers, preferred size and
// formatting pages, the wheel, locating, copying, the ratio, the theme, the control bar and the reading's start.
#include "featuredviewkit.h"
#include "support/workerthreads.h"

using namespace featuredkit;

// Drives the text viewer from outside, as the preview window would, and checks what a user or the
// host can observe. Most tests write a small file, build a Host around it, wait until the whole
// text is in, then trigger actions and read back widgets, settings or recorded commands. Loading
// and formatting finish later through the event loop, so the tests wait for a state before judging
// it. Settings outlive a single test, so a test that changes one puts it back. State 0 means still
// loading, 1 ready and 2 failed, while a panel's loadState of 2 means its text is complete.
class TstFeaturedViewer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and again after each data row, so a row that
    // leaves a worker thread running fails itself instead of disturbing the next one.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { textui::settings(); }

    void properties_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("chars");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<QString>("ending");
        // Text after the last line break counts as a line even when it is empty: two breaks in
        // "ab\ncd\n" give three lines.
        QTest::newRow("LF") << QByteArray("ab\ncd\n") << qint64(6) << qint64(3) << QStringLiteral("LF");
        // Both characters of a CRLF pair count towards the total, 2 + 2 + 2 = 6, but the pair is
        // one line break, so there are two lines.
        QTest::newRow("CRLF") << QByteArray("ab\r\ncd") << qint64(6) << qint64(2) << QStringLiteral("CRLF");
        // Characters are UTF-16 units: é is one, the emoji two, though they take 2 and 4 bytes.
        QTest::newRow("UTF-8") << QByteArray("\xC3\xA9\xF0\x9F\x98\x80\nab") << qint64(6) << qint64(2)
                               << QStringLiteral("LF");
        // numberedLines ends without a line break, otherwise 12345 lines of text would be reported
        // as 12346. Being plain ASCII, its byte count is also its character count.
        QTest::newRow("12345 lines") << numberedLines(12345) << qint64(numberedLines(12345).size()) << qint64(12345)
                                     << QStringLiteral("LF");
    }
    void properties()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, chars);
        QFETCH(qint64, lines);
        QFETCH(QString, ending);
        const QString path = textui::writeFile(QStringLiteral("props.txt"), bytes);
        Host host(path);
        // Nothing may be reported before the text is complete, since the counts would still be
        // partial.
        QVERIFY(host.properties().isEmpty());
        QVERIFY(host.view->positionButton()->text().isEmpty());
        QVERIFY(host.loadFully());
        // The counts are shown with the system locale's digit grouping, so the expected strings
        // are built the same way and not written out as literals.
        const QLocale locale = QLocale::system();
        const Properties expected{{QStringLiteral("Character count"), locale.toString(chars)},
                                  {QStringLiteral("Line count"), locale.toString(lines)}};
        QCOMPARE(host.properties(), expected);
        QCOMPARE(host.view->lineEndingLabel()->text(), ending);
        QCOMPARE(host.view->statusLabel()->text(), host.view->sourcePanel()->charset());
        QCOMPARE(host.view->progressWgt()->value(), 100);
        QVERIFY(host.view->positionButton()->isEnabled());
        // The text was appended behind the caret; it stays at the start and the view at the top.
        QCOMPARE(host.view->positionButton()->text(), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(host.view->sourcePanel()->featuredViewport()->verticalScrollBar()->value(), 0);
        host.view->sourcePanel()->featuredViewport()->moveCursor(QTextCursor::Down);
        host.view->sourcePanel()->featuredViewport()->moveCursor(QTextCursor::Right);
        QCOMPARE(host.view->positionButton()->text(), QStringLiteral("Ln 2, Col 2"));
    }

    void failedLoadReportsState2()
    {
        // The file is never created, so the load has to fail.
        Host host(glimtest::privateRoot() + QStringLiteral("/missing.txt"));
        // Waiting for any state but 0 and comparing afterwards makes a wrong result show its value
        // at once, where waiting for 2 directly would just time out.
        QVERIFY(QTest::qWaitFor([&] { return host.state() != 0; }, 10000));
        QCOMPARE(host.state(), 2);
        QVERIFY(host.properties().isEmpty());
    }

    void actionsToggleViews()
    {
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/wrap"), true);
        const QString path = textui::writeFile(QStringLiteral("toggles.cpp"), "int main()\n{\n    return 0;\n}\n");
        // With true the host acts as the main window, where a wrap change is written to the
        // settings. wrapInSeparateWindowKeepsSetting passes false for the opposite case.
        Host host(path, true);
        TextViewPanel4Feature* source = host.view->sourcePanel();
        FeaturedViewport* viewport = source->featuredViewport();
        QAction* wrap = host.view->action(TextViewer4Feature::WordWrap);
        QVERIFY(wrap->isChecked());
        QCOMPARE(viewport->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // While the text loads, wrap stays as it is and is not offered.
        wrap->trigger();
        QCOMPARE(viewport->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QMenu loadingMenu;
        host.view->appendContextMenu(&loadingMenu);
        QVERIFY(!loadingMenu.actions().contains(wrap));
        QVERIFY(!loadingMenu.actions().contains(host.view->action(TextViewer4Feature::LocateCursor)));
        QVERIFY(!source->minimap()); // no minimap before the whole text is in
        QVERIFY(host.loadFully());

        QMenu menu;
        // Triggering a checkable action flips its check mark even if the handler then does
        // nothing. If the press during loading did so, building the menu has to bring the mark
        // back in line with the view, or the next press would ask for the state the view already
        // has.
        host.view->appendContextMenu(&menu);
        QVERIFY(menu.actions().contains(wrap));
        QVERIFY(wrap->isChecked()); // the menu mirrors the view again
        QVERIFY(menu.actions().contains(host.view->action(TextViewer4Feature::LocateCursor)));
        wrap->trigger(); // the first press on a wrapped view turns wrapping off
        QCOMPARE(viewport->wordWrapMode(), QTextOption::NoWrap);
        QCOMPARE(s->getIni(QStringLiteral("Text/wrap")).toBool(), false); // the main window stores it
        wrap->trigger();
        QCOMPARE(viewport->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(s->getIni(QStringLiteral("Text/wrap")).toBool(), true);

        // The width is kept as the reference: hiding the numbers must make the sidebar narrower,
        // and showing them must bring back exactly this width.
        const double withNumbers = source->sidebar()->width();
        host.view->action(TextViewerBase::LineNumber)->trigger();
        QVERIFY(!source->lineNumVisible());
        QVERIFY(source->sidebar()->width() < withNumbers);
        host.view->action(TextViewerBase::LineNumber)->trigger();
        QCOMPARE(source->sidebar()->width(), withNumbers);
        // Later tests read the same settings, so the value is set back whatever the two toggles
        // left in it.
        s->setIni(QStringLiteral("Text/line_num"), true);

        FeaturedMinimapWidget* minimap = source->minimap();
        QVERIFY(minimap && minimap->isVisible());
        QAction* minimapAction = host.view->action(TextViewerBase::Minimap);
        // setChecked does not emit triggered, so the signal is emitted by hand. Together they
        // reproduce a click with a known resulting state, where trigger() would depend on the
        // state before it.
        minimapAction->setChecked(false);
        emit minimapAction->triggered(false);
        QVERIFY(!minimap->isVisible());
        minimapAction->setChecked(true);
        emit minimapAction->triggered(true);
        QCOMPARE(source->minimap(), minimap); // hidden, not destroyed
        QVERIFY(minimap->isVisible());
        s->setIni(QStringLiteral("Text/show_minimap"), true);
    }

    // The toggle changes this view alone: wrapping goes off in the editor while the stored setting
    // stays true for the next view.
    void wrapInSeparateWindowKeepsSetting()
    {
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/wrap"), true);
        const QString path = textui::writeFile(QStringLiteral("separate.txt"), "one\ntwo\n");
        Host host(path, false);
        QVERIFY(host.loadFully());
        host.view->action(TextViewer4Feature::WordWrap)->trigger();
        QCOMPARE(host.view->sourcePanel()->featuredViewport()->wordWrapMode(), QTextOption::NoWrap);
        QCOMPARE(s->getIni(QStringLiteral("Text/wrap")).toBool(), true);
    }

    // Wrapping breaks a line between words; only a word wider than the view is split.
    void wrapBreaksBetweenWords()
    {
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/wrap"), true);
        QByteArray line = "    return";
        // Twelve calls of 37 or 38 characters after the 10 of "    return" make a line of 456
        // characters, far more than three rows in a window 420 pixels wide. The long names with
        // underscores give a wrong break plenty of places to show.
        for (int i = 0; i < 12; ++i)
            line += " _CompareIdentifiers(left" + QByteArray::number(i) + ", right) &&";
        const QByteArray longWord = QByteArray(300, 'w');
        const QString path = textui::writeFile(QStringLiteral("wrap.cpp"), line + "\n" + longWord + "\n");
        Host host(path, false);
        host.window.resize(420, 400);
        QVERIFY(host.loadFully());
        FeaturedViewport* viewport = host.view->sourcePanel()->featuredViewport();
        QVERIFY(viewport->wordWrapMode() != QTextOption::NoWrap);
        // An underscore counts as part of a word, so a break inside _CompareIdentifiers is caught
        // on either side of it.
        const auto word = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
        const QTextBlock first = viewport->document()->firstBlock();
        // The block may be laid out some time after the text arrives, so the check is repeated
        // until the layout has its rows.
        QTRY_VERIFY(first.layout() && first.layout()->lineCount() > 3);
        const QString text = first.text();
        // Starts at the second row: the first begins at character 0 and has no character before it
        // to look at.
        for (int i = 1; i < first.layout()->lineCount(); ++i) {
            // The break lies between the characters at - 1 and at. It is allowed when at least one
            // of them is not a word character, as between the space and "right" in "left3, right".
            const int at = first.layout()->lineAt(i).textStart();
            QVERIFY2(
                !(word(text.at(at - 1)) && word(text.at(at))),
                qPrintable(QStringLiteral("split inside a word: '%1 / %2'").arg(text.mid(at - 8, 8), text.mid(at, 8))));
        }
        // The 300 letters offer no place to break, so this line has to be split inside the word.
        // Plain word wrapping would leave it as one row running out of the view.
        const QTextBlock second = first.next();
        QTRY_VERIFY(second.layout() && second.layout()->lineCount() > 1);
    }

    void renderOffers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("disabledKey");
        QTest::addColumn<bool>("built");
        // The id is the one render action the viewer should offer for the file, and -1 means that
        // none of the three may exist.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("type");
        QTest::newRow("markdown") << "readme.md" << QString() << true << int(TextViewer4Feature::RenderMarkdown)
                                  << "HTML";
        QTest::newRow("html") << "page.html" << QString() << true << int(TextViewer4Feature::RenderHtml) << "HTML";
        QTest::newRow("svg") << "icon.svg" << QString() << true << int(TextViewer4Feature::RenderImage) << "Image";
        QTest::newRow("markdown, web off") << "readme.md"
                                           << "WebView/enabled" << true << -1 << QString();
        QTest::newRow("svg, images off") << "icon.svg"
                                         << "Image/enabled" << true << -1 << QString();
        // Only stand-ins registered for the web and picture types: nothing to switch to.
        QTest::newRow("markdown, no web viewer") << "readme.md" << QString() << false << -1 << QString();
        QTest::newRow("html, no web viewer") << "page.html" << QString() << false << -1 << QString();
        QTest::newRow("svg, no picture viewer") << "icon.svg" << QString() << false << -1 << QString();
        QTest::newRow("plain text") << "notes.txt" << QString() << true << -1 << QString();
    }
    void renderOffers()
    {
        QFETCH(QString, name);
        QFETCH(QString, disabledKey);
        QFETCH(bool, built);
        QFETCH(int, id);
        QFETCH(QString, type);
        // Declared before the host, the registry is also destroyed after it, since locals go in
        // reverse order.
        ViewerManager registry;
        // Both types are registered for each row, and the last argument is true when the row wants
        // no real viewer behind them. The factory may return null because the test stops at the
        // command that asks for the other viewer and never opens one.
        for (const QString& t : {QStringLiteral("HTML"), QStringLiteral("Image")})
            QVERIFY(registerInternalViewer(
                t, {}, 1000, {}, [](QWidget*) -> ViewerBase* { return nullptr; }, !built));
        SettingsHelper* s = textui::settings();
        if (!disabledKey.isEmpty())
            s->setIni(disabledKey, false);
        const QString path = textui::writeFile(name, "<x/>\n");
        // The setting is off only while the host is built and is restored right after. The rows
        // that expect -1 therefore also show that the offers are decided during construction and
        // do not appear later.
        Host host(path);
        if (!disabledKey.isEmpty())
            s->setIni(disabledKey, true);
        const int renders[] = {TextViewer4Feature::RenderMarkdown, TextViewer4Feature::RenderHtml,
                               TextViewer4Feature::RenderImage};
        // An action that is not offered is a null pointer. Comparing its presence with r == id
        // demands exactly one action for a valid id and none for -1.
        for (int r : renders)
            QCOMPARE(bool(host.view->action(r)), r == id);
        // The buttons stand in the same order as the ids in renders, because the loop pairs them
        // by index.
        QToolButton* buttons[] = {host.view->markdownButton(), host.view->htmlButton(), host.view->imageButton()};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bool(buttons[i]), renders[i] == id);
        // A format action is tolerated for the SVG file and ruled out for the others. The check
        // does not demand it for SVG.
        QVERIFY(!host.view->action(TextViewer4Feature::FormatCode) || name.endsWith(QLatin1String(".svg")));
        if (id < 0)
            return;
        QVERIFY(QTest::qWaitFor([&] { return host.state() != 0; }, 10000)); // no load report in between
        QAction* render = host.view->action(id);
        QCOMPARE(render->shortcut(), QKeySequence(QStringLiteral("R")));
        render->trigger();
        // This reference points into the recorded list, so it has to be read before the menu entry
        // below adds another command, which may move the entries.
        const auto& last = host.commands->last();
        QCOMPARE(last.at(0).value<view_command_type>(), VCT_LoadViewerWithNewType);
        QCOMPARE(last.at(1).toString(), type);
        // The context menu's entry triggers the same action a moment later, after the menu has closed.
        QMenu menu;
        host.view->appendContextMenu(&menu);
        // The menu holds an action of its own with the same text, so it is found by its label and
        // must not be the viewer's action itself.
        QAction* item = nullptr;
        for (QAction* a : menu.actions())
            if (a->text() == render->text())
                item = a;
        QVERIFY(item && item != render);
        // Right after the trigger the count is unchanged, which proves the delay. The event loop
        // then has to bring exactly one command more.
        const qsizetype before = host.commands->size();
        item->trigger();
        QCOMPARE(host.commands->size(), before);
        QTRY_COMPARE(host.commands->size(), before + 1);
        QCOMPARE(host.commands->last().at(1).toString(), type);
    }

    void preferredSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("extras");
        QTest::addColumn<int>("columns");
        // The expected columns are a base of 60, plus 30 when the file has a syntax definition,
        // plus 20 when line numbers and minimap are shown: 60 + 30 + 20 = 110 for source code with
        // both.
        QTest::newRow("no definition") << "plain.unknownext" << true << 80;
        QTest::newRow("source") << "code.cpp" << true << 110;
        QTest::newRow("no definition, bare") << "plain.unknownext" << false << 60;
        QTest::newRow("source, bare") << "code.cpp" << false << 90;
    }
    void preferredSize()
    {
        QFETCH(QString, name);
        QFETCH(bool, extras);
        QFETCH(int, columns);
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/show_minimap"), extras);
        s->setIni(QStringLiteral("Text/line_num"), extras);
        s->setIni(QStringLiteral("Text/wrap"), false);
        const QString path = textui::writeFile(name, numberedLines(20));
        Host host(path);
        QVERIFY(host.loadFully());
        const QSize size = host.view->getPreferredSize();
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the changed settings to the tests that follow.
        s->setIni(QStringLiteral("Text/show_minimap"), true);
        s->setIni(QStringLiteral("Text/line_num"), true);
        s->setIni(QStringLiteral("Text/wrap"), true);
        const QFontMetricsF fm(host.view->sourcePanel()->featuredViewport()->fontMetrics());
        // The width is that many capital M in the editor's own font, so the test holds for any
        // font the machine picks.
        QCOMPARE(size.width(), qRound(fm.horizontalAdvance(QString(columns, QLatin1Char('M')))));
        QCOMPARE(size.height(), qRound(24 * fm.height())); // unwrapped: lines + 4
    }

    void formatJsonShowsFormattedPage()
    {
        const QByteArray source = "{\"name\":\"glim\",\"list\":[1,2]}";
        const QString path = textui::writeFile(QStringLiteral("one-line.json"), source);
        Host host(path);
        QVERIFY(host.loadFully());
        QAction* format = host.view->action(TextViewer4Feature::FormatCode);
        QVERIFY(format->isEnabled());
        // One press both checks the action and starts the task. The action stays disabled until
        // the task has ended, which keeps a second task from starting beside it.
        format->trigger(); // checks it
        QVERIFY(format->isChecked());
        QVERIFY(host.view->isFormatting());
        QVERIFY(!format->isEnabled());
        format->trigger(); // ignored while the task runs: the action is disabled
        QTRY_VERIFY_WITH_TIMEOUT(!host.view->isFormatting(), 10000);
        QVERIFY(format->isEnabled());
        TextViewPanel4Feature* formatted = host.view->formatPanel();
        QVERIFY(formatted);
        QCOMPARE(host.view->pageStack()->currentWidget(), formatted);
        // Members stay in the document's order.
        const QString expected = QStringLiteral("{\n    \"name\": \"glim\",\n    \"list\": [\n        1,\n        2\n"
                                                "    ]\n}\n");
        QCOMPARE(formatted->featuredViewport()->toPlainText(), expected);
        // Seven lines of JSON end in a line break, and the empty text after the last one counts as
        // the eighth.
        QCOMPARE(formatted->lineCount(), qint64(8));
        QCOMPARE(formatted->featuredViewport()->textCursor().position(), 0);
        // Formatting fills a page of its own, and the page with the file's text must stay as it
        // was read.
        QCOMPARE(host.view->sourcePanel()->featuredViewport()->toPlainText(), QString::fromLatin1(source));
        QVERIFY(!QApplication::overrideCursor());

        // From here on the check mark just chooses the page. The formatted page is kept, so
        // checking again shows the same panel immediately and starts no task.
        format->trigger(); // unchecked: the source page again
        QCOMPARE(host.view->pageStack()->currentWidget(), host.view->sourcePanel());
        format->trigger(); // checked again: the same page, no second run
        QVERIFY(!host.view->isFormatting());
        QCOMPARE(host.view->formatPanel(), formatted);
        QCOMPARE(host.view->pageStack()->currentWidget(), formatted);
        // Callers that ask for the current viewport have to get the one on the visible page, or
        // they would act on the hidden text.
        QCOMPARE(host.view->currentViewport(), formatted->featuredViewport());
    }

    void formatErrorShowsMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("caretLine");
        // The message counts lines from 1 and the caret's block number from 0, so "Line: 3" and
        // block 2 are the same line.
        QTest::newRow("json, third line")
            << "broken.json" << QByteArray("{\n\"a\": 1,\n\"b\" 2\n}\n") << QStringLiteral("Line: 3 \tColumn: 6") << 2;
        // The closing tag of a meets the still open b. The empty position and the -1 switch off
        // the two exact checks below, leaving the general form of the message.
        QTest::newRow("xml, unclosed") << "broken.xml" << QByteArray("<a>\n<b>\n</a>\n") << QString() << -1;
    }
    void formatErrorShowsMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, position);
        QFETCH(int, caretLine);
        const QString path = textui::writeFile(name, bytes);
        Host host(path);
        QVERIFY(host.loadFully());
        host.view->action(TextViewer4Feature::FormatCode)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!host.view->isFormatting(), 10000);
        TextViewPanel4Feature* formatted = host.view->formatPanel();
        QVERIFY(formatted);
        QCOMPARE(host.view->pageStack()->currentWidget(), formatted);
        // A failed run shows the formatted page too, with the message in place of the result.
        const QString text = formatted->featuredViewport()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Format failed.\n\nReason: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nLine: ")), qPrintable(text));
        if (!position.isEmpty())
            QVERIFY2(text.endsWith(position), qPrintable(text));
        // The caret is moved on the source page, which is hidden at this moment, so switching back
        // leads to the faulty line.
        if (caretLine >= 0)
            QCOMPARE(host.view->sourcePanel()->featuredViewport()->textCursor().blockNumber(), caretLine);
        QVERIFY(!QApplication::overrideCursor());
    }

    void wheelOverTheText_data()
    {
        QTest::addColumn<int>("modifiers");
        // True demands that the editor accepts the event. False makes no demand about acceptance,
        // but the font and the horizontal bar must still stay put.
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<int>("fontDelta");
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("plain") << int(Qt::NoModifier) << false << 0 << false;
        QTest::newRow("ctrl zooms") << int(Qt::ControlModifier) << true << 1 << false;
        QTest::newRow("shift scrolls sideways") << int(Qt::ShiftModifier) << true << 0 << true;
        QTest::newRow("ctrl+shift: shift first") << int(Qt::ControlModifier | Qt::ShiftModifier) << true << 0 << true;
        QTest::newRow("alt scrolls") << int(Qt::AltModifier) << true << 0 << false;
        QTest::newRow("ctrl+meta left alone") << int(Qt::ControlModifier | Qt::MetaModifier) << false << 0 << false;
    }
    void wheelOverTheText()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, consumed);
        QFETCH(int, fontDelta);
        QFETCH(bool, horizontal);
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/wrap"), false);
        QByteArray bytes;
        // 300 unwrapped lines of 400 characters exceed the view in both directions, so both scroll
        // bars have a range.
        for (int i = 0; i < 300; ++i)
            bytes += QByteArray(400, char('a' + i % 26)) + '\n';
        const QString path = textui::writeFile(QStringLiteral("wide.txt"), bytes);
        Host host(path);
        s->setIni(QStringLiteral("Text/wrap"), true);
        QVERIFY(host.loadFully());
        TextViewPanel4Feature* panel = host.view->sourcePanel();
        FeaturedViewport* viewport = panel->featuredViewport();
        QScrollBar* hbar = viewport->horizontalScrollBar();
        // Started in the middle, because a positive delta scrolls to the left and a bar already at
        // 0 could not show it.
        hbar->setValue(hbar->maximum() / 2);
        const int hStart = hbar->value();
        const int px = panel->font().pixelSize();
        // Scrolling up (positive delta) never moves past the top, so only the horizontal bar can show a change.
        QWheelEvent wheel(QPointF(50, 50), viewport->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport->viewport(), &wheel);
        // For rows with consumed false the left side is false whatever the editor did, so
        // acceptance is checked just where the row expects it.
        QCOMPARE(wheel.isAccepted() && consumed, consumed);
        QCOMPARE(panel->font().pixelSize(), px + fontDelta);
        QCOMPARE(hbar->value() < hStart, horizontal);
        // The zoom step is taken back and the stored size set to 12, so the following tests start
        // from the same font.
        if (fontDelta != 0) {
            panel->zoomFont(false);
            s->setIni(QStringLiteral("Text/point_size"), 12);
        }
    }

    void resetTextAndLocate()
    {
        const QString path = textui::writeFile(QStringLiteral("locate.txt"), numberedLines(2000, 100));
        Host host(path);
        QAction* locate = host.view->action(TextViewer4Feature::LocateCursor);
        TextViewPanel4Feature* panel = host.view->sourcePanel();
        FeaturedViewport* viewport = panel->featuredViewport();
        // Ready is not complete: the first step reads at most 500 of the 2000 lines, so the text
        // is still partial when the action is tried.
        QVERIFY(QTest::qWaitFor([&] { return host.state() != 0; }, 10000));
        locate->trigger(); // nothing before the text is complete
        QVERIFY(host.view->positionButton()->text().isEmpty());
        QVERIFY(host.loadFully());
        QTextCursor end = viewport->textCursor();
        end.movePosition(QTextCursor::End);
        viewport->setTextCursor(end);
        // Setting the cursor scrolls the view to it, so the view is moved back to the top. The
        // next line makes sure that the caret is really out of sight, without which locating would
        // prove nothing.
        viewport->verticalScrollBar()->setValue(0);
        QVERIFY(!viewport->viewport()->rect().contains(viewport->cursorRect()));
        locate->trigger();
        QVERIFY(viewport->viewport()->rect().contains(viewport->cursorRect()));
        // Each line has 100 characters and columns count from 1, so the caret behind the last
        // character of the last line is at column 101.
        QCOMPARE(host.view->positionButton()->text(), QStringLiteral("Ln 2000, Col 101"));

        // A replaced text brings its own line index; an empty one is a single empty line.
        panel->resetText(QStringLiteral("a\nb\n"));
        QCOMPARE(panel->lineCount(), qint64(3));
        QCOMPARE(viewport->toPlainText(), QStringLiteral("a\nb\n"));
        panel->resetText(QString());
        QCOMPARE(panel->lineBreaker(), LineBreaker{0});
        QVERIFY(viewport->toPlainText().isEmpty());
    }

    void copyOnlyASelection()
    {
        const QString path = textui::writeFile(QStringLiteral("copy.txt"), "first\nsecond\n");
        Host host(path);
        QVERIFY(host.loadFully());
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A known text goes in first, so an unwanted copy of nothing would be seen as a changed
        // clipboard.
        clipboard->setText(QStringLiteral("before"));
        host.view->onCopyTriggered(); // no selection: the clipboard keeps its text
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        // Blocks count from 0, so block 1 is the second line. Its line break is not part of the
        // selection and must not reach the clipboard.
        host.view->sourcePanel()->featuredViewport()->selectBlock(
            host.view->sourcePanel()->featuredViewport()->document()->findBlockByNumber(1));
        host.view->onCopyTriggered();
        QCOMPARE(clipboard->text(), QStringLiteral("second"));
    }

    void controlsFollowTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("side");
        // The side is 30 pixels times the ratio, so 1.5 gives 45.
        QTest::newRow("1.0") << 1.0 << 30;
        QTest::newRow("1.5") << 1.5 << 45;
        QTest::newRow("2.0") << 2.0 << 60;
    }
    void controlsFollowTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(int, side);
        // A JSON file is used because the viewer has a format button for it.
        const QString path = textui::writeFile(QStringLiteral("ratio.json"), "[1]\n");
        Host host(path);
        host.view->updateDPR(ratio);
        QCOMPARE(host.view->formatButton()->size(), QSize(side, side));
        QCOMPARE(host.view->positionButton()->height(), side);
        // The font sizes scale from their own bases of 14 and 22 and are cut to whole pixels: at
        // 1.5 they become 21 and 33.
        QCOMPARE(host.view->positionButton()->font().pixelSize(), int(14 * ratio));
        QCOMPARE(host.view->formatButton()->font().pixelSize(), int(22 * ratio));
    }

    void closedWhileFormattingRestoresCursor()
    {
        QByteArray bytes = "[";
        // The 200000 objects keep the task busy long enough for the host to be destroyed before it
        // ends.
        for (int i = 0; i < 200000; ++i)
            bytes += "{\"k\": " + QByteArray::number(i) + "},\n";
        // Each object is followed by a comma, so one more value has to come before the bracket to
        // keep the array valid JSON.
        bytes += "0]";
        const QString path = textui::writeFile(QStringLiteral("big.json"), bytes);
        auto host = std::make_unique<Host>(path);
        QVERIFY(host->loadFully());
        // The watch has to exist before the action is triggered, or it could miss the start of the
        // task. Its filter leaves out workers that are not format tasks.
        glimtest::WorkerWatch tasks([](QObject* o) { return dynamic_cast<FormatTask*>(o) != nullptr; });
        host->view->action(TextViewer4Feature::FormatCode)->trigger();
        QVERIFY(host->view->isFormatting());
        QVERIFY(QApplication::overrideCursor());
        host.reset(); // the preview closes while the task runs
        // The override cursor belongs to the whole application. If the closing viewer did not take
        // it back, the busy cursor would stay, as the task has no viewer left to do it.
        QVERIFY(!QApplication::overrideCursor());
        // The task finishes on its own without a viewer to report to; what it sent on the way is delivered here.
        QCOMPARE(tasks.started(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(tasks.allEnded(), 30000);
        // Two passes, in case handling the first batch of events posts further ones.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
    }

    void themeFollowsTheWindow_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light") << QString() << 0 << "GitHub Light";
        QTest::newRow("dark") << QString() << 1 << "GitHub Dark";
        // The name is matched without regard to case, and the theme then reports its own spelling.
        QTest::newRow("custom, any case") << "tokyo night" << 1 << "Tokyo Night";
        // A name that matches no theme falls back to the default for the window's light or dark
        // state.
        QTest::newRow("unknown custom") << "No Such Theme" << 0 << "GitHub Light";
    }
    void themeFollowsTheWindow()
    {
        QFETCH(QString, custom);
        QFETCH(int, theme);
        QFETCH(QString, expected);
        SettingsHelper* s = textui::settings();
        s->setIni(QStringLiteral("Text/custom_theme"), custom);
        const QString path = textui::writeFile(QStringLiteral("themed.cpp"), "int x = 1;\n");
        // With theme 0 the host opens as 1 and the other way round, so the colours checked below
        // must come from updateTheme and not from construction.
        Host host(path, false, 1 - theme); // opened in the other theme, then switched as the window switches
        // Cleared as soon as the host is built, yet the custom row still expects its theme after
        // the switch. The view must therefore have taken the name during construction.
        s->setIni(QStringLiteral("Text/custom_theme"), QString());
        QVERIFY(host.loadFully());
        host.view->updateTheme(theme);
        TextViewPanel4Feature* panel = host.view->sourcePanel();
        using T = KSyntaxHighlighting::Theme;
        const T t = panel->featuredViewport()->theme();
        QCOMPARE(t.name(), expected);
        QCOMPARE(panel->sidebar()->backgroundColor(), QColor::fromRgba(t.editorColor(T::IconBorder)));
        QCOMPARE(panel->sidebar()->numberColor(), QColor::fromRgba(t.editorColor(T::LineNumbers)));
        QCOMPARE(panel->featuredViewport()->viewport()->palette().color(QPalette::Base),
                 QColor::fromRgba(t.editorColor(T::BackgroundColor)));
        // rgb() drops the alpha value, so the minimap may draw the line translucent as long as its
        // colour comes from the theme.
        QCOMPARE(panel->minimap()->currentLineColor().rgb(), QColor::fromRgba(t.editorColor(T::CurrentLine)).rgb());

        // Whitespace display reaches the editor's document.
        host.view->action(TextViewerBase::Whitespace)->trigger();
        QVERIFY(panel->featuredViewport()->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
        host.view->action(TextViewerBase::Whitespace)->trigger();
        QVERIFY(!(panel->featuredViewport()->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces));
    }

    // Built by hand and not through Host, because the test has to destroy single widgets while the
    // view lives on.
    void controlBarGoesFirst()
    {
        // A host that tears down its bar's widgets before the view: the view drops its references to them.
        textui::settings();
        const QString path = textui::writeFile(QStringLiteral("bar-first.json"), "[1,\n2]\n");
        auto ctx = textui::context(path);
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* view = new TextViewer4Feature(ctx.get());
        outer->addWidget(view, 1);
        auto* bar = new QWidget(&window);
        auto* barLayout = new QHBoxLayout(bar);
        outer->addWidget(bar);
        // Connected before load, so a command sent early is not lost and the wait below cannot
        // miss it.
        QSignalSpy done(view, &TextViewerBase::sigCmd);
        window.show();
        view->load(barLayout);
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000));
        view->onPostLoaded();
        QVERIFY(QTest::qWaitFor([&] { return view->sourcePanel()->loadState() == 2; }, 10000));
        QVERIFY(view->positionButton() && view->formatButton() && view->progressWgt());
        // The bar's own widgets go (the shared labels of the text views stay with the bar's layout).
        delete view->positionButton();
        delete view->formatButton();
        delete view->progressWgt();
        // The accessors must return null once the widgets are gone. The calls that follow all
        // concern these controls and would reach freed memory if the view kept plain pointers.
        QVERIFY(!view->positionButton() && !view->formatButton() && !view->progressWgt());
        view->sourcePanel()->featuredViewport()->moveCursor(QTextCursor::Down); // position text has no button now
        view->action(TextViewer4Feature::LocateCursor)->trigger();
        view->updateDPR(2.0);
        view->updateTheme(1);
        // Deleted by hand while the context and the window still exist. A deleted child leaves its
        // parent's list, so the window does not delete it a second time.
        delete view;
    }

    // The first step of text is in the editor as soon as the view reports ready, before the host's post-load event,
    // so the first frame shows text; the post-load call then reads nothing twice and completes once.
    void readingStartsWhenReady_data()
    {
        // A step reads up to 500 lines: 3 lines fit into one, while 1001 need 500 + 500 + 1, with
        // the last step reading a single line.
        QTest::addColumn<int>("lines");
        QTest::newRow("one step") << 3;
        QTest::newRow("three steps") << 1001;
    }
    void readingStartsWhenReady()
    {
        QFETCH(int, lines);
        const QByteArray bytes = numberedLines(lines, 100);
        Host host(textui::writeFile(QStringLiteral("ready-%1.txt").arg(lines), bytes));
        // The spy is set up before the wait because a short text may be complete by the time the
        // view reports ready.
        QSignalSpy done(host.view->sourcePanel(), &TextViewPanel4Feature::sigFullyLoaded);
        QVERIFY(host.waitForState());
        QCOMPARE(host.state(), 1);
        TextViewPanel4Feature* panel = host.view->sourcePanel();
        QCOMPARE(panel->linesRead(), quint64(std::min(lines, 500)));
        QVERIFY(panel->featuredViewport()->toPlainText().startsWith(QString::fromLatin1(bytes.left(20))));
        host.view->onPostLoaded();
        // The count is unchanged right after the call: the first step is not read again, and the
        // next one waits for the event loop.
        QCOMPARE(panel->linesRead(), quint64(std::min(lines, 500)));
        QVERIFY(QTest::qWaitFor([&] { return panel->loadState() == 2; }, 20000));
        // A second completion signal might still be queued, so pending events are delivered before
        // the signals are counted.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(done.size(), 1);
        QCOMPARE(panel->featuredViewport()->toPlainText(), QString::fromLatin1(bytes));
        int reports = 0; // the character and line counts, reported once
        for (const auto& c : *host.commands)
            reports += c.at(0).value<view_command_type>() == VCT_AppendProperty ? 1 : 0;
        QCOMPARE(reports, 1);
    }

    void closedWhileReadingStops()
    {
        const QString path = textui::writeFile(QStringLiteral("close-early.txt"), numberedLines(5000, 100));
        auto host = std::make_unique<Host>(path);
        QVERIFY(host->waitForState());
        // The guarded pointer turns null when the panel is destroyed, so the test can ask about
        // the panel after the host is gone.
        QPointer<TextViewPanel4Feature> panel = host->view->sourcePanel();
        host->view->onPostLoaded();
        // With 500 of 5000 lines read there is certainly more to do, so the host is closed in the
        // middle of the reading.
        QCOMPARE(panel->linesRead(), quint64(500));
        host.reset(); // the viewer goes with its pending step
        QVERIFY(!panel);
        QVERIFY(glimtest::flushPostedEvents()); // a step still scheduled would run on a dead panel here
    }
};

GLIM_TEST_CLASS(TstFeaturedViewer)
#include "tst_featuredviewer.moc"
