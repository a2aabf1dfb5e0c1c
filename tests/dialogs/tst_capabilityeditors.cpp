// The capability editors: the format grammar, the tag editor's commits, separators, input-method composing, chips
// and draft binding; the argument line syntax with a round trip over generated lists; the arguments editor's
// switches, typed tokens, insertion and preview; the variable descriptions.
#include "support/testsupport.h"

#include "settingsdialog/capability/argumentvariables.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/widgets/tooltipmenu.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Refuses "jpg" without a message and "bad" with one; turns "jpeg" into "jpg"; blanks "void".
bool testValidator(const QString& entry, QString* normalized, QString* error)
{
    // The message is left untouched, which makes the parser supply its general text, Invalid
    // format: "jpg".
    if (entry == QLatin1String("jpg"))
        return false;
    // Writes through the pointer without a check, so the parser has to pass a string of its own
    // even when its caller gave nullptr for the message. The last check in parse() does that with
    // this very entry.
    if (entry == QLatin1String("bad")) {
        *error = QStringLiteral("bad is not allowed");
        return false;
    }
    // Accepting an entry and replacing it go together: the result is true and the new spelling is
    // in normalized.
    if (entry == QLatin1String("jpeg"))
        *normalized = QStringLiteral("jpg");
    // Accepted, but replaced by blanks. The parser has to look at the entry again after the
    // validator, or an empty format would get into the list.
    if (entry == QLatin1String("void"))
        *normalized = QStringLiteral("  ");
    return true;
}

// Sends press and release straight to the widget. Unlike QTest::keyClick, this lets a test choose
// the native virtual key and give a text that does not belong to the key code, as with the
// full-width separators.
void sendKey(QWidget* w, int key, const QString& text = QString(), quint32 nativeKey = 0)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, 0, nativeKey, 0, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, 0, nativeKey, 0, text);
    QApplication::sendEvent(w, &release);
}

// Plays the input method. A non-empty preedit text starts or continues a composition; an empty one
// ends it, and the commit string, if given, is inserted into the line.
void preedit(QWidget* w, const QString& preeditText, const QString& commit = QString())
{
    QInputMethodEvent e(preeditText, {});
    if (!commit.isEmpty())
        e.setCommitString(commit);
    QApplication::sendEvent(w, &e);
}

// Reads the chips in their shown order, so a comparison covers order and filtering as well as the
// texts.
QStringList chipTexts(const CapabilityTagEditor& editor)
{
    QStringList out;
    for (TagLabel* chip : editor.chips())
        out << chip->text();
    return out;
}

} // namespace

// Tests the format rules as plain functions, without any widget. Parsing is all or nothing and
// reports why it refused, while normalising a stored list drops what it can't use and reports
// nothing.
class TestFormatGrammar : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // The column validated decides whether testValidator is passed. In each refused row the
        // expected list is empty, even when some of the entries were good.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("validated");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("error");
        QTest::newRow("mixed separators") << "TXT, .Md;json" << false << true << QStringList{"txt", "md", "json"} << "";
        QTest::newRow("full-width") << "a\uFF0Cb\uFF1Bc" << false << true << QStringList{"a", "b", "c"} << "";
        // One leading dot and the letter case are removed before comparing, so all four entries
        // become png and the first one stays.
        QTest::newRow("repeats") << "png png PNG .png" << false << true << QStringList{"png"} << "";
        // One dot is taken off, which leaves ".md", and a format that still starts with a dot is
        // refused without any validator. The good png before it is not returned either.
        QTest::newRow("two dots") << "png ..md" << false << false << QStringList{} << "Invalid format: \".md\"";
        // testValidator accepts ".png" unchanged, so the leading dot has to be refused even when a
        // validator has passed the entry.
        QTest::newRow("dot left by the validator")
            << "..png" << true << false << QStringList{} << "Invalid format: \".png\"";
        QTest::newRow("blank") << " \t " << false << true << QStringList{} << "";
        QTest::newRow("separators only") << ",;\uFF0C ;" << false << true << QStringList{} << "";
        // Without its dot the entry is empty. That is an error, unlike the empty stretches between
        // separators in the row above, which are skipped.
        QTest::newRow("lone dot") << "gif . jpg" << false << false << QStringList{} << "Format cannot be empty";
        QTest::newRow("ideographic space is no separator")
            << "a\u3000b" << false << true << QStringList{"a\u3000b"} << "";
        // The ideographic space doesn't split the text, so it forms an entry of its own. Trimming
        // then leaves nothing, and the result is an error and not a skipped blank.
        QTest::newRow("only an ideographic space")
            << "png \u3000" << false << false << QStringList{} << "Format cannot be empty";
        // The validator compares with lower-case "jpg" and still refuses "JPG", so entries are
        // normalised before the validator sees them.
        QTest::newRow("refused without text")
            << "png JPG" << true << false << QStringList{} << "Invalid format: \"jpg\"";
        QTest::newRow("refused with text") << "bad" << true << false << QStringList{} << "bad is not allowed";
        QTest::newRow("replaced") << "jpeg png" << true << true << QStringList{"jpg", "png"} << "";
        QTest::newRow("replaced by a blank")
            << "png void" << true << false << QStringList{} << "Format cannot be empty";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, validated);
        QFETCH(bool, ok);
        QFETCH(QStringList, formats);
        QFETCH(QString, error);
        // Both outputs start with old contents, to show that they are overwritten in either
        // outcome: the list is emptied on failure and the message on success.
        QStringList out{QStringLiteral("stale")};
        QString message = QStringLiteral("stale");
        const FormatValidator validator = validated ? FormatValidator(testValidator) : FormatValidator();
        QCOMPARE(parseFormatList(text, validator, &out, &message), ok);
        QCOMPARE(out, formats);
        QCOMPARE(message, error);
        // Both output pointers may be null. The verdict must be the same then.
        QCOMPARE(CapabilityTagEditor::parseFormatList(text, validator, nullptr, nullptr), ok);
    }

    // Stored lists are normalised without a validator: each string split, pieces normalised, repeats and empty
    // pieces dropped.
    void normalizeList()
    {
        // Traced: " .PNG" gives png; the second string splits into png, a repeat, then jpg and
        // gif; "." and the empty string drop out; "..md" loses one dot and is kept as ".md", which
        // parseFormatList would refuse.
        QCOMPARE(normalizeFormatList({QStringLiteral(" .PNG"), QStringLiteral("png;JPG, gif"), QStringLiteral("."),
                                      QStringLiteral(""), QStringLiteral("..md")}),
                 (QStringList{"png", "jpg", "gif", ".md"}));
        QCOMPARE(normalizeFormatEntry(QStringLiteral(" .TXT ")), QStringLiteral("txt"));
        QCOMPARE(normalizeFormatEntry(QStringLiteral("..Md")), QStringLiteral(".md"));
        // Blanks behind the dot are trimmed as well, so trimming has to happen after the dot is
        // removed and not just before it.
        QCOMPARE(normalizeFormatEntry(QString::fromUtf16(u". \u3000JPG")), QStringLiteral("jpg"));
        // QString comparison treats null and empty strings as equal, so this checks for an empty
        // result of either kind.
        QCOMPARE(CapabilityTagEditor::normalizeFormatEntry(QStringLiteral(".")), QString());
    }
};

