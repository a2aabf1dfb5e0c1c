// The three plug-in pages of the settings dialog walked as a person would, light and dark, at ratio 1 and 1.5: in
// the dialog over a settings folder with process plug-ins, Viewers, Controls and Properties each with a plug-in and
// with a reference whose folder is gone selected. Each picture goes to build/screenshots/pluginpages-*.png; what a
// fault would break is checked on it: no text cut off by its widget, no widget leaving its parent, the header's
// subtitle clear of the status, no heading over nothing, the detail's contents within its view, the theme's colours;
// and an edit on one page is shown on the others.
#include "dialogframe.h"
#include "pluginpageskit.h"
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"

#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString shotName(const QString& what, int theme, double ratio)
{
    return QStringLiteral("pluginpages-%1-%2-%3.png").arg(what, ThemeScope::name(theme)).arg(ratio);
}

QRect inside(const QWidget* w, const QWidget* root)
{
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// What a person would see wrong in a page with its detail panel.
QStringList faultsOf(QWidget* page, SettingsWndPluginsDetail* detail)
{
    QStringList faults;
    for (const QString& f : glimtest::clippedTexts(page) + glimtest::outsideParents(page))
        if (!f.contains(QLatin1String("(ElidedLabel)"))) // elides by design, its whole text in its tooltip
            faults << f;
    auto* subtitle = detail->findChild<QLabel*>(QStringLiteral("label_hero_subtitle"));
    auto* status = detail->findChild<QLabel*>(QStringLiteral("label_hero_status"));
    if (glimtest::isShownOnScreen(subtitle) && glimtest::isShownOnScreen(status)) {
        // The status is right-aligned in its cell: what counts is where its text is drawn.
        const QRect s = inside(subtitle, detail);
        const int statusWidth = status->fontMetrics().horizontalAdvance(status->text());
        const QRect t = inside(status, detail);
        const QRect text(t.right() - statusWidth, t.top(), statusWidth, t.height());
        const int subtitleWidth =
            subtitle->wordWrap() ? s.width() : subtitle->fontMetrics().horizontalAdvance(subtitle->text());
        if (QRect(s.topLeft(), QSize(std::min(subtitleWidth, s.width()), s.height())).intersects(text))
            faults << QStringLiteral("subtitle \"%1\" runs into the status \"%2\"")
                          .arg(subtitle->text().left(40), status->text());
    }
    auto* formatsTitle = detail->findChild<QLabel*>(QStringLiteral("label_title_formats"));
    if (glimtest::isShownOnScreen(formatsTitle) && detail->formats().isEmpty() &&
        !glimtest::isShownOnScreen(detail->findChild<QLineEdit*>()))
        faults << QStringLiteral("a \"Formats\" heading over no formats");
    if (auto* area = detail->findChild<QScrollArea*>();
        area && area->widget() && area->widget()->width() > area->viewport()->width() + 1)
        faults << QStringLiteral("detail contents %1 px wide in a %2 px view")
                      .arg(area->widget()->width())
                      .arg(area->viewport()->width());
    return faults;
}

} // namespace

