// The Viewers page's two detail panes as tables: what the Local pane makes of each kind of record (the detail it
// hands the capability panel, its footer, its chrome editor), the signals its edits send, and the Available pane's
// entry, buttons and the manual download, which opens only https addresses.
#include "dialogs/formwalk.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/settingsstyle.h"
#include "settingsdialog/viewers/installedpluginrows.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndpluginsavailable.h"
#include "ui_settingswndpluginslocal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace {

// Records the addresses the desktop was asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls; a test that checks several panes has to clear it between
    // them.
    QList<QUrl> opened;
    // With a handler set, QDesktopServices::openUrl calls the slot instead of starting a program.
    // The schemes that must not open are caught too, so a wrong call shows up in the list and
    // launches nothing.
    UrlCatcher()
    {
        for (const char* scheme : {"https", "http", "file", "ftp"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The handlers are registered for the whole process, and leaving them set would direct later
    // openings to a destroyed object.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"https", "http", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
public slots:
    // Called through its name, given as a string in the constructor: it has to remain a slot
    // called "open" that takes a QUrl, or the handler finds nothing to call.
    void open(const QUrl& url) { opened << url; }
};

// formwalk's line, with places written "layout @index": the number sign itself in these literals trips moc.
QString formLine(const char* name, const char* cls, const char* parent, const char* place, const char* text)
{
    return formwalk::line(QLatin1String(name), cls, QLatin1String(parent),
                          QString::fromLatin1(place).replace(QLatin1Char('@'), QChar(0x23)), QLatin1String(text));
}

// Flattens the rows to "name=value;name=value" so that a table cell can hold them. Zero-width
// spaces (U+200B) are removed from a copy of the value, so expected paths can be typed plainly; an
// empty value leaves "Author=".
QString rows(const CapabilityDetailData& d)
{
    QStringList out;
    for (const auto& row : d.infoRows)
        out << row.first + "=" + QString(row.second).remove(QChar(0x200B));
    return out.join(';');
}

} // namespace

class TestViewersPanes : public QObject {
    Q_OBJECT
private slots:
    // Checks the form twice: as the generated layout sets it up, then after init has rearranged
    // it. The walk has to come first, because init moves the footer to another parent.
    void localForm()
    {
        SettingsWndPluginsLocal pane;
        const QStringList walked = formwalk::walk(&pane);
        const QStringList expected{
            formLine("_1", "QVBoxLayout", "SettingsWndPluginsLocal", "on SettingsWndPluginsLocal", ""),
            formLine("stackedWidget", "QStackedWidget", "SettingsWndPluginsLocal", "_1 @0", ""),
            formLine("page_placeholder", "QWidget", "stackedWidget", "page 0", ""),
            formLine("_2", "QVBoxLayout", "page_placeholder", "on page_placeholder", ""),
            formLine("label_local_detail_placeholder", "QLabel", "page_placeholder", "_2 @0",
                     "Select a plugin on the left"),
            formLine("page_display", "QWidget", "stackedWidget", "page 1", ""),
            formLine("_3", "QVBoxLayout", "page_display", "on page_display", ""),
            formLine("widget_detail_container", "QWidget", "page_display", "_3 @0", ""),
            formLine("verticalLayout_container", "QVBoxLayout", "widget_detail_container", "on widget_detail_container",
                     ""),
            formLine("widget_detail_actions", "QWidget", "page_display", "_3 @1", ""),
            formLine("_9", "QHBoxLayout", "widget_detail_actions", "on widget_detail_actions", ""),
            formLine("", "QSpacerItem", "-", "_9 @0", "40x20 Expanding/Minimum"),
            formLine("pushButton_detail_del", "QPushButton", "widget_detail_actions", "_9 @1", ""),
        };
        // The whole lists are compared, so an added, removed or reordered element fails as well as
        // a changed one.
        QCOMPARE(walked, expected);
        QCOMPARE(pane.size(), QSize(629, 453));
        // After init: the footer moved into the detail panel, the box first; the display page shown.
        pane.init();
        QCOMPARE(pane.form()->stackedWidget->currentWidget(), pane.form()->page_display);
        QCOMPARE(pane.detailPanel()->footerWidget(), pane.form()->widget_detail_actions);
        // Index 0 belonged to the spacer in the walk above; init puts the box in front of it,
        // which pushes the spacer and the delete button back by one.
        QCOMPARE(pane.form()->_9->itemAt(0)->widget(), pane.enabledBox());
        QCOMPARE(pane.form()->pushButton_detail_del->text(), QString(QChar(0xE910)));
        // isHidden reports the widget's own flag and works although the pane is not on screen;
        // isVisible would be false here in any case.
        QVERIFY(pane.form()->widget_detail_actions->isHidden());
    }

    // Each kind of record: what the panel is given and what the pane shows around it.
    void localRecords_data()
    {
        // The expected text packs seven fields, with "-" for a part that is hidden or disabled.
        // "2|Version 1||box|-|-|policy" reads: edit mode 2, subtitle "Version 1", no state text,
        // box shown, footer hidden, delete disabled, chrome editor shown.
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QString>("expected"); // edit|subtitle|state|box|footer|delete|policy
        QTest::addColumn<QString>("infoRows");

        // There is no "enabled" key, and the state text is still empty: a record without the key
        // counts as enabled. The restricted flag is true here and yet the footer and delete stay,
        // unlike for the restricted library below.
        const QVariantMap canonical{
            {"type", "canonical"},       {"extension_id", "acme.v"},    {"name", "V"},
            {"version", "2.1"},          {"path", "/opt/v/run"},        {"entry", "main.py"},
            {"args", QStringList{"-x"}}, {"formats", QStringList{"v"}}, {"author", QStringList{"A", "B"}},
            {"description", "Views."},   {"package_root", "/opt/v"}};
        QTest::newRow("canonical") << canonical << true << true << "1|Version 2.1||box|footer|delete|policy"
                                   << "Description=Views.;Author=A, B;Release date=;Added date=;Plugin ID=acme.v";
        // Differs from the row above by one key, so the "Disabled" text can come from nothing
        // else.
        QVariantMap disabled = canonical;
        disabled.insert("enabled", false);
        QTest::newRow("disabled") << disabled << true << true << "1|Version 2.1|Disabled|box|footer|delete|policy"
                                  << "Description=Views.;Author=A, B;Release date=;Added date=;Plugin ID=acme.v";
        // This record is disabled as well, but "Unavailable" wins over "Disabled". The subtitle is
        // the first line of the description, trimmed: " manifest missing \nmore" becomes "manifest
        // missing", while the Diagnostics row keeps the full text with its spaces and line break.
        const QVariantMap retained{{"type", "canonical"},         {"extension_id", "gone"},
                                   {"retained_diagnostic", true}, {"description", " manifest missing \nmore"},
                                   {"package_root", "/p/gone"},   {"enabled", false}};
        QTest::newRow("retained") << retained << false << true << "0|manifest missing|Unavailable|-|footer|delete|-"
                                  << "Diagnostics= manifest missing \nmore;Path=/p/gone;Plugin ID=gone";
        // With an empty description the subtitle falls back to the state text. The Path row
        // disappears along with its value, whereas the Diagnostics row stays and is empty.
        QVariantMap bare = retained;
        bare.insert("description", "");
        bare.remove("package_root");
        QTest::newRow("retained, no text") << bare << false << true << "0|Unavailable|Unavailable|-|footer|delete|-"
                                           << "Diagnostics=;Plugin ID=gone";
        // 30 February does not exist, so this value cannot be read as a date. The row has to show
        // the stored text unchanged instead of dropping it.
        const QVariantMap dll{{"type", "dll"},
                              {"name", "Old"},
                              {"path", "/opt/old"},
                              {"entry", "view.so"},
                              {"formats", QStringList{"o"}},
                              {"version", "1"},
                              {"addedAt", "2024-02-30 10:00:00"}};
        // The baseline for the library rows that follow: available and unrestricted, so every part
        // around the panel is on.
        QTest::newRow("dll, unrestricted") << dll << true << false << "2|Version 1||box|footer|delete|policy"
                                           << "Description=;Author=;Release date=;Added date=2024-02-30 10:00:00";
        // The same record with the restriction set: the footer is hidden and its delete button
        // disabled, while the enable box and the chrome editor stay as they were.
        QTest::newRow("dll, restricted") << dll << true << true << "2|Version 1||box|-|-|policy"
                                         << "Description=;Author=;Release date=;Added date=2024-02-30 10:00:00";
        // The record is unchanged; just the available flag passed beside it differs. Unlike a
        // retained reference, a library whose files are gone keeps its edit mode, box and chrome
        // editor.
        QVariantMap missing = dll;
        QTest::newRow("dll, files missing")
            << missing << false << false << "2|Version 1|Unavailable|box|footer|delete|policy"
            << "Description=;Author=;Release date=;Added date=2024-02-30 10:00:00";
        // An unknown type gets edit mode 0 and no chrome editor. Its location is shown as a row
        // instead, with path and entry joined: "/opt/x" and "x" give "/opt/x/x". Without a version
        // the subtitle stays empty.
        const QVariantMap other{{"type", ""}, {"name", "X"}, {"path", "/opt/x"}, {"entry", "x"}};
        QTest::newRow("other type") << other << true << false << "0|||box|footer|delete|-"
                                    << "Description=;Author=;Release date=;Added date=;Path=/opt/x/x";
        // A roles list that names something other than a viewer takes away the chrome editor and
        // nothing else. The plain library record has no roles key at all and still gets the
        // editor.
        QVariantMap control = dll;
        control.insert("roles", QStringList{"control"});
        QTest::newRow("not a viewer role") << control << true << false << "2|Version 1||box|footer|delete|-"
                                           << "Description=;Author=;Release date=;Added date=2024-02-30 10:00:00";
    }
    // Builds a fresh pane for each row, so no state carries over from one record to the next.
    // Everything about the record is read before clearDetail empties the pane.
    void localRecords()
    {
        QFETCH(QVariantMap, record);
        QFETCH(bool, available);
        QFETCH(bool, restricted);
        QFETCH(QString, expected);
        QFETCH(QString, infoRows);
        SettingsWndPluginsLocal pane;
        pane.init();
        pane.setPluginRecord(record, available, restricted);
        const CapabilityDetailData& d = pane.detailPanel()->detail();
        Ui::SettingsWndPluginsLocal* ui = pane.form();
        // The editor counts as shown if it exists, is not hidden and no longer sits directly under
        // the pane, meaning that it has been placed into the detail. The pane itself is not on
        // screen, so isVisible could not tell the cases apart.
        const bool policy =
            pane.policyWidget() && !pane.policyWidget()->isHidden() && pane.policyWidget()->parentWidget() != &pane;
        const QString got = QStringList{QString::number(d.editMode),
                                        d.subtitle,
                                        d.stateText,
                                        pane.enabledBox()->isHidden() ? "-" : "box",
                                        ui->widget_detail_actions->isHidden() ? "-" : "footer",
                                        ui->pushButton_detail_del->isEnabled() ? "delete" : "-",
                                        policy ? "policy" : "-"}
                                .join('|');
        QCOMPARE(got, expected);
        QCOMPARE(rows(d), infoRows);
        // Kind 0 marks a detail from the Local pane; the Available pane passes 1 to the same kind
        // of panel.
        QCOMPARE(d.kind, 0);
        QCOMPARE(d.id, record.value("extension_id").toString());
        QCOMPARE(d.formats, record.value("formats").toStringList());
        // In mode 1 the command line starts with the path, followed by the entry and then the
        // arguments, each as its own item: "/opt/v/run", "main.py", "-x".
        if (d.editMode == 1)
            QCOMPARE(d.commandLine, QStringList({"/opt/v/run", "main.py", "-x"}));
        // A library has no command line to check; its path and entry are joined into one file
        // name.
        if (record.value("type") == "dll")
            QCOMPARE(d.executable, QString("/opt/old/view.so"));
        // The prefix ends with the opening quote, so a plug-in's name has to follow. Rows with a
        // hidden footer are left out.
        if (!ui->widget_detail_actions->isHidden())
            QVERIFY(ui->pushButton_detail_del->toolTip().startsWith("Delete viewer plugin \""));
        // Clearing has to take the name out of the tooltip, or the button would still announce the
        // plug-in shown before. Some records leave the pane without a chrome editor, so a null
        // pointer is accepted as well as a hidden widget.
        pane.clearDetail();
        QCOMPARE(ui->pushButton_detail_del->toolTip(), QString("Delete"));
        QVERIFY(!pane.policyWidget() || pane.policyWidget()->isHidden());
    }

    // A library plug-in is loaded, not run: its page offers no arguments (the manifest and the override checks refuse
    // them). A process plug-in and an older library, whose arguments reach its viewer, keep the editor.
    void argumentsOnlyWhereTheyAreUsed_data()
    {
        // The first two records differ in their backend and in how they are started; contract,
        // capability and formats are equal. That leaves the backend as the reason for a different
        // result.
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("arguments");
        ExtensionRecord library;
        library.id = "acme.lib";
        library.name = "Lib";
        library.backend = ExtensionBackend::Dll;
        library.executionContract = ExecutionContract::CanonicalV1;
        library.capabilities = {ExtensionCapability::Preview};
        library.extensions = {"lib"};
        library.state.packageRoot = "/opt/lib";
        ExtensionInvocation entry;
        entry.entry = "viewer.so";
        library.invocations.insert(ExtensionCapability::Preview, entry);
        // A copy of its own: the changes below do not reach the library record. The process is
        // started through a command and has no entry, the library the other way round.
        ExtensionRecord process = library;
        process.backend = ExtensionBackend::Process;
        process.invocations[ExtensionCapability::Preview].command = "/opt/lib/run";
        process.invocations[ExtensionCapability::Preview].entry.clear();
        // A cell must have exactly the type its column was declared with, hence the conversion to
        // QVariantMap.
        QTest::newRow("canonical library") << QVariantMap(canonicalRowMap(library)) << false;
        QTest::newRow("canonical process") << QVariantMap(canonicalRowMap(process)) << true;
        // Written by hand as an older record with the type "dll". It is a library too, but expects
        // the editor, so the pane cannot decide by "is a library" alone.
        QTest::newRow("older library") << QVariantMap{{"type", "dll"},
                                                      {"name", "Old"},
                                                      {"path", "/opt/old"},
                                                      {"entry", "view.so"},
                                                      {"formats", QStringList{"o"}}}
                                       << true;
    }
    void argumentsOnlyWhereTheyAreUsed()
    {
        QFETCH(QVariantMap, record);
        QFETCH(bool, arguments);
        SettingsWndPluginsLocal pane;
        pane.init();
        // Available and unrestricted, so neither flag can be what hides the editor.
        pane.setPluginRecord(record, true, false);
        QCOMPARE(!pane.detailPanel()->argumentsEditor()->isHidden(), arguments);
        // The backslash box concerns the arguments and has to come and go with their editor.
        QCOMPARE(!pane.detailPanel()->findChild<QCheckBox*>("checkBox_use_backslash")->isHidden(), arguments);
    }

    // Two spellings of the marker may stand among a converter's arguments. Both are taken out and
    // become a flag: "${no_cache}", "%i", "*GLIM_NO_CACHE*" turns into the argument "%i" with
    // noCache set.
    void converterNoCacheMarker()
    {
        SettingsWndPluginsLocal pane;
        pane.init();
        // Attached before the record is set, so a signal sent while loading is caught too.
        QSignalSpy drafts(&pane, &SettingsWndPluginsLocal::sigLegacyDraftChanged);
        pane.setPluginRecord({{"type", "convert"},
                              {"name", "C"},
                              {"path", "/c"},
                              {"entry", "c.sh"},
                              {"args", QStringList{"${no_cache}", "%i", "*GLIM_NO_CACHE*"}}},
                             true, false);
        const CapabilityDetailData& d = pane.detailPanel()->detail();
        QCOMPARE(d.editMode, 3);
        QCOMPARE(d.arguments, QStringList{"%i"});
        QVERIFY(d.noCache);
        // The pane's own record is converted as well, not just the panel's detail; a later draft
        // built from it then carries the flag and no marker.
        QCOMPARE(pane.record().value("args").toStringList(), QStringList{"%i"});
        QVERIFY(pane.record().value("no_cache").toBool());
        // Converting the markers on load is not an edit by the user, so no draft may be announced
        // for it.
        QVERIFY(drafts.isEmpty());
    }

    // The canonical defaults come from the override store: a pending override is shown, a reset shows the manifest.
    void canonicalShowsTheDraft()
    {
        // Declared before the pane because the pane keeps a pointer to it: locals are destroyed in
        // reverse order, so the pane goes first.
        CapabilityOverrideDraft draft;
        draft.setExtensionsOverride("acme.v", {"pending"});
        draft.resetCapabilityOverride("acme.v", ExtensionCapability::Preview);
        SettingsWndPluginsLocal pane;
        pane.init();
        // The draft is handed over before the record, so that it is already there when the
        // record's detail is put together.
        pane.setOverrideDraft(&draft);
        pane.setPluginRecord({{"type", "canonical"},
                              {"extension_id", "acme.v"},
                              {"formats", QStringList{"v"}},
                              {"args", QStringList{"-typed"}},
                              {"path", "/v"}},
                             true, true);
        const CapabilityDetailData& d = pane.detailPanel()->detail();
        // The pending formats replace the shown ones, while the defaults keep the record's own
        // "v", so the two can be told apart and a reset has something to return to.
        QCOMPARE(d.formats, QStringList{"pending"});
        QCOMPARE(d.defaultFormats, QStringList{"v"});
        QCOMPARE(d.arguments, QStringList{"-typed"}); // reset to the defaults, which are the record's here
        // The panel receives the draft itself rather than a copy, which the comparison of
        // addresses proves.
        QCOMPARE(d.overrides, &draft);
        QVERIFY(d.available);
    }

    // Which signals each edit sends, with what.
    void localSignals_data()
    {
        // The expected list holds one line for each signal, in the order sent. An empty list means
        // that the edit must stay silent for that type.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        // One click sends two signals, and the submit has to come before the notice of the change.
        // The trailing 0 is the new state, off.
        QTest::newRow("canonical box") << "canonical"
                                       << "box" << QStringList{"submit id 0", "changed id 0"};
        QTest::newRow("dll box") << "dll"
                                 << "box" << QStringList{"legacy enabled=0"};
        // Formats and arguments travel together in one signal: an edit of the formats to "a,b"
        // also carries the current arguments "-x", and the next row shows the reverse.
        QTest::newRow("canonical formats") << "canonical"
                                           << "formats" << QStringList{"overrides id a,b | -x"};
        QTest::newRow("canonical arguments") << "canonical"
                                             << "arguments" << QStringList{"overrides id v | -y"};
        // Older records have no override signal; the edited value arrives inside a draft of the
        // whole record.
        QTest::newRow("dll formats") << "dll"
                                     << "formats" << QStringList{"legacy formats=a,b"};
        QTest::newRow("dll arguments") << "dll"
                                       << "arguments" << QStringList{"legacy args=-y"};
        // A retained reference is canonical by type, but its edits must not reach the overrides.
        QTest::newRow("retained formats") << "retained"
                                          << "formats" << QStringList{};
        // The panel reports the toggle for both types; the pane passes it on for a converter and
        // ignores it for a library.
        QTest::newRow("dll no-cache") << "dll"
                                      << "nocache" << QStringList{};
        QTest::newRow("convert no-cache") << "convert"
                                          << "nocache" << QStringList{"legacy no_cache=1"};
        // The two resets name the plug-in by its id and carry no values. A library record has no
        // such reset, so the same edits leave its list empty.
        QTest::newRow("canonical resets") << "canonical"
                                          << "resets" << QStringList{"ext reset id", "args reset id"};
        QTest::newRow("dll resets") << "dll"
                                    << "resets" << QStringList{};
        // The file name is split at the last slash: "/new/bin/tool" becomes the path "/new/bin"
        // and the entry "tool".
        QTest::newRow("dll executable") << "dll"
                                        << "exec" << QStringList{"legacy path=/new/bin entry=tool"};
        // "/new/bin/" leaves nothing after the last slash. Sending it would give a record without
        // an entry, so the edit is dropped.
        QTest::newRow("executable without a name") << "dll"
                                                   << "exec-empty" << QStringList{};
        QTest::newRow("chrome") << "dll"
                                << "chrome" << QStringList{"policy title=1"};
        // The record starts with a window size of 0.5 by 0.5. Choosing Auto has to remove the key
        // from the submitted map, not write some default into it.
        QTest::newRow("size Auto") << "canonical"
                                   << "size" << QStringList{"policy size=absent"};
        QTest::newRow("delete") << "dll"
                                << "delete" << QStringList{"delete"};
    }
    // Connects to the pane's signals, writes each one down as text, makes a single edit and
    // compares the log. Since the connections are made before the record is set, a signal sent
    // during loading would also land in the log and fail the row.
    void localSignals()
    {
        QFETCH(QString, type);
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        SettingsWndPluginsLocal pane;
        pane.init();
        QStringList got;
        // The bool is formatted as a number, so off reads "submit id 0".
        connect(&pane, &SettingsWndPluginsLocal::sigEnabledSubmit, this,
                [&](const QString& id, bool on) { got << QString("submit %1 %2").arg(id).arg(on); });
        connect(&pane, &SettingsWndPluginsLocal::sigEnabledChanged, this,
                [&](const QString& id, bool on) { got << QString("changed %1 %2").arg(id).arg(on); });
        connect(&pane, &SettingsWndPluginsLocal::sigCanonicalOverridesSubmitted, this,
                [&](const QString& id, ExtensionCapability c, const QStringList& e, const QStringList& a) {
                    QVERIFY(c == ExtensionCapability::Preview);
                    got << QString("overrides %1 %2 | %3").arg(id, e.join(','), a.join(','));
                });
        connect(&pane, &SettingsWndPluginsLocal::sigCanonicalExtensionsReset, this,
                [&](const QString& id) { got << "ext reset " + id; });
        connect(&pane, &SettingsWndPluginsLocal::sigCanonicalArgumentsReset, this,
                [&](const QString& id, ExtensionCapability) { got << "args reset " + id; });
        connect(&pane, &SettingsWndPluginsLocal::sigDeleteRequested, this, [&](const MapInfo&) { got << "delete"; });
        // Every older-style edit arrives through this one signal with a full map. The edit's name
        // picks the key to write down, since the unchanged keys would hide the difference.
        connect(&pane, &SettingsWndPluginsLocal::sigLegacyDraftChanged, this, [&](const MapInfo& m) {
            if (edit == "box")
                got << QString("legacy enabled=%1").arg(m.value("enabled").toBool());
            else if (edit == "formats")
                got << "legacy formats=" + m.value("formats").toStringList().join(',');
            else if (edit == "arguments")
                got << "legacy args=" + m.value("args").toStringList().join(',');
            else if (edit == "nocache")
                got << QString("legacy no_cache=%1").arg(m.value("no_cache").toBool());
            else
                got << QString("legacy path=%1 entry=%2").arg(m.value("path").toString(), m.value("entry").toString());
        });
        // The size row records whether the key is there, not its value, because Auto is expressed
        // by its absence.
        connect(&pane, &SettingsWndPluginsLocal::sigPolicySubmit, this, [&](const MapInfo& m) {
            if (edit == "chrome")
                got << QString("policy title=%1").arg(m.value("title_ctrl_visibility").toInt());
            else
                got << QString("policy size=%1").arg(m.contains("window_size") ? "set" : "absent");
        });
        // "retained" is a name used by this table, not a record type: it becomes a canonical
        // record with the diagnostic flag added below.
        QVariantMap record{{"type", type == "retained" ? "canonical" : type},
                           {"extension_id", "id"},
                           {"name", "N"},
                           {"formats", QStringList{"v"}},
                           {"args", QStringList{"-x"}},
                           {"path", "/p"},
                           {"entry", "e"},
                           {"window_size", QVariantList{0.5, 0.5}}};
        if (type == "retained")
            record.insert("retained_diagnostic", true);
        pane.setPluginRecord(record, true, false);
        SettingsWndPluginsDetail* detail = pane.detailPanel();
        // The record has no "enabled" key, so the box starts checked and unchecking it is a real
        // change; setting a box to the value it already has sends nothing.
        if (edit == "box") {
            pane.enabledBox()->setChecked(false);
        } else if (edit == "formats") {
            // The panel's signal is sent directly, without going through its editors, so this row
            // tests what the pane makes of an edit and not how the panel detects one.
            emit detail->sigFormatsEdited({"a", "b"});
        } else if (edit == "arguments") {
            emit detail->sigArgumentsEdited({"-y"});
        } else if (edit == "nocache") {
            emit detail->sigNoCacheToggled(true);
        } else if (edit == "resets") {
            emit detail->sigFormatsReset();
            emit detail->sigArgumentsReset();
        } else if (edit == "exec") {
            emit detail->sigLegacyExecutableEdited("/new/bin/tool");
        } else if (edit == "exec-empty") {
            emit detail->sigLegacyExecutableEdited("/new/bin/");
        } else if (edit == "chrome") {
            emit pane.policyWidget()->chromeEdited(1);
        } else if (edit == "size") {
            emit pane.policyWidget()->windowSizeEdited(preview_window::WindowSizePolicy());
        } else if (edit == "delete") {
            // click has no effect on a disabled button, so this row also needs the record to leave
            // the delete button enabled.
            pane.form()->pushButton_detail_del->click();
        }
        QCOMPARE(got, expected);
    }

    // A change made elsewhere is taken over when its id matches the plug-in shown, and is ignored
    // for another id. It updates the box and the record silently: a submit here would send the
    // change back to where it came from.
    void enabledSyncedFromElsewhere()
    {
        SettingsWndPluginsLocal pane;
        pane.init();
        QSignalSpy submit(&pane, &SettingsWndPluginsLocal::sigEnabledSubmit);
        pane.setPluginRecord({{"type", "canonical"}, {"extension_id", "shown"}}, true, true);
        pane.syncEnabledState("other", false);
        QVERIFY(pane.enabledBox()->isChecked());
        // An empty id must match nothing, or a change without an id would switch whatever is on
        // display.
        pane.syncEnabledState("", false);
        QVERIFY(pane.enabledBox()->isChecked());
        pane.syncEnabledState("shown", false);
        // Both copies of the state have to follow, the box and the record behind it, or a later
        // draft would bring back the old value.
        QVERIFY(!pane.enabledBox()->isChecked());
        QCOMPARE(pane.record().value("enabled").toBool(), false);
        QVERIFY(submit.isEmpty());
        // Nothing shown: the delete and the box do nothing.
        pane.clearDetail();
        QSignalSpy del(&pane, &SettingsWndPluginsLocal::sigDeleteRequested);
        pane.form()->pushButton_detail_del->click();
        QVERIFY(del.isEmpty());
        pane.showNoPluginsState();
        // The empty page offers an action of its own, which the pane turns into one request to add
        // a local plug-in.
        QSignalSpy add(&pane, &SettingsWndPluginsLocal::sigAddLocalRequested);
        emit pane.detailPanel()->sigEmptyStatePrimaryActionRequested();
        QCOMPARE(add.size(), 1);
    }

    // Texts from the catalog and from plug-ins offer links, but only http and https ones open, and only through
    // the panel: a file link in a description starts nothing.
    void linksInTexts()
    {
        // Created before the panes so that the handlers are in place when a link is activated, and
        // removed after the panes are gone.
        UrlCatcher catcher;
        const QString text = "See <a href=\"file:///bin/sh\">this</a> or <a href=\"https://example.org/x\">that</a>";
        SettingsWndPluginsAvailable available;
        available.init();
        available.setPluginInfo({"Foo", "1", 0, {"a"}, text, "a", "https://example.org/foo.zip"});
        SettingsWndPluginsLocal local;
        local.init();
        local.setPluginRecord({{"type", "dll"}, {"name", "Old"}, {"description", text}}, true, false);
        // The element type is spelled out because the two panes are of different classes and no
        // common type would be deduced.
        for (QWidget* pane : std::initializer_list<QWidget*>{&available, &local}) {
            catcher.opened.clear();
            QList<QLabel*> labels;
            // Labels are picked by their text, so this does not depend on how the panel names or
            // nests them.
            for (QLabel* l : pane->findChildren<QLabel*>())
                if (l->text().contains("file:///bin/sh"))
                    labels << l;
            // Without this check a panel that shows the text in no label would pass, as the loop
            // below would have nothing to test.
            QVERIFY(!labels.isEmpty());
            for (QLabel* l : labels) {
                // With openExternalLinks on, QLabel would open the link by itself and the panel's
                // check of the scheme would be bypassed.
                QVERIFY(!l->openExternalLinks());
                emit l->linkActivated("file:///bin/sh");
                emit l->linkActivated("https://example.org/x");
            }
            // Two links are activated for each label and one of them may open: two labels give
            // four activations and two recorded addresses. The count alone could be met by the
            // wrong link, so the scheme is compared as well.
            QCOMPARE(catcher.opened.size(), labels.size());
            for (const QUrl& url : catcher.opened)
                QCOMPARE(url.scheme(), QString("https"));
        }
    }

    void tableDelegate_data()
    {
        // Against "plain", the last three rows change one flag each, so a wrong colour points to
        // one cause. The selected row also raises the ratio, which covers the scaled measures.
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("selected");
        QTest::newRow("plain") << 1.0 << true << true << false << false;
        QTest::newRow("selected, 1.5") << 1.5 << true << true << false << true;
        QTest::newRow("unusable") << 1.0 << false << true << false << false;
        QTest::newRow("disabled") << 1.0 << true << false << false << false;
        QTest::newRow("update") << 1.0 << true << true << true << false;
    }
    void tableDelegate()
    {
        QFETCH(double, ratio);
        QFETCH(bool, usable);
        QFETCH(bool, enabled);
        QFETCH(bool, update);
        QFETCH(bool, selected);
        Delegate4PluginTable delegate;
        // The ratio has to be set before sizeHint and paint are called, since the expected
        // measures below are scaled by it.
        delegate.setDPR(ratio);
        QStandardItemModel model;
        auto* item = new QStandardItem;
        item->setData(QVariantMap{{"name", "A rather long plug-in name"}, {"enabled", enabled}},
                      glim_settings_plugin::plugin_list::RowMapRole);
        item->setData(usable, glim_settings_plugin::plugin_list::AvailableRole);
        item->setData(update, glim_settings_plugin::plugin_list::UpdateRole);
        // The model owns the item from here on, so it is not deleted in the test.
        model.appendRow(item);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, 40);
        QFont font = QApplication::font();
        // The expected height is worked out separately: at a ratio of 1.5 the font has 18 pixels
        // and the padding adds 21, and the sum is rounded up to a whole pixel.
        font.setPixelSize(int(12 * ratio));
        const int height = int(std::ceil(QFontMetricsF(font).height() + 14 * ratio));
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(240, height));
        option.rect = QRect(0, 0, 240, height);
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // Magenta marks pixels that were not painted. It matches neither the orange test (blue too
        // high) nor the blue one (blue does not exceed red), and its grey value of 127 lies just
        // below the range for a disabled text.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // The row background: the base, tinted when selected (painted as active, even without focus).
        QColor expected = app_theme::getColor(52);
        // The selection colour is painted over the base in a one-pixel image of the same format,
        // so the blending and its rounding match what the delegate's painter produces.
        if (selected) {
            QImage tint(1, 1, QImage::Format_ARGB32);
            tint.fill(expected);
            QPainter p(&tint);
            p.fillRect(0, 0, 1, 1, app_theme::getColor(54));
            p.end();
            expected = tint.pixelColor(0, 0);
        }
        // The pixel (1, 1) lies to the left of the padding, which is at least 12 wide, and so is
        // free of text and glyphs.
        QCOMPARE(image.pixelColor(1, 1), expected);
        // Text and glyphs are antialiased: look for their tint, not their exact colour.
        auto any = [&](const QRect& area, const std::function<bool(const QColor&)>& test) {
            // QRect::bottom and right name the last row and column inside the area, hence the
            // inclusive comparisons.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (test(image.pixelColor(x, y)))
                        return true;
            return false;
        };
        // Starts at white, so the result is the lowest grey value found. On a light row that is
        // the core of the text, where antialiasing has mixed in the least background.
        auto darkest = [&](const QRect& area) {
            int dark = 255;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    dark = qMin(dark, qGray(image.pixel(x, y)));
            return dark;
        };
        const auto orange = [](const QColor& c) { return c.red() > 200 && c.green() > 90 && c.blue() < 80; };
        const auto blue = [](const QColor& c) { return c.blue() > c.red() + 80; };
        // Repeats the delegate's geometry. At a ratio of 1 the warning glyph is looked for at x 12
        // to 27, and the update glyph in a square-like area of 0.9 times the height that ends 12
        // pixels before the right edge.
        const int pad = int(12 * ratio);
        const QRect left(pad, 0, int(16 * ratio), height);
        const QRect right(240 - pad - int(height * 0.9), 0, int(height * 0.9), height);
        // Compared for equality, so the glyph must also be missing in the rows that do not call
        // for it.
        QCOMPARE(any(left, orange), !usable);
        QCOMPARE(any(right, blue), update);
        // Enabled text is near black, a disabled plug-in's grey (#9E9E9E), an unusable one's orange.
        const int dark = darkest(QRect(pad, 0, 240 - 2 * pad - int(height * 0.9), height));
        // Grey 0x9E is 158 and lies inside the accepted range of 129 to 175; enabled text has to
        // be below 80. An unusable row is left out, since its text is neither black nor grey.
        if (usable)
            QVERIFY2(enabled ? dark < 0x50 : (dark > 0x80 && dark < 0xB0), qPrintable(QString::number(dark)));
    }

    void availableForm()
    {
        // Walked without init, so these are the elements as the form file lays them out.
        SettingsWndPluginsAvailable pane;
        QStringList walked = formwalk::walk(&pane);
        // A few lines are compared in full below; the count covers the rest, so adding or removing
        // an element still fails.
        QCOMPARE(walked.size(), 14);
        QVERIFY(walked.contains(formLine("label_detail_placeholder", "QLabel", "page_placeholder",
                                         "verticalLayout_placeholder @0", "Select a plugin on the left")));
        QVERIFY(walked.contains(
            formLine("toolButton_install", "QToolButton", "widget_btm", "horizontalLayout_btm @1", "")));
        QVERIFY(walked.contains(
            formLine("pushButton_manually", "QPushButton", "widget_btm", "horizontalLayout_btm @2", "")));
        QVERIFY(
            walked.contains(formLine("", "QSpacerItem", "-", "horizontalLayout_btm @0", "554x20 Expanding/Minimum")));
        QCOMPARE(pane.size(), QSize(478, 423));
    }

    void availableEntries_data()
    {
        // In the state column 2 is shown as "Upgradable", 1 as "Installed", and 0 leaves the text
        // empty. The last column lists what the manual button may open.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // buttons|install text|subtitle|state|page
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("upgradable") << "Foo"
                                    << "2.0" << 2 << "https://h/foo.zip"
                                    << "on|Install Foo...|Version 2.0|Upgradable|page_display"
                                    << QStringList{"https://h/foo.zip"};
        // An empty version leaves the subtitle empty instead of a bare "Version".
        QTest::newRow("installed, no version")
            << "Foo"
            << "" << 1 << "https://h/foo.zip"
            << "on|Install Foo...||Installed|page_display" << QStringList{"https://h/foo.zip"};
        // The address is refused when the button is clicked, not when the entry is shown: both
        // buttons are on and still nothing opens. The two rows after it behave the same way.
        QTest::newRow("not installed, http") << "Foo"
                                             << "1" << 0 << "http://h/foo.zip"
                                             << "on|Install Foo...|Version 1||page_display" << QStringList{};
        QTest::newRow("file address") << "Foo"
                                      << "1" << 0 << "file:///bin/sh"
                                      << "on|Install Foo...|Version 1||page_display" << QStringList{};
        QTest::newRow("no address") << "Foo"
                                    << "1" << 0 << ""
                                    << "on|Install Foo...|Version 1||page_display" << QStringList{};
        // Without a name there is nothing to install: both buttons are off and the text falls back
        // to a plain "Install". The https address would be acceptable, so the missing name is what
        // keeps it closed.
        QTest::newRow("no name") << ""
                                 << "1" << 0 << "https://h/x.zip"
                                 << "off|Install|||page_display" << QStringList{};
    }
    // Shows one entry, compares the buttons and the detail, then clicks both buttons and checks
    // the signal and the opened addresses. The catcher has to exist before the manual click, or a
    // real browser could start.
    void availableEntries()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(int, state);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QFETCH(QStringList, opened);
        UrlCatcher catcher;
        SettingsWndPluginsAvailable pane;
        pane.init();
        pane.updateDPR(1.0);
        QSignalSpy install(&pane, &SettingsWndPluginsAvailable::sigInstallRequested);
        pane.setPluginInfo({name, version, state, {"a", "b"}, "desc", "a b", url});
        Ui::SettingsWndPluginsAvailable* ui = pane.form();
        const CapabilityDetailData& d = pane.detailPanel()->detail();
        // For an entry without a name the subtitle and state are replaced by empty text, so this
        // row makes no demand on what the panel holds then.
        const QString got =
            QStringList{ui->toolButton_install->isEnabled() ? "on" : "off", ui->toolButton_install->text(),
                        name.isEmpty() ? QString() : d.subtitle, name.isEmpty() ? QString() : d.stateText,
                        ui->stackedWidget->currentWidget()->objectName()}
                .join('|');
        QCOMPARE(got, expected);
        if (!name.isEmpty()) {
            QCOMPARE(d.kind, 1);
            QCOMPARE(d.formats, QStringList({"a", "b"}));
            QCOMPARE(d.description, QString("desc"));
        }
        // Depends on the name alone; the address plays no part in it, as the rows with a file
        // address and with none show.
        QCOMPARE(ui->pushButton_manually->isEnabled(), !name.isEmpty());
        // A click on a disabled button sends nothing, which gives 0 for the nameless row.
        // Otherwise one signal carries the name, the formats as the original text "a b" and the
        // address, even if that address is empty.
        ui->toolButton_install->click();
        QCOMPARE(install.size(), name.isEmpty() ? 0 : 1);
        if (!install.isEmpty())
            QCOMPARE(install.first(), QVariantList({name, "a b", url}));
        // The handler is called during the click, so the list can be compared at once.
        ui->pushButton_manually->click();
        QStringList got2;
        for (const QUrl& u : catcher.opened)
            got2 << u.toString();
        QCOMPARE(got2, opened);
        // Clearing must undo the text and both buttons as well as the page, or the install button
        // would still offer the entry that is gone.
        pane.clear();
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_placeholder);
        QCOMPARE(ui->toolButton_install->text(), QString("Install"));
        QVERIFY(!ui->toolButton_install->isEnabled() && !ui->pushButton_manually->isEnabled());
    }
};

GLIM_TEST_CLASS(TestViewersPanes)
#include "tst_viewerspanes.moc"