// Tests the tag editor through its own widgets. Values, signals, message label and chips are
// compared side by side, because a commit has to change them together or leave them all alone.
// Tests that depend on real focus show a window and wait until it is active; the others work on an
// editor that is not shown.
class TestCapabilityTagEditor : public QObject {
    Q_OBJECT
private slots:
    // The tree the constructor builds.
    void structure()
    {
        CapabilityTagEditor editor;
        auto* box = qobject_cast<QVBoxLayout*>(editor.layout());
        QVERIFY(box);
        QCOMPARE(box->contentsMargins(), QMargins());
        QCOMPARE(box->spacing(), 4);
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemAt(0)->widget(), editor.messageLabel());
        QCOMPARE(box->itemAt(1)->widget(), editor.chipContainer());
        QCOMPARE(box->itemAt(2)->widget(), editor.inputLine());
        QCOMPARE(editor.messageLabel()->objectName(), QStringLiteral("label_capability_token_error"));
        QVERIFY(editor.messageLabel()->wordWrap());
        QCOMPARE(editor.messageLabel()->palette().color(QPalette::WindowText), warningTextColor(0));
        QCOMPARE(editor.inputLine()->objectName(), QStringLiteral("lineEdit_capability_token"));
        QCOMPARE(editor.inputLine()->placeholderText(), QStringLiteral("Add formats, press Enter"));
        QCOMPARE(editor.inputLine()->toolTip(), QStringLiteral("Separate formats with spaces, commas, or semicolons."));
        QCOMPARE(editor.inputLine()->height(), 30);
        // Giving focus to the editor as a whole therefore puts the cursor into the line.
        QCOMPARE(editor.focusProxy(), editor.inputLine());
        QVERIFY(editor.isEditable());
        // Sizes follow the ratio from their base values: a height of 30 becomes 45 and a spacing
        // of 4 becomes 6.
        editor.updateDPR(1.5);
        QCOMPARE(editor.inputLine()->height(), 45);
        QCOMPARE(box->spacing(), 6);
        QCOMPARE(editor.inputLine()->font().pixelSize(), 18);
        QCOMPARE(editor.messageLabel()->font().pixelSize(), 16);
        editor.updateTheme(1);
        QCOMPARE(editor.messageLabel()->palette().color(QPalette::WindowText), warningTextColor(1));
    }

    // Commits by Enter, by a separator key and by leaving the field; what is appended and what is signalled.
    void commits_data()
    {
        // Each row gives the values at the start, the text in the line and the key that commits
        // it. The column emitted counts sigValuesEdited.
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // 0: focus leaves
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<QString>("left"); // the line edit afterwards
        QTest::addColumn<QString>("error");
        const QStringList pdf{"pdf"};
        // Three entries are appended behind pdf in typed order, with one signal for the whole
        // batch.
        QTest::newRow("enter") << pdf << "TXT, .Md;json" << int(Qt::Key_Return) << ""
                               << QStringList{"pdf", "txt", "md", "json"} << 1 << ""
                               << "";
        QTest::newRow("keypad enter") << pdf << "doc" << int(Qt::Key_Enter) << "" << QStringList{"pdf", "doc"} << 1
                                      << ""
                                      << "";
        // The key is pressed with "a b" already in the line, so the one comma commits both
        // entries.
        QTest::newRow("comma key") << pdf << "a b" << int(Qt::Key_Comma) << "," << QStringList{"pdf", "a", "b"} << 1
                                   << ""
                                   << "";
        QTest::newRow("semicolon key") << pdf << "c" << int(Qt::Key_Semicolon) << ";" << QStringList{"pdf", "c"} << 1
                                       << ""
                                       << "";
        // The key code says nothing here. The editor has to recognise the separator by the text of
        // the event.
        QTest::newRow("full-width comma")
            << pdf << "x" << int(Qt::Key_unknown) << "\uFF0C" << QStringList{"pdf", "x"} << 1 << ""
            << "";
        QTest::newRow("full-width semicolon")
            << pdf << "y" << int(Qt::Key_unknown) << "\uFF1B" << QStringList{"pdf", "y"} << 1 << ""
            << "";
        // Nothing new is a success and not an error: the line is emptied, but no signal goes out
        // because the values are the same.
        QTest::newRow("all present") << QStringList{"png"} << "png PNG .png" << int(Qt::Key_Return) << ""
                                     << QStringList{"png"} << 0 << ""
                                     << "";
        // One bad entry stops the whole commit. gif is not added, and the text stays in the line
        // for the user to correct.
        QTest::newRow("refused") << pdf << "gif . jpg" << int(Qt::Key_Return) << "" << pdf << 0 << "gif . jpg"
                                 << "Format cannot be empty";
        QTest::newRow("validator") << pdf << "png jpg" << int(Qt::Key_Return) << "" << pdf << 0 << "png jpg"
                                   << "Invalid format: \"jpg\"";
        QTest::newRow("focus leaves") << pdf << "svg" << 0 << "" << QStringList{"pdf", "svg"} << 1 << ""
                                      << "";
    }
    void commits()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, keyText);
        QFETCH(QStringList, values);
        QFETCH(int, emitted);
        QFETCH(QString, left);
        QFETCH(QString, error);
        QWidget window;
        auto* editor = new CapabilityTagEditor(&window);
        // Gives the focus somewhere to go in the rows that commit by leaving the field.
        auto* other = new QLineEdit(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(editor);
        window.layout()->addWidget(other);
        editor->setValidator(testValidator);
        editor->setValues(start);
        window.show();
        // Focus changes inside a window take effect once it is active, so the focus rows depend on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy edited(editor, &CapabilityTagEditor::sigValuesEdited);
        QSignalSpy refused(editor, &CapabilityTagEditor::sigValidationError);
        editor->inputLine()->setFocus();
        editor->inputLine()->setText(typed); // typed commas would commit on their own
        if (key)
            sendKey(editor->inputLine(), key, keyText);
        else
            other->setFocus();
        QCOMPARE(editor->values(), values);
        QCOMPARE(edited.size(), emitted);
        // The signal carries the complete new list, not just the entries that were added.
        if (emitted)
            QCOMPARE(edited.at(0).at(0).toStringList(), values);
        // The separator key never reaches the text.
        QCOMPARE(editor->inputLine()->text(), left);
        QCOMPARE(editor->errorText(), error);
        // A refused commit is reported once. The same text must show in errorText and in the
        // label, which is hidden whenever there is no error.
        QCOMPARE(refused.size(), error.isEmpty() ? 0 : 1);
        QCOMPARE(editor->messageLabel()->text(), error);
        QCOMPARE(editor->messageLabel()->isHidden(), error.isEmpty());
        QCOMPARE(chipTexts(*editor), values);
        // The next user edit clears a shown error without a signal.
        if (!error.isEmpty()) {
            editor->inputLine()->setFocus();
            // A real key press makes the line emit textEdited, which setText does not do. That is
            // what counts as an edit by the user.
            QTest::keyClick(editor->inputLine(), Qt::Key_Backspace);
            QVERIFY(editor->errorText().isEmpty());
            QVERIFY(editor->messageLabel()->isHidden());
            QCOMPARE(refused.size(), 1);
        }
    }

    // Enter never reaches the dialog; a blank field on Enter only clears an error.
    void enterStaysInTheEditor()
    {
        QDialog dialog;
        auto* editor = new CapabilityTagEditor(&dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        // A dialog clicks its default button when Enter reaches it, so the click count below shows
        // whether the editor let the key through.
        ok->setDefault(true);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(editor);
        layout->addWidget(ok);
        QSignalSpy clicked(ok, &QPushButton::clicked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        editor->inputLine()->setFocus();
        // Set from outside, with nothing in the line. Enter on the blank field then clears it, so
        // a caller's message lasts until the next commit.
        editor->setErrorText(QStringLiteral("earlier"));
        QTest::keyClick(editor->inputLine(), Qt::Key_Return);
        QTest::keyClick(editor->inputLine(), Qt::Key_Enter);
        QCOMPARE(clicked.size(), 0);
        QVERIFY(editor->errorText().isEmpty());
        // A blank line has nothing to refuse, so the commit reports success.
        QVERIFY(editor->commitInput());
        QVERIFY(dialog.isVisible());
    }

    // While an input method composes, Enter is consumed without committing and commitInput fails; once the
    // composition ends, Enter commits. A key that X reports as 229 (the letter å) is an ordinary key.
    void composing()
    {
        QWidget window;
        auto* editor = new CapabilityTagEditor(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(editor);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QLineEdit* line = editor->inputLine();
        line->setFocus();
        QSignalSpy edited(editor, &CapabilityTagEditor::sigValuesEdited);
        // Typed blanks don't commit, unlike typed commas: the values are still empty further down.
        // The blank splits the text when the commit comes.
        QTest::keyClicks(line, QStringLiteral("md "));
        // Preedit text is shown in the line but is not part of its text until the input method
        // commits it.
        preedit(line, QStringLiteral("ni"));
        QVERIFY(editor->isComposing());
        sendKey(line, Qt::Key_Return);
        QCOMPARE(edited.size(), 0);
        QVERIFY(!editor->commitInput()); // no input method here to end it
        QVERIFY(editor->values().isEmpty());
        // A comma while composing goes to the line edit (the input method's business).
        sendKey(line, Qt::Key_Comma, QStringLiteral(","));
        QCOMPARE(edited.size(), 0);
        // Ends the composition with an empty preedit text and commits one character, which then
        // has to be in the line.
        preedit(line, QString(), QStringLiteral("\u4F60"));
        QVERIFY(!editor->isComposing());
        QVERIFY(line->text().contains(QStringLiteral("\u4F60")));
        line->setText(QStringLiteral("md "));
        // 229 is the Latin-1 code of this letter, but it is also the virtual key that Windows
        // reports for keys an input method is handling. The number alone must therefore not be
        // taken as a sign of composing, or the letter would be lost.
        sendKey(line, Qt::Key_Aring, QStringLiteral("\u00E5"), 229);
        QCOMPARE(line->text(), QStringLiteral("md \u00E5"));
        QVERIFY(!editor->isComposing());
        sendKey(line, Qt::Key_Return);
        QCOMPARE(editor->values(), (QStringList{"md", "\u00E5"}));
        QCOMPARE(edited.size(), 1);
        // Leaving the field ends a composition as far as the editor knows.
        preedit(line, QStringLiteral("x"));
        QVERIFY(editor->isComposing());
        // The event is sent directly and the line keeps its real focus, so this tests just the
        // editor's own record of the composition.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(line, &out);
        QVERIFY(!editor->isComposing());
    }

    // Chips: one per value (filtered), removable while editable, removal by value; the empty warning.
    void chipsAndRemoval()
    {
        CapabilityTagEditor editor;
        // setValues keeps the spelling it is given: PDFX stays in capitals, whereas typed entries
        // are put into lower case.
        editor.setValues({QStringLiteral("pdf"), QStringLiteral("psd"), QStringLiteral("PDFX"), QStringLiteral("txt")});
        QCOMPARE(chipTexts(editor), (QStringList{"pdf", "psd", "PDFX", "txt"}));
        const QList<TagLabel*> chips = editor.chips();
        for (TagLabel* chip : chips) {
            QCOMPARE(chip->objectName(), QStringLiteral("capability_tag_chip"));
            QVERIFY(chip->isRemovable());
            QCOMPARE(chip->removeToolTip(), QStringLiteral("Delete \"%1\"").arg(chip->text()));
            // The chip's unshortened width is kept in a property next to the actual one. The two
            // agree here, and equal minimum and maximum widths mean that the layout can't stretch
            // the chip.
            QCOMPARE(chip->property("capability_tag_base_width").toInt(), chip->width());
            QCOMPARE(chip->minimumWidth(), chip->maximumWidth());
        }
        // The filter text is trimmed and matched inside the value without regard to case: "pd" is
        // found in pdf and PDFX, but not in psd.
        editor.setFilterText(QStringLiteral(" pd "));
        QCOMPARE(editor.filterText(), QStringLiteral("pd"));
        QCOMPARE(chipTexts(editor), (QStringList{"pdf", "PDFX"}));
        QSignalSpy edited(&editor, &CapabilityTagEditor::sigValuesEdited);
        // With the filter on, chip 1 is PDFX, but value 1 is psd. Removing by the chip's position
        // would delete the wrong entry, so removal has to go by value.
        emit editor.chips().at(1)->sigRemoveClicked();
        QCOMPARE(editor.values(), (QStringList{"pdf", "psd", "txt"}));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(chipTexts(editor), QStringList{"pdf"});
        // Three values are left, so 7 and -1 are both out of range. They are ignored, and no
        // signal goes out.
        editor.removeValueAt(7);
        editor.removeValueAt(-1);
        QCOMPARE(edited.size(), 1);
        editor.setFilterText(QString());

        // Read-only: inert chips, nothing to commit, no warning.
        editor.setEmptyWarningEnabled(true);
        // Read-only hides the line and makes the chips inert. The commit below still succeeds but
        // ignores the text "zip", so the three values stay.
        editor.setEditable(false);
        QVERIFY(editor.inputLine()->isHidden());
        for (TagLabel* chip : editor.chips())
            QVERIFY(!chip->isRemovable());
        editor.inputLine()->setText(QStringLiteral("zip"));
        QVERIFY(editor.commitInput());
        QCOMPARE(editor.values().size(), 3);
        // The list is empty and the warning is enabled, yet nothing shows while the editor is
        // read-only.
        editor.setValues({});
        QVERIFY(editor.messageLabel()->isHidden());
        // Editable and empty: the notice shows, the chips go; commits still succeed.
        editor.setEditable(true);
        // The notice uses the same label as errors, but errorText stays empty. An empty list is
        // therefore no reason for a commit to fail.
        QCOMPARE(editor.messageLabel()->text(), QStringLiteral("No formats. This item will be disabled when saved."));
        QVERIFY(!editor.messageLabel()->isHidden());
        QVERIFY(editor.chipContainer()->isHidden());
        QVERIFY(editor.errorText().isEmpty());
        editor.inputLine()->clear();
        QVERIFY(editor.commitInput());
    }

    // Bound to a draft, typed text survives switching items; unbound, nothing is recorded.
    void draftBinding()
    {
        // Declared before the editor, so it is destroyed after it. The editor is given a plain
        // pointer to it.
        CapabilityOverrideDraft draft;
        CapabilityTagEditor editor;
        // Switching to an item takes two calls, bindDraft and then setValues. After both, the line
        // shows the text recorded for that item and capability.
        editor.bindDraft(&draft, QStringLiteral("acme.a"), ExtensionCapability::Control);
        editor.setValues({QStringLiteral("txt")});
        QTest::keyClicks(editor.inputLine(), QStringLiteral("md .X"));
        QCOMPARE(draft.pendingInput(QStringLiteral("acme.a"), ExtensionCapability::Control), QStringLiteral("md .X"));
        // Another item: its own (empty) text.
        editor.bindDraft(&draft, QStringLiteral("acme.b"), ExtensionCapability::Control);
        editor.setValues({QStringLiteral("pdf")});
        QVERIFY(editor.inputLine()->text().isEmpty());
        // Emptying the line for acme.b must not be recorded as an edit, and must not touch what is
        // stored for acme.a.
        QCOMPARE(draft.pendingInput(QStringLiteral("acme.a"), ExtensionCapability::Control), QStringLiteral("md .X"));
        // Back: the text returns; setValues emits nothing.
        QSignalSpy edited(&editor, &CapabilityTagEditor::sigValuesEdited);
        editor.bindDraft(&draft, QStringLiteral("acme.a"), ExtensionCapability::Control);
        editor.setValues({QStringLiteral("txt")});
        QCOMPARE(editor.inputLine()->text(), QStringLiteral("md .X"));
        QCOMPARE(edited.size(), 0);
        // The restored text is still uncommitted: it counts as pending, and the values don't
        // contain it yet.
        QVERIFY(editor.hasPendingInput());
        // A commit empties the line, and with it the draft's text.
        QVERIFY(editor.commitInput());
        // "md .X" splits at the blank; md is taken as it is, and .X becomes x. Both are appended
        // behind txt.
        QCOMPARE(editor.values(), (QStringList{"txt", "md", "x"}));
        QVERIFY(draft.pendingInputs().isEmpty());
        // clearInput drops typed text from the draft too.
        QTest::keyClicks(editor.inputLine(), QStringLiteral("zip"));
        editor.clearInput();
        QVERIFY(draft.pendingInputs().isEmpty());
        // Unbound: nothing recorded, an empty line on filling.
        editor.bindDraft(nullptr, QString(), ExtensionCapability::Preview);
        QTest::keyClicks(editor.inputLine(), QStringLiteral("rar"));
        QVERIFY(draft.pendingInputs().isEmpty());
        editor.setValues({});
        QVERIFY(editor.inputLine()->text().isEmpty());
    }
};

// Fixes the syntax of the argument line in both directions. Blanks separate, double quotes group
// and vanish, three quotes in a row stand for one literal quote, and a backslash has no special
// meaning. joinArguments has to produce text that splitArguments turns back into the same list.
class TestArgumentLine : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks and tabs") << " \t  \t" << QStringList{};
        QTest::newRow("plain") << "  -a   b\tc  " << QStringList{"-a", "b", "c"};
        // A pair of quotes standing alone is the way to write an empty argument. Inside a word,
        // two rows down, the same pair adds nothing.
        QTest::newRow("pair alone") << "\"\"" << QStringList{""};
        QTest::newRow("empty in the middle") << "a \"\" b" << QStringList{"a", "", "b"};
        QTest::newRow("pair inside a word") << "a\"\"b" << QStringList{"ab"};
        QTest::newRow("triple") << "\"\"\"" << QStringList{"\""};
        // Quotes are taken in threes: six make two literal quotes, not a quoted stretch.
        QTest::newRow("six") << "\"\"\"\"\"\"" << QStringList{"\"\""};
        // Three quotes inside a quoted stretch give a literal quote and don't end the stretch, so
        // the blank before the b is still protected.
        QTest::newRow("triple in quotes") << "\"a \"\"\" b\"" << QStringList{"a \" b"};
        // Quotes may open in the middle of a word. The stretch joins what stands before and after
        // it into one argument.
        QTest::newRow("stretch inside a word") << "ab\" c\"d" << QStringList{"ab cd"};
        // A missing closing quote is no error. The stretch runs to the end of the text, and its
        // leading blank is kept.
        QTest::newRow("unterminated") << "\" x" << QStringList{" x"};
        QTest::newRow("quoted path") << "-i \"C:/My Files/a b.txt\" -o"
                                     << QStringList{"-i", "C:/My Files/a b.txt", "-o"};
        // A carriage return with its line feed separates once and leaves no empty argument between
        // them.
        QTest::newRow("line breaks separate") << "a\nb\r\nc" << QStringList{"a", "b", "c"};
        // The quote after the backslash still opens a stretch. The result is one argument, a\b c\,
        // with both backslashes kept.
        QTest::newRow("backslash is plain") << "a\\\"b c\\\"" << QStringList{"a\\b c\\"};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QCOMPARE(CapabilityArgumentsEditor::splitArguments(text), args);
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty list") << QStringList{} << "";
        // Without the pair of quotes an empty argument would vanish when the line is split again.
        QTest::newRow("one empty") << QStringList{""} << "\"\"";
        QTest::newRow("blank inside") << QStringList{"a b", "c"} << "\"a b\" c";
        // One opening quote, three for the literal one and one closing quote make five. When read
        // back, the first three give the literal quote and the remaining pair adds nothing.
        QTest::newRow("one quote") << QStringList{"\""} << "\"\"\"\"\"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
        // Every blank the split separates at is quoted, the Unicode ones too.
        QTest::newRow("no-break space") << QStringList{"My\u00A0Files", "x"} << "\"My\u00A0Files\" x";
        QTest::newRow("em space and line separator") << QStringList{"a\u2003b\u2028c"} << "\"a\u2003b\u2028c\"";
        QTest::newRow("plain") << QStringList{"-x", "${input_file}"} << "-x ${input_file}";
    }
    void join()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QCOMPARE(CapabilityArgumentsEditor::joinArguments(args), text);
        // The expected text is also split again, so each row proves the way back as well.
        QCOMPARE(CapabilityArgumentsEditor::splitArguments(text), args);
    }

    // Split(join(list)) == list for lists of elements made of letters, blanks, tabs, line breaks, quotes and
    // backslashes, empty elements included.
    void roundTrip()
    {
        // The seed is fixed, so each run goes through the same 3000 lists and a failure can be
        // repeated.
        QRandomGenerator rng(20240531);
        const QString alphabet = QStringLiteral("ab\" \t\n\\$x{}.-\u00E9");
        for (int n = 0; n < 3000; ++n) {
            QStringList list;
            // bounded(6) gives 0 to 5 elements, and bounded(7) below gives 0 to 6 characters.
            // Empty lists and empty elements therefore both turn up.
            const int count = int(rng.bounded(6));
            for (int i = 0; i < count; ++i) {
                QString element;
                const int length = int(rng.bounded(7));
                for (int k = 0; k < length; ++k)
                    element += alphabet.at(int(rng.bounded(alphabet.size())));
                list << element;
            }
            const QString line = CapabilityArgumentsEditor::joinArguments(list);
            QCOMPARE(CapabilityArgumentsEditor::splitArguments(line), list);
        }
    }
};

