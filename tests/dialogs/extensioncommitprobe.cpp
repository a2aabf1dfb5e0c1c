// A second process for the settings transaction tests: commits a settings draft through the extension coordinator
// on Glim's own settings folder of this environment, optionally stopping itself with SIGKILL right after a chosen
// flush of the journalled write.
//   extensioncommitprobe seed                 two custom actions in the registry; prints "store <ini>"
//   extensioncommitprobe commit <id> <flush>  switches <id> off and commits; prints "commit <0|1> <error>"
//   extensioncommitprobe state                prints "journal=<0|1>" and "<id>=<0|1>" per stored reference
#include "plugins/extensionstatekit.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

int commit(QSettings& settings, const QString& id, int flush)
{
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    ExtensionStateService service(&settings, context, 0);
    service.reload(context);
    SettingsExtensionCoordinator coordinator;
    coordinator.setServices(nullptr, &service, nullptr);
    coordinator.draft().setEnabled(id, false);
    if (flush > 0)
        PluginPackageStore::setFlushHook([flush](int step) {
            if (step == flush)
                ::raise(SIGKILL);
        });
    const bool ok = coordinator.commit();
    QTextStream(stdout) << "commit " << int(ok) << " " << coordinator.lastCommitError() << Qt::endl;
    return ok ? 0 : 1;
}

int state(QSettings& settings)
{
    QTextStream out(stdout);
    out << "journal=" << int(settings.contains(PluginPackageStore::kTransactionKey));
    for (const ExtensionRegistryReference& ref : ExtensionReferenceStore(&settings, 0).loadReferences())
        out << " " << ref.id << "=" << int(ref.enabled);
    out << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    SettingsHelper* helper = SettingsHelper::init(false, 0);
    helper->loadStores();
    QSettings* settings = helper->mainStore();
    if (!settings)
        return 3;
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("seed")) {
        settings->setValue("Plugins/registry", QVariantList{statekit::userControlItem("user.control.a"),
                                                            statekit::userControlItem("user.control.b")});
        settings->sync();
        QTextStream(stdout) << "store " << settings->fileName() << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("commit") && args.size() == 4)
        return commit(*settings, args.at(2), args.at(3).toInt());
    if (command == QLatin1String("state"))
        return state(*settings);
    return 2;
}
