// The inspector's widgets: rows, the card column with its shared key column, alternate text and kept remark card,
// remark cards, the overlay geometry and the unknown-file viewer.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "windows/inspector/inspectorwindow.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/remarktextedit.h"
#include "utilities/remarks/remarkhelper.h"
#include "viewers/unknown/inspectorchart.h"
#include "viewers/unknown/inspectorgroupwidget.h"
#include "viewers/unknown/inspectorremarkwidget.h"
#include "viewers/unknown/inspectorrow.h"
#include "viewers/unknown/inspectorsubgroup.h"
#include "viewers/unknown/inspectorwidget.h"
#include "viewers/unknown/unknownviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace inspector;

namespace {

// Builds a plain row whose id comes from makeItemId with "basic", so the key "Key" gives the id
// basic/key that the fold state is stored under. The key also serves as the label. With exact left
// empty the row has no alternate text.
Row makeRow(const QString& key, const QString& value, const QString& exact = {})
{
    return Row(makeItemId(key, "basic"), key, value, exact, ItemKind::Plain, key);
}

// Gives two groups, basic and remarks, or three when extended is set. The extended group goes
// between the other two, so a second call for the same path imitates a late group arriving ahead
// of the remark card.
InspectorDocument docFor(const QString& path, const QString& remark = {}, bool extended = false)
{
    InspectorDocument d;
    Group basic("basic", "Basic", SectionKind::Basic, "");
    // The file name is the value and the full path the exact one: /tmp/a.txt shows as a.txt.
    basic.children << GroupChild(makeRow("Name", QFileInfo(path).fileName(), path));
    d.groups << basic;
    if (extended) {
        Group ext("extended", "Extended", SectionKind::Extended, "");
        ext.children << GroupChild(Row("extended/md5", "MD5", "abc", "", ItemKind::Hash, "MD5"));
        d.groups << ext;
    }
    Group remarks("remarks", "Remarks & Notes", SectionKind::Remarks, "");
    remarks.children << GroupChild(Remark("remarks/note", path, remark, false));
    d.groups << remarks;
    return d;
}

// Finds the card by its node key, not by position, because the optional extended group moves it.
// Gives null when there is no such card or it is not a group widget.
InspectorGroupWidget* remarksCard(const InspectorWidget& w)
{
    for (InspectorNode* n : w.cards())
        if (n->nodeKey() == "remarks")
            return qobject_cast<InspectorGroupWidget*>(n);
    return nullptr;
}

} // namespace