// Tests the arguments editor, which keeps two tokens out of the visible line. The backslash token
// becomes a switch and is put back at the end of arguments(); the no-cache tokens are reported by
// a signal and dropped. Tests tell loading by the program from typing by the user, since
// sigArgumentsEdited must stay silent on a load.
class TestCapabilityArgumentsEditor : public QObject {
    Q_OBJECT
private slots:
    void structure()
    {
        CapabilityArgumentsEditor editor;
        const auto named = [&](const char* name) { return editor.findChild<QWidget*>(QString::fromLatin1(name)); };
        QVERIFY(named("widget_header_arguments"));
        QVERIFY(named("widget_arguments_input_container"));
        auto* title = qobject_cast<QLabel*>(named("label_title_arguments"));
        QCOMPARE(title->text(), QStringLiteral("Arguments"));
        auto* preview = qobject_cast<QLabel*>(named("label_preview_command"));
        // The text is a single character from Unicode's Private Use Area, so what it looks like
        // depends on the label's font.
        QCOMPARE(preview->text(), QString(QChar(char16_t(0xE92E))));
        QVERIFY(preview->property("tooltip_instant").toBool());
        QCOMPARE(preview->toolTip(), QStringLiteral("program.exe"));
        auto* reset = qobject_cast<QPushButton*>(named("pushButton_reset_arguments"));
        QVERIFY(reset->isFlat() && reset->isHidden());
        QCOMPARE(reset->toolTip(), QStringLiteral("Reset arguments to Manifest default"));
        auto* line = qobject_cast<QLineEdit*>(named("lineEdit_arguments"));
        QCOMPARE(line->placeholderText(), QStringLiteral("e.g.: \"${input_file}\""));
        QCOMPARE(editor.focusProxy(), line);
        auto* insert = qobject_cast<QPushButton*>(named("pushButton_insert_variable"));
        QCOMPARE(insert->text(), QStringLiteral("+ Variable"));
        QCOMPARE(insert->toolTip(), QStringLiteral("Insert variable"));
        // No variables have been set yet, so there is nothing to insert and the button stays
        // hidden.
        QVERIFY(insert->isHidden());
        QVERIFY(qobject_cast<TooltipMenu*>(insert->menu()));
        QSignalSpy resetClicked(&editor, &CapabilityArgumentsEditor::sigResetClicked);
        // click() works on a hidden button too, as long as it is enabled. The editor passes the
        // click on as its own signal.
        reset->click();
        QCOMPARE(resetClicked.size(), 1);

        editor.updateDPR(1.5);
        QCOMPARE(named("widget_header_arguments")->height(), 45);
        QCOMPARE(line->height(), 45);
        QCOMPARE(line->font().pixelSize(), 18);
        QVERIFY(title->font().bold());
        QCOMPARE(preview->size(), QSize(45, 45));
        // At a ratio of 1.5 this is a base size of 22, while the line's 18 comes from a base of
        // 12.
        QCOMPARE(reset->font().pixelSize(), 33);
        editor.updateTheme(1);
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0xEC, 0xEF, 0xF1));
        QCOMPARE(preview->palette().color(QPalette::WindowText), QColor(0x9E, 0x9E, 0x9E));
        QCOMPARE(reset->palette().color(QPalette::ButtonText), QColor(0xEC, 0xEF, 0xF1));
        // The names can be changed by the page that uses the editor. After this the old names no
        // longer find the two widgets, so the checks use the pointers fetched before.
        editor.setLineEditObjectName(QStringLiteral("lineEdit_args"));
        editor.setPreviewObjectName(QStringLiteral("label_preview"));
        QCOMPARE(line->objectName(), QStringLiteral("lineEdit_args"));
        QCOMPARE(preview->objectName(), QStringLiteral("label_preview"));
    }

    // Loading stored lists: switches out of the line, signals as listed, never sigArgumentsEdited.
    void loading_data()
    {
        // stored is what goes in, line is what the user sees, and arguments is what comes out
        // again. The two flags say which switches were found.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("backslash");
        QTest::addColumn<bool>("noCache");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no cache") << QStringList{"-a", "${no_cache}", "${input_file}"} << "-a ${input_file}" << false
                                  << true << QStringList{"-a", "${input_file}"};
        QTest::newRow("old no cache") << QStringList{"*GLIM_NO_CACHE*", "x"} << "x" << false << true
                                      << QStringList{"x"};
        // The switch may stand anywhere in the stored list but comes out last. A load followed by
        // a save can therefore change the order.
        QTest::newRow("backslash first") << QStringList{"${use_backslash}", "a b", "c"} << "\"a b\" c" << true << false
                                         << QStringList{"a b", "c", "${use_backslash}"};
        // Tokens are matched by exact case, so this one stays in the line as an ordinary argument.
        QTest::newRow("other case") << QStringList{"${USE_BACKSLASH}"} << "${USE_BACKSLASH}" << false << false
                                    << QStringList{"${USE_BACKSLASH}"};
        QTest::newRow("empty") << QStringList{} << "" << false << false << QStringList{};
    }
    void loading()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, line);
        QFETCH(bool, backslash);
        QFETCH(bool, noCache);
        QFETCH(QStringList, arguments);
        CapabilityArgumentsEditor editor;
        QSignalSpy slash(&editor, &CapabilityArgumentsEditor::sigBackslashChanged);
        QSignalSpy cache(&editor, &CapabilityArgumentsEditor::sigNoCacheDetected);
        QSignalSpy edited(&editor, &CapabilityArgumentsEditor::sigArgumentsEdited);
        QSignalSpy typed(&editor, &CapabilityArgumentsEditor::sigTextEdited);
        editor.setArguments(stored);
        QCOMPARE(editor.text(), line);
        // Each load reports the switch once, even when it is off or the list is empty, so a
        // listener can set its checkbox from the signal alone. The no-cache signal comes only when
        // a token was found.
        QCOMPARE(slash.size(), 1);
        QCOMPARE(slash.at(0).at(0).toBool(), backslash);
        QCOMPARE(cache.size(), noCache ? 1 : 0);
        QCOMPARE(edited.size(), 0);
        QCOMPARE(typed.size(), 0);
        QCOMPARE(editor.arguments(), arguments);
        QCOMPARE(editor.useBackslash(), backslash);
        // setText splits and loads the same way.
        editor.setText(CapabilityArgumentsEditor::joinArguments(stored));
        QCOMPARE(editor.arguments(), arguments);
        QCOMPARE(edited.size(), 0);
    }

    // Typing: a switch typed as a word is taken out at once and the line rewritten; inside a word it stays.
    void typing()
    {
        CapabilityArgumentsEditor editor;
        editor.setArguments({QStringLiteral("-v")});
        QSignalSpy slash(&editor, &CapabilityArgumentsEditor::sigBackslashChanged);
        QSignalSpy cache(&editor, &CapabilityArgumentsEditor::sigNoCacheDetected);
        QSignalSpy edited(&editor, &CapabilityArgumentsEditor::sigArgumentsEdited);
        QSignalSpy typed(&editor, &CapabilityArgumentsEditor::sigTextEdited);
        QLineEdit* line = editor.lineEdit();
        // setText doesn't emit textEdited, so the test emits it by hand. To the editor this looks
        // like the user having changed the whole line in one step.
        line->setText(QStringLiteral("-v   \"a b\"  ${use_backslash}"));
        emit line->textEdited(line->text());
        // Because a token was taken out, the line is rebuilt from the list. The extra blanks go,
        // and the quotes around "a b" are written anew.
        QCOMPARE(line->text(), QStringLiteral("-v \"a b\""));
        QCOMPARE(slash.size(), 1);
        QVERIFY(slash.at(0).at(0).toBool());
        // Listeners get the rewritten text, not what was typed.
        QCOMPARE(typed.last().at(0).toString(), QStringLiteral("-v \"a b\""));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.last().at(0).toStringList(), (QStringList{"-v", "a b", "${use_backslash}"}));
        // Taking nothing away never turns the switch off.
        line->setText(QStringLiteral("-v"));
        emit line->textEdited(line->text());
        // The token is no longer in the line, so its absence in a later edit says nothing about
        // the switch. Treating it as "off" would lose the setting at the next key press.
        QVERIFY(editor.useBackslash());
        QCOMPARE(editor.arguments(), (QStringList{"-v", "${use_backslash}"}));
        // Inside a longer word, or in other case, a token is an ordinary argument.
        line->setText(QStringLiteral("x${use_backslash} ${NO_CACHE}"));
        emit line->textEdited(line->text());
        QCOMPARE(line->text(), QStringLiteral("x${use_backslash} ${NO_CACHE}"));
        QCOMPARE(cache.size(), 0);
        // The no-cache tokens: out of the line and reported, never part of the arguments.
        line->setText(QStringLiteral("a *GLIM_NO_CACHE* ${no_cache}"));
        emit line->textEdited(line->text());
        QCOMPARE(line->text(), QStringLiteral("a"));
        // Two tokens in one edit give one signal.
        QCOMPARE(cache.size(), 1);
        QCOMPARE(editor.arguments(), (QStringList{"a", "${use_backslash}"}));
        // The same list again: nothing new is reported.
        const qsizetype before = edited.size();
        // The blanks change the text but not the list, which is still a, and sigArgumentsEdited
        // follows the list.
        line->setText(QStringLiteral("  a "));
        emit line->textEdited(line->text());
        QCOMPARE(edited.size(), before);
        // Only setUseBackslash(false), setArguments without the token or clear switch it off.
        editor.setUseBackslash(false);
        QVERIFY(!editor.useBackslash());
        // Switching off is an edit of the arguments too, since the token leaves the list.
        QCOMPARE(edited.last().at(0).toStringList(), QStringList{"a"});
        // Switched on again, so that clear has something to switch off.
        editor.setUseBackslash(true);
        editor.clear();
        QVERIFY(!editor.useBackslash());
        QVERIFY(editor.text().isEmpty());
        QCOMPARE(slash.last().at(0).toBool(), false);
        // Read-only: the switch can't be set.
        editor.setEditable(false);
        QVERIFY(line->isReadOnly());
        const qsizetype slashes = slash.size();
        // In the read-only state the call changes nothing and sends no signal.
        editor.setUseBackslash(true);
        QVERIFY(!editor.useBackslash());
        QCOMPARE(slash.size(), slashes);
    }

    // While the user types, stored lists and texts leave the line alone.
    void focusedLineIsLeftAlone()
    {
        QWidget window;
        auto* editor = new CapabilityArgumentsEditor(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(editor);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->lineEdit()->setFocus();
        // The focus may arrive only after some events have run, and the checks below mean nothing
        // without it.
        QTRY_VERIFY(editor->lineEdit()->hasFocus());
        QTest::keyClicks(editor->lineEdit(), QStringLiteral("typing"));
        QSignalSpy slash(editor, &CapabilityArgumentsEditor::sigBackslashChanged);
        // A focused line makes setText do nothing at all: the text stays, the switch token in the
        // new text is ignored, and no signal goes out.
        editor->setText(QStringLiteral("other ${use_backslash}"));
        QCOMPARE(editor->text(), QStringLiteral("typing"));
        QCOMPARE(slash.size(), 0);
        QVERIFY(!editor->useBackslash());
        // setArguments stores the list but keeps the typed text.
        editor->setArguments({QStringLiteral("stored")});
        QCOMPARE(editor->text(), QStringLiteral("typing"));
    }

    // Variables: inserted at the cursor without blanks; the menu lists them with their descriptions.
    void variables()
    {
        CapabilityArgumentsEditor editor;
        // All three are switch tokens, which the editor handles itself. They are filtered out, and
        // with nothing left to offer the menu is empty and the button hidden.
        editor.setVariables(
            {QStringLiteral("${use_backslash}"), QStringLiteral("${no_cache}"), QStringLiteral("*GLIM_NO_CACHE*")});
        QVERIFY(editor.variables().isEmpty());
        QVERIFY(editor.variableMenu()->actions().isEmpty());
        QVERIFY(editor.insertButton()->isHidden());
        editor.setVariables(
            {QStringLiteral("${input_file}"), QStringLiteral("${use_backslash}"), QStringLiteral("${output_dir}")});
        // The remaining variables keep the order in which they were given, and the menu entries
        // follow it.
        QCOMPARE(editor.variables(), (QStringList{"${input_file}", "${output_dir}"}));
        const QList<QAction*> actions = editor.variableMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("${input_file}"));
        QCOMPARE(actions[0]->toolTip(), QStringLiteral("Current preview file path"));
        QVERIFY(!editor.insertButton()->isHidden());
        editor.setEditable(false);
        QVERIFY(editor.insertButton()->isHidden());
        editor.setEditable(true);

        QSignalSpy edited(&editor, &CapabilityArgumentsEditor::sigArgumentsEdited);
        editor.lineEdit()->setText(QStringLiteral("ab"));
        // Puts the cursor between a and b.
        editor.lineEdit()->setCursorPosition(1);
        editor.variableMenu()->triggered(actions[0]);
        QCOMPARE(editor.text(), QStringLiteral("a${input_file}b"));
        // The inserted text has 13 characters, so the cursor moves from 1 to 14, directly behind
        // the variable.
        QCOMPARE(editor.lineEdit()->cursorPosition(), 1 + 13);
        // No blanks were added around the variable, so the line is still one argument. An
        // insertion counts as an edit by the user and is reported.
        QCOMPARE(edited.last().at(0).toStringList(), QStringList{"a${input_file}b"});
        // A null action has to be ignored.
        emit editor.variableMenu()->triggered(nullptr);
        QCOMPARE(editor.text(), QStringLiteral("a${input_file}b"));
    }

    // The preview: program (or program.exe) and the arguments, one per line, those with blanks quoted, placeholders
    // of the application expanded and long ones shortened; "${input_file}" stays as written.
    void preview()
    {
        CapabilityArgumentsEditor editor;
        QCOMPARE(editor.previewText(), QStringLiteral("program.exe"));
        editor.setArguments({QStringLiteral("-i"), QStringLiteral("${input_file}"), QStringLiteral("a b")});
        // One entry per line, starting with the program. Quotes appear only around the argument
        // with a blank in it.
        QCOMPARE(editor.previewText(), QStringLiteral("program.exe\n-i\n${input_file}\n\"a b\""));
        editor.setProgramName(QStringLiteral("/opt/tool"));
        QVERIFY(editor.previewText().startsWith(QStringLiteral("/opt/tool\n")));
        // The first argument tests the expansion of a placeholder, the second the shortening: 80
        // characters come out as 64, with the dots counted in.
        editor.setArguments({QStringLiteral("${glim_dir}"), QString(80, QLatin1Char('z'))});
        const QStringList lines = editor.previewText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(!lines[1].contains(QStringLiteral("${glim_dir}")));
        // The expanded directory ends with a slash, so a file name can follow the placeholder
        // directly.
        QVERIFY(lines[1].endsWith(QLatin1Char('/')));
        QCOMPARE(lines[2].size(), 64);
        QVERIFY(lines[2].contains(QStringLiteral("...")));
        editor.setUseBackslash(true);
        // The switch is part of the preview although the line doesn't show it.
        QVERIFY(editor.previewText().endsWith(QStringLiteral("${use_backslash}")));
    }

    // Shown: line and preview, the others by their flags; hidden: all five.
    void visibility()
    {
        QWidget window;
        auto* editor = new CapabilityArgumentsEditor(&window);
        window.show();
        // The insert button shows only when there is a variable to insert, so one is set before
        // its visibility is checked.
        editor->setVariables({QStringLiteral("${theme}")});
        editor->setResetVisible(true);
        // Turned off here to show that setVisible(true) later respects this flag and doesn't bring
        // the title back.
        editor->setTitleVisible(false);
        editor->setVisible(false);
        // isHidden looks at the widget's own state and is false for a child that is merely inside
        // a hidden parent. The editor therefore has to hide each of these itself.
        for (QWidget* w : {static_cast<QWidget*>(editor->lineEdit()), static_cast<QWidget*>(editor->previewLabel()),
                           static_cast<QWidget*>(editor->insertButton()), static_cast<QWidget*>(editor->resetButton())})
            QVERIFY(w->isHidden());
        editor->setVisible(true);
        // isVisible also needs all parents to be visible, which is why the window was shown first.
        QVERIFY(editor->lineEdit()->isVisible());
        QVERIFY(editor->previewLabel()->isVisible());
        QVERIFY(editor->insertButton()->isVisible());
        QVERIFY(editor->resetButton()->isVisible());
        QVERIFY(editor->findChild<QLabel*>(QStringLiteral("label_title_arguments"))->isHidden());
    }
};

