// Edits of the Controls page routed through a real coordinator to stand-in Viewers and Properties pages, never
// echoed back, and edits of those pages shown on the Controls page; a page bound late gets the whole draft.
#include "controlstestkit.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/viewers/settingswndplugins.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace controlstest;

namespace {
template <class T> T* child(QObject* o, const char* name)
{
    // The search goes through all descendants and needs both the object name and the type T to
    // match. It gives null when nothing does, and callers here dereference the result unchecked.
    return o->findChild<T*>(QLatin1String(name));
}

// One string per row, in list order: the row key, its title, and a trailing "off" for a row that
// is switched off. Order matters beyond the full comparison, because lateBindingReplaysTheDraft
// takes the first five entries by position.
const QStringList kRows{
    "section:builtin Built-in Controls",
    "builtin:open_with_default Open with default application",
    "builtin:reveal_in_explorer Display in the file manager",
    "builtin:same_type_navigation Enable navigation off",
    "section:custom Controls",
    "canonical:acme.share Acme Share",
    "custom:user.control.stored viewlog",
    "custom:legacy.control.old Old Action",
    "retained:gone.plugin gone.plugin off",
};

// Records a stand-in page's calls.
struct Calls {
    QStringList log;
};

// The overrides only record, so an edit routed here changes nothing on this page. The signals
// inherited from the base stay usable, which lets a test emit them as if the user had edited this
// page.
class StandInViewers : public SettingsWndPlugins {
public:
    Calls calls;
    void applyEnabled(const QString& id, bool on) override
    {
        // The bool is written as a number: switching acme.share off logs "enabled acme.share 0".
        calls.log << QStringLiteral("enabled %1 %2").arg(id).arg(on);
    }
    void applyExtensionsOverride(const QString& id, const QStringList& list) override
    {
        // The list is joined with commas, so txt and rst for acme.share log "extensions acme.share
        // txt,rst".
        calls.log << QStringLiteral("extensions %1 %2").arg(id, list.join(QLatin1Char(',')));
    }
    void applyExtensionsReset(const QString& id) override { calls.log << QStringLiteral("reset ") + id; }
    void applyReferenceDeleted(const QString& id) override { calls.log << QStringLiteral("deleted ") + id; }
};

// Keeps its own log, so a test can tell which of the two pages was called.
class StandInProperties : public SettingsWndPluginsProperty {
public:
    Calls calls;
    void applyEnabled(const QString& id, bool on) override
    {
        calls.log << QStringLiteral("enabled %1 %2").arg(id).arg(on);
    }
    void applyExtensionsOverride(const QString& id, const QStringList& list) override
    {
        calls.log << QStringLiteral("extensions %1 %2").arg(id, list.join(QLatin1Char(',')));
    }
    void applyExtensionsReset(const QString& id) override { calls.log << QStringLiteral("reset ") + id; }
    void applyReferenceDeleted(const QString& id) override { calls.log << QStringLiteral("deleted ") + id; }
};
} // namespace