// The temporary folder lives as long as the test object and holds both the remark storage and the
// files of the saving tests. As the tests share one storage, each of those takes a file name of
// its own.
class TestInspectorWidgets : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        // The library folder is set before init, and isEnabled is checked at once, so a helper
        // that could not start shows here and not as puzzling failures in the remark tests.
        RemarkHelper::setLibraryDir(glimtest::binDir());
        RemarkHelper::instance()->init(m_data.path() + '/', [] { return true; });
        QVERIFY(RemarkHelper::instance()->isEnabled());
    }

    // Scaling goes to whole pixels but not down to nothing: 1 * 0.4 is 0.4, which would round to
    // 0, and 1 is expected. The others come out even: 12 * 1.25 = 15 and 20 * 1.5 = 30.
    void scaling_data()
    {
        QTest::addColumn<int>("px");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("scaled");
        QTest::newRow("never 0") << 1 << 0.4 << 1;
        QTest::newRow("1.25") << 12 << 1.25 << 15;
        QTest::newRow("1.5") << 20 << 1.5 << 30;
    }
    void scaling()
    {
        QFETCH(int, px);
        QFETCH(double, dpr);
        QFETCH(int, scaled);
        QCOMPARE(scalePx(px, dpr), scaled);
    }

    // Empty text has no lines at all, where a plain split would give one empty line. Empty lines
    // in the middle and after a trailing break are kept.
    void rowLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "a" << QStringList{"a"};
        QTest::newRow("empty middle") << "a\n\nc" << QStringList{"a", "", "c"};
        QTest::newRow("trailing break") << "a\n" << QStringList{"a", ""};
    }
    void rowLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(InspectorRow::splitLines(text), lines);
    }

    // Takes one row through folding, saving its state and copying, then uses fresh rows for
    // wrapping, the missing exact value and the elided label. The DPR, size and key width are set
    // by hand, since no card lays these rows out.
    void rowFoldsWrapsAndCopies()
    {
        InspectorRow row(makeRow("Key", "1\n2\n3\n4\n5\n6\n7", "exact"));
        row.updateDPR(1.0);
        row.resize(600, 40);
        row.setKeyWidth(100);
        const int fh = QFontMetrics(row.font()).height();
        // Folded, the seven lines count as three. The 14 px on top of the text height are the same
        // folded and unfolded.
        QCOMPARE(row.sizeHint().height(), 3 * fh + 14);
        QSignalSpy state(&row, &InspectorNode::sigUiStateChanged);
        QTest::mouseClick(&row, Qt::LeftButton);
        QCOMPARE(row.sizeHint().height(), 7 * fh + 14);
        QCOMPARE(state.size(), 1);
        // Only the left button folds; a right click has to leave the row expanded.
        QTest::mouseClick(&row, Qt::RightButton);
        QVERIFY(row.isExpanded());
        QHash<QString, QVariant> ui;
        row.saveUiState(ui);
        QCOMPARE(ui.value("textrow:basic/key:expanded"), QVariant(true));
        // Copy gives the unwrapped text, the exact value in the alternate mode.
        QSignalSpy copy(&row, &InspectorNode::sigCopyValue);
        row.copyChip()->click();
        QCOMPARE(copy.last().first().toString(), QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        row.setAltTextEnabled(true);
        row.copyChip()->click();
        QCOMPARE(copy.last().first().toString(), QStringLiteral("exact"));

        // A long single line is broken at the value width, also inside a word, and becomes foldable.
        InspectorRow wide(makeRow("K", QString(400, 'w')));
        wide.updateDPR(1.0);
        wide.resize(300, 40);
        wide.setKeyWidth(100);
        QVERIFY(wide.laidOutLines().size() > 3);
        // Joining the lines with nothing between them must give back the whole value, so a break
        // neither drops nor adds a character.
        QCOMPARE(wide.laidOutLines().join(QString()), QString(400, 'w'));
        QSignalSpy wideCopy(&wide, &InspectorNode::sigCopyValue);
        wide.copyChip()->click();
        QCOMPARE(wideCopy.last().first().toString(), QString(400, 'w'));
        // Words are broken between, never inside, where each fits the width.
        const QString prose = QStringLiteral("reading it may wait for events or take them from the program that reads");
        InspectorRow sentence(makeRow("K", prose));
        sentence.updateDPR(1.0);
        sentence.resize(300, 40);
        sentence.setKeyWidth(100);
        QVERIFY(sentence.laidOutLines().size() > 1);
        // The spaces at the breaks stay in the laid-out lines; if wrapping trimmed them, the
        // joined text would lack them.
        QCOMPARE(sentence.laidOutLines().join(QString()), prose);
        // A word cut in two would leave a fragment that is not in this list, which is how a break
        // inside a word is found.
        const QStringList words = prose.split(u' ');
        for (const QString& line : sentence.laidOutLines())
            for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
                QVERIFY2(words.contains(word), qPrintable(line));
        // Too narrow for any value: the previous layout stays.
        const QStringList before = wide.laidOutLines();
        // A key column of 1000 px in a row of 300 leaves the value no width at all.
        wide.setKeyWidth(1000);
        QCOMPARE(wide.laidOutLines(), before);
        // No exact value: the alternate mode keeps the value.
        InspectorRow plain(makeRow("K", "v"));
        plain.setAltTextEnabled(true);
        QCOMPARE(plain.currentText(), QStringLiteral("v"));
        // A label longer than the key column is elided and shown in the tooltip.
        InspectorRow longLabel(makeRow(QString(60, 'L'), "v"));
        longLabel.updateDPR(1.0);
        longLabel.setKeyWidth(100);
        QCOMPARE(longLabel.toolTip(), QString(60, 'L'));
        // Once the label fits, the tooltip must go again, not linger from the narrower column.
        longLabel.setKeyWidth(2000);
        QVERIFY(longLabel.toolTip().isEmpty());
    }

    // The chip is 24 px at most and shrinks to the row's height. In the 40 px row it is centred at
    // (40 - 24) / 2 = 8; in the 20 px row it fills the height from 0.
    void chipPlacement_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("y");
        QTest::newRow("20 px row") << 20 << 20 << 0;
        QTest::newRow("40 px row") << 40 << 24 << 8;
    }
    void chipPlacement()
    {
        QFETCH(int, height);
        QFETCH(int, size);
        QFETCH(int, y);
        InspectorRow row(makeRow("K", "v"));
        row.updateDPR(1.0);
        row.setFixedSize(300, height);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.copyChip()->chipSizeValue(), size);
        // The chip sits flush with the right edge, so its left is 300 - 20 = 280 in the low row
        // and 300 - 24 = 276 in the high one.
        QCOMPARE(row.copyChip()->geometry(), QRect(300 - size, y, size, size));
    }

    // Folds a subgroup and then its card, checking which clicks count, what the key column still
    // gets and what the saved state holds. The steps build on each other: the subgroup is still
    // folded when the card is folded and when both are restored.
    void subgroupAndGroupFolding()
    {
        Group g("extended", "Extended", SectionKind::Extended, "");
        Subgroup s("extended/details", "Details", "");
        s.rows << makeRow("Company Name", "Tovak");
        g.children << GroupChild(s);
        InspectorGroupWidget card(g);
        card.updateDPR(1.0);
        card.resize(400, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* sub = qobject_cast<InspectorSubgroup*>(card.childNodes().first());
        QVERIFY(sub);
        // The spy listens to the card, while the click goes to the subgroup's title, so the count
        // of 1 shows that the card passes the subgroup's change on.
        QSignalSpy state(&card, &InspectorNode::sigUiStateChanged);
        QTest::mouseClick(sub->title(), Qt::RightButton);
        QVERIFY(!sub->isCollapsed());
        QTest::mouseClick(sub->title(), Qt::LeftButton);
        QVERIFY(sub->isCollapsed());
        QCOMPARE(state.size(), 1);
        // A folded subgroup still gives its rows to the key column; a folded card does not.
        QList<InspectorRow*> rows;
        card.collectRows(rows);
        QCOMPARE(rows.size(), 1);
        QHash<QString, QVariant> ui;
        card.saveUiState(ui);
        QCOMPARE(ui.value("subgroup:extended/details:collapsed"), QVariant(true));
        QCOMPARE(ui.value("group:extended:collapsed"), QVariant(false));
        // A press on the title label folds the card with any button; elsewhere it does not.
        QTest::mousePress(&card, Qt::RightButton, {}, card.titleLabel()->geometry().center());
        QVERIFY(card.isCollapsed());
        rows.clear();
        card.collectRows(rows);
        QVERIFY(rows.isEmpty());
        // Two pixels in from the bottom right corner is clear of the title; a card that folded on
        // any press would open again here.
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(card.width() - 2, card.height() - 2));
        QVERIFY(card.isCollapsed());
        // Restoring emits nothing.
        const qsizetype emitted = state.size();
        // An empty state unfolds both: a missing key means not collapsed.
        card.restoreUiState({});
        QVERIFY(!card.isCollapsed());
        QVERIFY(!sub->isCollapsed());
        QCOMPARE(state.size(), emitted);
        // Empty group: no card; status messages.
        QVERIFY(!createInspectorGroupWidget(Group("x", "X", SectionKind::Viewer, ""), nullptr));
        card.showStatusMessage(QString());
        // An empty message stands for the default text, the one shown after a successful save.
        QCOMPARE(card.statusLabel()->text(), QStringLiteral("\u2713 Saved"));
        // This card holds no remark, and so has no capacity label.
        QVERIFY(!card.capacityLabel());
    }

    // Checks the height a chart asks for at a given width, made up of the caption, the scaled
    // image and 7 px more.
    void chartHeights()
    {
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(Qt::green);
        InspectorChart chart(Chart("c", QString(200, 'C'), ItemKind::Plugin, "c", img));
        chart.updateDPR(1.0);
        QVERIFY(chart.hasHeightForWidth());
        // 212 px less the 12 px left margin checked below is 200, the image's own width, so the
        // image counts with its full height of 100.
        QCOMPARE(chart.heightForWidth(212), chart.captionHeight() + 100 + 7);
        // A width smaller than the margin leaves the image nothing; it must count as 0 and not
        // make the height negative.
        QCOMPARE(chart.heightForWidth(5), chart.captionHeight() + 7);
        chart.resize(212, chart.heightForWidth(212));
        QCOMPARE(chart.captionLabel()->toolTip(), QString(200, 'C'));
        // Plug-in captions are shown as they are, never as markup.
        InspectorChart bare(Chart("d", "<b>caption</b>", ItemKind::Plugin, "d", QImage()));
        bare.updateDPR(1.0);
        QCOMPARE(bare.captionLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(bare.captionLabel()->text(), QStringLiteral("<b>caption</b>"));
        // Without an image the height no longer depends on the width.
        QVERIFY(!bare.hasHeightForWidth());
        QCOMPARE(bare.layout()->contentsMargins().left(), 12);
    }

    // Unsaved text must survive a refresh of the same file, so the remark card is matched by its
    // file and moved into the new set of cards, not built anew.
    void remarkCardReusedForTheSameFile()
    {
        InspectorWidget w;
        w.updateDPR(1.0);
        w.setDocument(docFor("/tmp/a.txt", "old"));
        // The guarded pointer turns null when the card is deleted, which lets the test see both
        // that the card was kept and that it went later.
        QPointer<InspectorGroupWidget> card = remarksCard(w);
        QVERIFY(card);
        auto* remark = qobject_cast<InspectorRemarkWidget*>(card->childNodes().first());
        remark->editor()->setPlainText("typing");
        // Same file, a new group arrives: the very same card with its unsaved text.
        w.setDocument(docFor("/tmp/a.txt", "old", true));
        // Comparing pointers, not contents: an equal new card would still lose the cursor and the
        // undo history of the editor.
        QCOMPARE(remarksCard(w), card.data());
        QCOMPARE(remark->editor()->toPlainText(), QStringLiteral("typing"));
        QCOMPARE(w.cards().size(), 3);
        // Stops the timer and puts the saved text back, so that the card has no edit left to write
        // for /tmp/a.txt when the next document destroys it.
        remark->saveTimer()->stop();
        remark->editor()->setPlainText("old");
        // Another file: a new card; the old one goes.
        w.setDocument(docFor("/tmp/b.txt"));
        // The old card may be deleted only once the event loop runs, so this polls instead of
        // checking at once.
        QTRY_VERIFY_WITH_TIMEOUT(card.isNull(), 10000);
        // Empty document: no cards.
        w.setDocument({});
        QVERIFY(w.cards().isEmpty());
    }

    // The key column is kept between 100 and 140 px, scaled by the DPR: one letter gets the lower
    // limit, 80 wide letters the upper, and at 2.0 that is 140 * 2 = 280.
    void keyColumn_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("width");
        QTest::newRow("short keys") << "A" << 1.0 << 100;
        QTest::newRow("long keys") << QString(80, 'W') << 1.0 << 140;
        QTest::newRow("long keys at 2") << QString(80, 'W') << 2.0 << 280;
    }
    void keyColumn()
    {
        QFETCH(QString, label);
        QFETCH(double, dpr);
        QFETCH(int, width);
        InspectorWidget w;
        w.updateDPR(dpr);
        InspectorDocument d;
        Group g("basic", "Basic", SectionKind::Basic, "");
        g.children << GroupChild(makeRow(label, "v")) << GroupChild(makeRow("B", "v"));
        d.groups << g;
        w.setDocument(d);
        QList<InspectorRow*> rows;
        w.cards().first()->collectRows(rows);
        QCOMPARE(rows.size(), 2);
        // The short key "B" has to get the same width as the long one beside it, since the column
        // is shared.
        for (InspectorRow* r : rows)
            QCOMPARE(r->keyWidth(), width);
    }

    // The alternate text is one state for all inspector widgets, and a toggle latches: a key held
    // down repeats, and without the latch the text would flicker back and forth.
    void altTextSharedAndLatched()
    {
        SettingsHelper::instance()->setIni("Others/inspector_alt_text", false);
        InspectorWidget a, b;
        QVERIFY(!a.altText());
        a.toggleAltText();
        // Without the latch this second call would switch the text off again.
        a.toggleAltText(); // held: latched
        QVERIFY(a.altText() && b.altText());
        QCOMPARE(SettingsHelper::instance()->getIni("Others/inspector_alt_text").toBool(), true);
        // Releasing the latch changes nothing by itself; it lets the next toggle through.
        a.setAltToggleLatch(false);
        a.toggleAltText();
        QVERIFY(!a.altText() && !b.altText());
        a.setAltToggleLatch(false);
    }

    // Folding carries over to the next document within a widget in any case, but reaches the
    // settings only with setPersistUiState. The third widget has seen no folding itself, so its
    // collapsed card can come only from the stored state.
    void uiStateKeptAndPersisted()
    {
        // An invalid value reads back as an empty map, so a state left by an earlier run cannot
        // decide the result.
        SettingsHelper::instance()->setIni("Others/inspector_state", QVariant());
        InspectorWidget local;
        local.setDocument(docFor("/tmp/a.txt"));
        qobject_cast<InspectorGroupWidget*>(local.cards().first())->toggleCollapsed();
        local.setDocument(docFor("/tmp/b.txt"));
        QVERIFY(qobject_cast<InspectorGroupWidget*>(local.cards().first())->isCollapsed());
        QVERIFY(SettingsHelper::instance()->getIni("Others/inspector_state").toMap().isEmpty());

        InspectorWidget persisted;
        persisted.setPersistUiState(true);
        persisted.setDocument(docFor("/tmp/a.txt"));
        qobject_cast<InspectorGroupWidget*>(persisted.cards().first())->toggleCollapsed();
        const QVariantMap stored = SettingsHelper::instance()->getIni("Others/inspector_state").toMap();
        QCOMPARE(stored.value("group:basic:collapsed"), QVariant(true));
        InspectorWidget again;
        again.setPersistUiState(true);
        again.setDocument(docFor("/tmp/c.txt"));
        QVERIFY(qobject_cast<InspectorGroupWidget*>(again.cards().first())->isCollapsed());
        SettingsHelper::instance()->setIni("Others/inspector_state", QVariant());
    }

    // The limits lie on both sides of each step of 8,192: the count appears at 6,144, which is 75
    // %, and changes colour above 90 %, which is 7,372.8, so 7,372 keeps the first colour and
    // 7,373 gets the next. One character over the limit changes it once more.
    void remarkCapacity_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        QTest::newRow("6143") << 6143 << "" << 0;
        QTest::newRow("6144") << 6144 << "6,144 / 8,192" << 4;
        QTest::newRow("7372") << 7372 << "7,372 / 8,192" << 4;
        QTest::newRow("7373") << 7373 << "7,373 / 8,192" << 1;
        QTest::newRow("8192") << 8192 << "8,192 / 8,192" << 1;
        QTest::newRow("8193") << 8193 << "8,193 / 8,192" << 68;
    }
    void remarkCapacity()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        QFETCH(int, color);
        // The expected texts have commas between the thousands, which depend on the default
        // locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        InspectorRemarkWidget card(Remark("remarks/note", "", QString(length, 'x'), false));
        QSignalSpy spy(&card, &InspectorNode::sigCapacityState);
        card.refreshCapacity();
        QCOMPARE(spy.last().at(0).toString(), text);
        QCOMPARE(spy.last().at(1).toInt(), color);
    }

    // Two cards for the same file stand for two open inspectors. An edit in one is written once,
    // after its timer, and must then show in the other without a write of its own.
    void remarkSavesOnceAndSyncsSiblings()
    {
        const QString path = m_data.filePath("note.txt");
        InspectorRemarkWidget one(Remark("remarks/note", path, "", false));
        InspectorRemarkWidget two(Remark("remarks/note", path, "", false));
        QSignalSpy changed(&one, &InspectorNode::sigRemarkChanged);
        QSignalSpy status(&one, &InspectorNode::sigStatusMessage);
        one.editor()->setPlainText("a");
        one.editor()->setPlainText("");
        QVERIFY(!one.saveTimer()->isActive()); // back to the saved text: nothing to write
        one.editor()->setPlainText("hello");
        QVERIFY(one.saveTimer()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        QCOMPARE(status.size(), 1);
        one.flushPendingSave(); // nothing new: no second write
        QCOMPARE(changed.size(), 1);
        QString stored;
        QCOMPARE(RemarkHelper::instance()->readRemark(path, &stored), 1);
        QCOMPARE(stored, QStringLiteral("hello"));
        QCOMPARE(two.editor()->toPlainText(), QStringLiteral("hello"));
        // Taking over the sibling's text is not an edit; if it started the timer, the two cards
        // would save in turn.
        QVERIFY(!two.saveTimer()->isActive());
        // Blank is saved but not announced.
        one.editor()->setPlainText("  ");
        one.flushPendingSave();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(status.size(), 1);
    }

    // A remark of 9,000 characters exceeds the 8,192 allowed, so the save fails and the text goes
    // to the clipboard instead of being lost.
    void remarkSaveFailureCopiesOnce()
    {
        InspectorRemarkWidget card(Remark("remarks/note", m_data.filePath("big.txt"), "", false));
        QGuiApplication::clipboard()->clear();
        const QString tooLong(9000, 'x');
        card.editor()->setPlainText(tooLong);
        card.flushPendingSave();
        QVERIFY(card.hint()->text().startsWith(QStringLiteral("\u26A0 ")));
        QCOMPARE(QGuiApplication::clipboard()->text(), tooLong);
        // Other clipboard content must survive a second failure with the same text; only a changed
        // text is copied again.
        QGuiApplication::clipboard()->setText("other");
        card.flushPendingSave();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("other"));
        card.editor()->setPlainText(tooLong + "y");
        card.flushPendingSave();
        QCOMPARE(QGuiApplication::clipboard()->text(), tooLong + "y");
    }

    // A card destroyed with a pending edit writes it for its own file, without signalling a card being destroyed.
    void pendingEditSavedOnDestruction()
    {
        const QString path = m_data.filePath("gone.txt");
        // Made on the heap so that the test can destroy it while the save timer is still running.
        auto* w = new InspectorWidget;
        QSignalSpy changed(w, &InspectorWidget::sigRemarkChanged);
        w->setDocument(docFor(path));
        auto* remark = qobject_cast<InspectorRemarkWidget*>(remarksCard(*w)->childNodes().first());
        remark->editor()->setPlainText("last words");
        delete w;
        QString stored;
        QCOMPARE(RemarkHelper::instance()->readRemark(path, &stored), 1);
        QCOMPARE(stored, QStringLiteral("last words"));
    }

    // A small area is filled whole. In a large one the window follows the hint between 560 x 280
    // and 760 x 520 and is centred: (1200 - 560) / 2 = 320 and (900 - 280) / 2 = 310. The last row
    // adds the area's own origin: 10 + (1200 - 760) / 2 = 230 and 20 + (900 - 520) / 2 = 210.
    void overlayGeometry_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("small area") << QRect(0, 0, 300, 200) << 1.0 << QSize(-1, -1) << QRect(0, 0, 300, 200);
        QTest::newRow("large area, small hint")
            << QRect(0, 0, 1200, 900) << 1.0 << QSize(400, 150) << QRect(320, 310, 560, 280);
        QTest::newRow("large area, large hint")
            << QRect(10, 20, 1200, 900) << 1.0 << QSize(900, 800) << QRect(230, 210, 760, 520);
    }
    void overlayGeometry()
    {
        QFETCH(QRect, area);
        QFETCH(double, dpr);
        QFETCH(QSize, hint);
        QFETCH(QRect, expected);
        QCOMPARE(PropertyOverlayPresenter::overlayGeometry(area, dpr, hint), expected);
    }

    // At a DPR of 2 the 28 px button becomes 56 and the 18 px margin 36. After that the keys are
    // sent twice, first to the window and then to an editor inside it.
    void windowKeysAndDpr()
    {
        InspectorWindow w;
        w.showPinButton();
        w.updateDPR(2.0);
        QCOMPARE(w.pinButton()->size(), QSize(56, 56));
        QCOMPARE(w.layout()->contentsMargins().left(), 36);
        QSignalSpy close(&w, &InspectorWindow::sigClosePreview);
        QSignalSpy hide(&w, &InspectorWindow::sigHideParent);
        QTest::keyClick(&w, Qt::Key_Escape);
        QTest::keyClick(&w, Qt::Key_Space);
        QCOMPARE(close.size(), 1);
        QCOMPARE(hide.size(), 1);
        // Keys typed into an editable remark stay there.
        w.inspectorWidget()->setDocument(docFor("/tmp/k.txt"));
        auto* remark = qobject_cast<InspectorRemarkWidget*>(remarksCard(*w.inspectorWidget())->childNodes().first());
        w.show();
        // The editor needs the focus and an active window around it, or the keys below would not
        // test typing.
        remark->editor()->setFocus();
        QApplication::setActiveWindow(&w);
        const bool alt = w.inspectorWidget()->altText();
        QTest::keyClick(remark->editor(), Qt::Key_Space);
        // Shift pressed while typing a capital must not switch the alternate text.
        QTest::keyPress(remark->editor(), Qt::Key_Shift);
        QCOMPARE(hide.size(), 1);
        QCOMPARE(w.inspectorWidget()->altText(), alt);
        remark->saveTimer()->stop();
    }

    // The size and name are asked of a viewer that has loaded nothing yet.
    void unknownViewerPreferredSize()
    {
        UnknownViewer v;
        QCOMPARE(v.getPreferredSize(), QSize(250, 100));
        QCOMPARE(v.getViewerName(), QStringLiteral("Unknown"));
    }
};

GLIM_TEST_CLASS(TestInspectorWidgets)
#include "tst_widgets.moc"