// Looks up the descriptions used as tooltips in the variable menu. The name must match exactly,
// with no trimming and no change of case.
class TestArgumentVariables : public QObject {
    Q_OBJECT
private slots:
    void descriptions()
    {
        QCOMPARE(argumentVariableDescription(QStringLiteral("${input_file}")),
                 QStringLiteral("Current preview file path"));
        QCOMPARE(argumentVariableDescription(QStringLiteral("${7z}")), QStringLiteral("7-Zip executable path"));
        QCOMPARE(argumentVariableDescription(QStringLiteral("${type_file}")),
                 QStringLiteral("Target type ('file' or 'dir')"));
        QCOMPARE(argumentVariableDescription(QStringLiteral("${screenshot}")),
                 QStringLiteral("Current view screenshot path (PNG); expands only when a view exists"));
        // An unknown name gives an empty text and no error. "${output_dir}" is among them although
        // the editor accepts it as a variable, so a menu entry can be without a description.
        for (const char* unknown : {"${INPUT_FILE}", " ${input_file}", "${input_file} ", "${output_dir}",
                                    "${type_folder}", "${type_all}", ""})
            QVERIFY(argumentVariableDescription(QString::fromLatin1(unknown)).isEmpty());
    }
};

// The five classes are registered one by one and share the .moc include below, which their
// Q_OBJECT macros need because they are defined in a .cpp file.
GLIM_TEST_CLASS(TestFormatGrammar)
GLIM_TEST_CLASS(TestCapabilityTagEditor)
GLIM_TEST_CLASS(TestArgumentLine)
GLIM_TEST_CLASS(TestCapabilityArgumentsEditor)
GLIM_TEST_CLASS(TestArgumentVariables)
#include "tst_capabilityeditors.moc"