class TestControlsRouting : public QObject {
    Q_OBJECT
private slots:
    void editsReachTheOtherPages()
    {
        // Declared first so that it is destroyed last: the coordinator is handed pointers into it.
        Registry registry;
        SettingsExtensionCoordinator coordinator;
        coordinator.setServices(registry.records(), registry.service.get(), registry.retained());
        StandInViewers viewers;
        StandInProperties properties;
        SettingsWndPluginsControl page;
        page.init(1.0);
        coordinator.bindViewersPage(&viewers);
        coordinator.bindPropertiesPage(&properties);
        coordinator.bindControlsPage(&page);
        // Compares addresses, not contents: the page must work on the coordinator's own draft, not
        // on a copy.
        QCOMPARE(&page.draft(), &coordinator.draft());
        QCOMPARE(rowsOf(&page), kRows);

        // The Controls page's edit goes to the other two pages, not back to itself.
        select(&page, QStringLiteral("canonical:acme.share"));
        // The footer acts on the selected row, hence the select first. The row starts enabled, so
        // unchecking is a real change; comparing the whole log also proves that just one call
        // arrived.
        page.footer()->enabledCheckBox()->setChecked(false);
        QCOMPARE(viewers.calls.log, QStringList{"enabled acme.share 0"});
        QCOMPARE(properties.calls.log, QStringList{"enabled acme.share 0"});
        // Rows are keyed with a prefix such as "canonical:", while the draft and the calls use the
        // bare id. The optional tells an explicit false from no override at all.
        QCOMPARE(coordinator.draft().enabledOverride(QStringLiteral("acme.share")), std::optional<bool>(false));

        emit page.detailPanel()->sigFormatsEdited({QStringLiteral("txt"), QStringLiteral("rst")});
        QCOMPARE(viewers.calls.log.last(), QStringLiteral("extensions acme.share txt,rst"));

        // Another page's edit reaches the Controls page without an echo.
        QSignalSpy echo(&page, &SettingsPluginPage::sigEnabledChanged);
        emit viewers.sigEnabledChanged(QStringLiteral("acme.share"), true);
        QCOMPARE(echo.size(), 0);
        // acme.share is still selected, so the footer and the detail panel must follow the change
        // as well as the list row.
        QVERIFY(page.footer()->enabledCheckBox()->isChecked());
        QCOMPARE(page.listModel()->index(rowOf(&page, "canonical:acme.share")).data(Qt::UserRole + 5).toString(),
                 QStringLiteral("Enabled"));
        QCOMPARE(child<QLabel>(page.detailPanel(), "label_hero_status")->text(), QStringLiteral("Enabled"));
        emit properties.sigExtensionsOverrideChanged(QStringLiteral("acme.share"), {QStringLiteral("log")});
        // entries() is not indexed like the rows: acme.share is the first entry but the sixth row.
        // The new list replaces txt and rst instead of joining them.
        QCOMPARE(page.entries().first().metadata.value("extensions").toStringList(), QStringList{"log"});

        // A deletion on the Controls page reaches every page, itself included.
        viewers.calls.log.clear();
        select(&page, QStringLiteral("retained:gone.plugin"));
        QTest::mouseClick(page.footer()->removeButton(), Qt::LeftButton);
        QCOMPARE(viewers.calls.log, QStringList{"deleted gone.plugin"});
        QCOMPARE(properties.calls.log.last(), QStringLiteral("deleted gone.plugin"));
        QVERIFY(coordinator.draft().isPendingDeletion(QStringLiteral("gone.plugin")));
        // One from another page removes the row here.
        emit viewers.sigReferenceDeleted(QStringLiteral("user.control.stored"));
        QCOMPARE(rowOf(&page, "custom:user.control.stored"), -1);
    }

    void lateBindingReplaysTheDraft()
    {
        Registry registry;
        SettingsExtensionCoordinator coordinator;
        coordinator.setServices(registry.records(), registry.service.get(), registry.retained());
        // Both edits are made before the page exists, so it can learn of them only when it is
        // bound.
        coordinator.draft().setEnabled(QStringLiteral("acme.share"), false);
        coordinator.draft().setPendingDeletion(QStringLiteral("legacy.control.old"), true);
        SettingsWndPluginsControl page;
        page.init(1.0);
        coordinator.bindControlsPage(&page);
        // The first five rows are unchanged, acme.share gains "off", and the legacy.control.old
        // row is gone because its deletion is pending.
        QCOMPARE(rowsOf(&page), (QStringList{kRows.mid(0, 5)} << "canonical:acme.share Acme Share off"
                                                              << "custom:user.control.stored viewlog"
                                                              << "retained:gone.plugin gone.plugin off"));
    }
};

GLIM_TEST_CLASS(TestControlsRouting)
#include "tst_controlsrouting.moc"
