// The shortcut editors' recording rules, driven by real key events into the editors: the last chord stays, Backspace
// clears silently, Space with any modifier is refused with a message, a duplicate in the same tab or against Common
// is refused while other tabs may share, an editor's own sequence is accepted; save writes exactly the editor table.
#include "keypagefixture.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// One pressed chord: a key with its modifiers.
struct Chord {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};
} // namespace
// QList<Chord> travels through a test data column, which is stored in a QVariant-like form, so the
// type must be known to the meta-type system. The macro has to stand outside the unnamed namespace
// and ahead of its first use in addColumn.
Q_DECLARE_METATYPE(QList<Chord>)

class TestKeyRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    // Rows lean on the page's starting keys: "duplicate of Common" works only while another editor
    // already holds F5. Changing a default shortcut can therefore turn a row's expected result
    // around.
    void rules_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QList<Chord>>("chords");
        // Empty after a clear and after a refusal alike; the message column tells the two apart.
        QTest::addColumn<QString>("result"); // the editor's sequence afterwards, portable text
        QTest::addColumn<QString>("message");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const QString dup = QStringLiteral("Duplicated shortcut: ");
        const QString space = QStringLiteral("Can not have 'Space' key.");
        QTest::newRow("new chord") << "text_wrap" << QList<Chord>{{Qt::Key_K, Qt::ControlModifier}} << "Ctrl+K"
                                   << "";
        // A plain QKeySequenceEdit would join these into "Ctrl+K, Ctrl+C"; the expected text holds
        // the second chord alone.
        QTest::newRow("last chord kept") << "text_wrap"
                                         << QList<Chord>{{Qt::Key_K, Qt::ControlModifier},
                                                         {Qt::Key_C, Qt::ControlModifier}}
                                         << "Ctrl+C"
                                         << "";
        QTest::newRow("last of three kept")
            << "folder_sort"
            << QList<Chord>{{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_J, none}, {Qt::Key_F8, Qt::AltModifier}}
            << "Alt+F8"
            << "";
        QTest::newRow("backspace clears silently") << "reload" << QList<Chord>{{Qt::Key_Backspace, none}} << ""
                                                   << "";
        QTest::newRow("ctrl backspace clears silently")
            << "img_rotate_left" << QList<Chord>{{Qt::Key_Backspace, Qt::ControlModifier}} << ""
            << "";
        // A refusal leaves the editor empty and does not bring back the key it held before.
        QTest::newRow("space refused") << "text_wrap" << QList<Chord>{{Qt::Key_Space, none}} << "" << space;
        QTest::newRow("shift space refused")
            << "media_mute" << QList<Chord>{{Qt::Key_Space, Qt::ShiftModifier}} << "" << space;
        QTest::newRow("ctrl alt space refused")
            << "get_focus" << QList<Chord>{{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}} << "" << space;
        QTest::newRow("duplicate in its tab")
            << "folder_sort" << QList<Chord>{{Qt::Key_T, Qt::AltModifier}} << "" << dup + "Alt+T";
        QTest::newRow("duplicate of Common") << "folder_sort" << QList<Chord>{{Qt::Key_F5, none}} << "" << dup + "F5";
        QTest::newRow("Common against another tab")
            << "get_focus" << QList<Chord>{{Qt::Key_L, none}} << "" << dup + "L";
        QTest::newRow("Common against Common")
            << "close_all_pinned_window" << QList<Chord>{{Qt::Key_F, Qt::ControlModifier}} << "" << dup + "Ctrl+F";
        QTest::newRow("two tabs may share")
            << "text_whitespace" << QList<Chord>{{Qt::Key_A, Qt::ShiftModifier}} << "Shift+A"
            << "";
        QTest::newRow("web shares with pdf")
            << "web_view_image" << QList<Chord>{{Qt::Key_G, Qt::ControlModifier}} << "Ctrl+G"
            << "";
        // The editor already holds this key, so the duplicate search has to pass over the editor
        // being typed in.
        QTest::newRow("own sequence") << "text_wrap" << QList<Chord>{{Qt::Key_Z, none}} << "Z"
                                      << "";
        QTest::newRow("own sequence in Common")
            << "search" << QList<Chord>{{Qt::Key_F, Qt::ControlModifier}} << "Ctrl+F"
            << "";
        // Ctrl+K is taken without a message, then F5 is refused. The result is empty, not Ctrl+K,
        // and only one message is expected.
        QTest::newRow("duplicate found as the last chord")
            << "folder_sort" << QList<Chord>{{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_F5, none}} << "" << dup + "F5";
        // Portable text also uses a comma to separate chords, so this checks that "Alt+," stays a
        // single chord.
        QTest::newRow("comma key") << "img_view_source" << QList<Chord>{{Qt::Key_Comma, Qt::AltModifier}} << "Alt+,"
                                   << "";
    }
    void rules()
    {
        QFETCH(QString, editor);
        QFETCH(QList<Chord>, chords);
        QFETCH(QString, result);
        QFETCH(QString, message);
        KeyPageFixture f;
        f.build();
        f.page->show();
        // Taken before any key is sent, as the baseline for the comparison further down.
        QMap<QString, QString> others = f.sequences();
        QSignalSpy messages(f.page.get(), &SettingsPage::sigShowInfoText);
        QKeySequenceEdit* edit = f.editor(editor);
        edit->setFocus();
        // The clicks follow each other without a pause, so a later chord arrives while the editor
        // can still be recording the earlier one.
        for (const Chord& c : chords)
            QTest::keyClick(edit, c.key, c.mods);
        QCOMPARE(edit->keySequence().toString(QKeySequence::PortableText), result);
        if (message.isEmpty()) {
            QCOMPARE(messages.size(), 0);
        } else {
            // Exactly one: a refusal reported twice fails here as well.
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.at(0).at(0).toString(), message);
            QCOMPARE(messages.at(0).at(1).value<time_t>(), time_t(8000));
        }
        // No other editor changed: a refused duplicate leaves the older one as it was.
        QMap<QString, QString> now = f.sequences();
        // The edited entry leaves both maps, since it is the one allowed to differ.
        now.remove(editor);
        others.remove(editor);
        QCOMPARE(now, others);

        // Saving writes exactly the editor table, in portable text.
        f.page->save();
        QCOMPARE(f.main().value(QStringLiteral("Keyboard/") + editor).toString(), result);
        // The table's keys are full settings keys, group included, so they are read before
        // beginGroup adds its prefix.
        for (auto it = f.page->editorTable().cbegin(); it != f.page->editorTable().cend(); ++it)
            QCOMPARE(f.main().value(it.key()).toString(),
                     it.value()->keySequence().toString(QKeySequence::PortableText));
        f.main().beginGroup(QStringLiteral("Keyboard"));
        // A missing key reads as empty text, just like a cleared editor, so the loop above can't
        // notice it. The equal count does, and it also catches extra keys left in the group.
        QCOMPARE(f.main().allKeys().size(), f.page->editorTable().size());
        f.main().endGroup();
    }
};

GLIM_TEST_CLASS(TestKeyRecording)
#include "tst_keyrecording.moc"
