#include "viewers/media/mediakitsetup.h"

#include "framework/viewercontext.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewerutils.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

using namespace glim_media;

namespace {

constexpr qsizetype kMaxOptionText = 4096;

// Outside input (the adapter text, a host's option map) may set only the plug-in options, with bounded values.
bool applyOutsideKitOption(const QString& name, const QString& value)
{
    static const QStringList allowed = {QStringLiteral("plugins.dir"), QStringLiteral("R3DSDK_DIR"),
                                        QStringLiteral("BRAWSDK_DIR"), QStringLiteral("plugins")};
    if (!allowed.contains(name) || value.size() > kMaxOptionText) {
        qCWarning(lcMedia) << "[media]"
                           << "mdk plugins: option refused" << name.left(64);
        return false;
    }
    qCDebug(lcMedia) << "[media]"
                     << "mdk plugins" << name << value;
    return MediaKit::instance().setGlobalOption(name.toUtf8().toStdString(), value.toUtf8().toStdString());
}

} // namespace

void glim_media::setupMdkPlugins(const ViewerContext* context)
{
    if (context && context->properties().contains(QStringLiteral("viewer_context"))) {
        const QVariantMap options = context->property(QStringLiteral("viewer_context")).toMap();
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            applyOutsideKitOption(it.key(), it.value().toString());
        return;
    }
    QByteArray adapter = qApp ? qApp->property("glim_mdk_adapter").toByteArray() : QByteArray();
    if (adapter.isEmpty())
        adapter = qgetenv("glim_mdk_adapter").trimmed();
    if (adapter.isEmpty()) {
        for (const char* name : {"plugins.dir", "R3DSDK_DIR", "BRAWSDK_DIR", "plugins"})
            MediaKit::instance().setGlobalOption(name, std::string());
        return;
    }
    // One-shot: the next viewer does not see it again. A variable that is not there needs no clearing; adding one
    // now, with other threads about, could move the environment's table under one of them.
    if (qEnvironmentVariableIsSet("glim_mdk_adapter"))
        qputenv("glim_mdk_adapter", QByteArray());
    if (qApp)
        qApp->setProperty("glim_mdk_adapter", QVariant());
    const QString text = QString::fromUtf8(adapter.left(kMaxOptionText * 4));
    for (const auto& pair : parseKitOptions(text))
        applyOutsideKitOption(pair.first, pair.second);
}

bool glim_media::isMDKPluginType(const QString& suffix)
{
    const bool plugin = !videoSuffixes().contains(suffix, Qt::CaseInsensitive) &&
                        !audioSuffixes().contains(suffix, Qt::CaseInsensitive);
    if (plugin)
        qCDebug(lcMedia) << "[media]"
                         << "isMDKPluginType: true" << suffix;
    return plugin;
}