class TestPluginPagesWalk : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void initTestCase()
    {
        SettingsHelper* helper = SettingsHelper::init(false, 0);
        QVERIFY(helper);
        helper->loadStoresFrom(m_dir.filePath("user.ini"), {MainStoreChoice::Kind::Ini, m_dir.filePath("config.ini")});
        m_root = m_dir.filePath("plugins");
        pagewalk::writeFolder(m_root);
    }

    void walk_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void walk()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        const ThemeScope look(theme, ratio);
        ExtensionServiceContext context;
        context.environment = QProcessEnvironment::systemEnvironment();
        context.installRoot = m_root;
        ExtensionStateService service(SettingsHelper::instance()->mainStore(), context, 0);
        service.reload(context);
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
        dlg->setExtensionServices(service.snapshotResult(), &service, service.retainedReferences());
        dlg->applyRatio(ratio);
        dlg->updateTheme(theme);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));

        const struct {
            const char* nav;
            PluginSettingsPage page;
            const char* id;
            const char* name;
        } stops[] = {
            {"pushButton_plugins", Viewers, "acme.both", "viewers-plugin"},
            {"pushButton_plugins", Viewers, "gone.viewer", "viewers-retained"},
            {"pushButton_controls", Controls, "acme.share", "controls-plugin"},
            {"pushButton_controls", Controls, "gone.control", "controls-retained"},
            {"pushButton_script", Properties, "acme.both", "properties-plugin"},
            {"pushButton_script", Properties, "gone.property", "properties-retained"},
        };
        QStringList faults;
        for (const auto& stop : stops) {
            QTest::mousePress(dlg->findChild<SettingsDlgNavBtn*>(QLatin1String(stop.nav)), Qt::LeftButton);
            QWidget* page = nullptr;
            SettingsWndPluginsDetail* detail = nullptr;
            if (stop.page == Viewers) {
                QTRY_VERIFY(dlg->viewersPage());
                page = dlg->viewersPage();
                dlg->viewersPage()->selectPlugin(QLatin1String(stop.id), QString());
                detail = dlg->viewersPage()->localPanel()->detailPanel();
            } else if (stop.page == Controls) {
                QTRY_VERIFY(dlg->controlsPage());
                page = dlg->controlsPage();
                dlg->controlsPage()->selectRow(QLatin1String(stop.id));
                detail = dlg->controlsPage()->detailPanel();
            } else {
                QTRY_VERIFY(dlg->propertiesPage());
                page = dlg->propertiesPage();
                dlg->propertiesPage()->selectProperty(QLatin1String(stop.id));
                detail = dlg->propertiesPage()->detail();
            }
            QTRY_VERIFY(page->isVisible());
            QTRY_VERIFY(!page->graphicsEffect());
            const QImage shot = glimtest::settledGrab(frame);
            QVERIFY(glimtest::hasContent(shot));
            QVERIFY(glimtest::saveShot(shot, shotName(QLatin1String(stop.name), theme, ratio)));
            // Drawn in the theme asked for: the detail panel's inside, near its top right corner.
            const QPoint corner = detail->mapTo(frame.data(), QPoint(detail->width() - int(6 * ratio), int(6 * ratio)));
            if (glimtest::isDarkPixel(shot.pixel(corner * shot.devicePixelRatio())) != (theme == 1))
                faults << QStringLiteral("%1: the detail is drawn in the other theme").arg(stop.name);
            // A plain row shows the list's background: its last row (not the one selected here) looks like the empty
            // space below it.
            if (QLatin1String(stop.name).endsWith(QLatin1String("plugin"))) {
                QAbstractItemView* list = stop.page == Viewers
                                              ? static_cast<QAbstractItemView*>(page->findChild<QTableView*>())
                                              : page->findChild<QListView*>();
                const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
                const QRect row = list->visualRect(last);
                const QPoint onRow = list->viewport()->mapTo(frame.data(), QPoint(row.right() - 4, row.center().y()));
                const QPoint below = list->viewport()->mapTo(frame.data(), QPoint(row.right() - 4, row.bottom() + 20));
                const qreal d = shot.devicePixelRatio();
                if (row.bottom() + 20 < list->viewport()->height() && shot.pixel(onRow * d) != shot.pixel(below * d))
                    faults << QStringLiteral("%1: a plain row is drawn in %2, the list around it in %3")
                                  .arg(QLatin1String(stop.name), QColor(shot.pixel(onRow * d)).name(),
                                       QColor(shot.pixel(below * d)).name());
            }
            for (const QString& f : faultsOf(page, detail))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(stop.name), f);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        // The JSON argument reads back as it is stored, whatever the line shows for its quotes.
        auto* arguments = dlg->propertiesPage()->detail()->findChild<CapabilityArgumentsEditor*>();
        dlg->propertiesPage()->selectProperty(QStringLiteral("acme.both"));
        QVERIFY(arguments);
        QVERIFY2(arguments->arguments().contains(pagewalk::kJsonArgument), qPrintable(arguments->text()));
        QCOMPARE(CapabilityArgumentsEditor::splitArguments(arguments->text()), arguments->arguments());
        // A line longer than its box shows where it starts.
        QVERIFY(arguments->lineEdit()->fontMetrics().horizontalAdvance(arguments->text()) >
                arguments->lineEdit()->width());
        QCOMPARE(arguments->lineEdit()->cursorPosition(), 0);

        // An edit on one page shows on the others: switched off on Viewers, the plug-in is off on Properties; on
        // again there, it is on in the Viewers table.
        SettingsWndPlugins* viewers = dlg->viewersPage();
        SettingsWndPluginsProperty* properties = dlg->propertiesPage();
        QTest::mousePress(dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_plugins")), Qt::LeftButton);
        QTRY_VERIFY(viewers->isVisible());
        viewers->selectPlugin(QStringLiteral("acme.both"), QString());
        QCheckBox* viewerSwitch = viewers->localPanel()->enabledBox();
        QVERIFY(viewerSwitch->isChecked());
        viewerSwitch->click();
        QTest::mousePress(dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_script")), Qt::LeftButton);
        QTRY_VERIFY(properties->isVisible());
        properties->selectProperty(QStringLiteral("acme.both"));
        QVERIFY(!properties->footer()->enabledCheckBox()->isChecked());
        properties->footer()->enabledCheckBox()->click();
        QTest::mousePress(dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_plugins")), Qt::LeftButton);
        QTRY_VERIFY(viewers->isVisible());
        viewers->selectPlugin(QStringLiteral("acme.both"), QString());
        QVERIFY(viewerSwitch->isChecked());
        delete frame.data();
    }
};

GLIM_TEST_CLASS(TestPluginPagesWalk)
#include "tst_pluginpageswalk.moc"
