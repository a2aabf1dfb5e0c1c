#include "plugins/extensiontypes.h"

#include <QStringList>

#include <cmath>

QString capabilityKey(ExtensionCapability capability)
{
    switch (capability) {
    case ExtensionCapability::Preview:
        return QStringLiteral("preview");
    case ExtensionCapability::Property:
        return QStringLiteral("property");
    case ExtensionCapability::Control:
        return QStringLiteral("control");
    }
    return {};
}

std::optional<ExtensionCapability> capabilityFromKey(QStringView key)
{
    for (ExtensionCapability c :
         {ExtensionCapability::Preview, ExtensionCapability::Property, ExtensionCapability::Control}) {
        if (key == capabilityKey(c))
            return c;
    }
    return std::nullopt;
}

QString extensionCapabilityName(ExtensionCapability capability)
{
    switch (capability) {
    case ExtensionCapability::Preview:
        return QStringLiteral("Preview");
    case ExtensionCapability::Property:
        return QStringLiteral("Property");
    case ExtensionCapability::Control:
        return QStringLiteral("Control");
    }
    return QStringLiteral("Unknown");
}

QString executionContractName(ExecutionContract contract)
{
    switch (contract) {
    case ExecutionContract::CanonicalV1:
        return QStringLiteral("canonical_v1");
    case ExecutionContract::UserControlV1:
        return QStringLiteral("user_control_v1");
    default:
        return QStringLiteral("legacy");
    }
}

std::optional<ExecutionContract> executionContractFromName(QStringView name)
{
    for (ExecutionContract c :
         {ExecutionContract::Legacy, ExecutionContract::CanonicalV1, ExecutionContract::UserControlV1}) {
        if (name == executionContractName(c))
            return c;
    }
    return std::nullopt;
}

QString extensionStatusName(ExtensionStatus status)
{
    switch (status) {
    case ExtensionStatus::Enabled:
        return QStringLiteral("enabled");
    case ExtensionStatus::Disabled:
        return QStringLiteral("disabled");
    default:
        return QStringLiteral("unknown");
    }
}

ExtensionStatus extensionStatusFromVariant(const QVariant& value)
{
    const QString text = value.toString().trimmed().toCaseFolded();
    if (text == QLatin1String("enabled"))
        return ExtensionStatus::Enabled;
    if (text == QLatin1String("disabled"))
        return ExtensionStatus::Disabled;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n == 0)
        return ExtensionStatus::Enabled;
    if (ok && n == 1)
        return ExtensionStatus::Disabled;
    return ExtensionStatus::Unknown;
}

QString legacySourceName(LegacySource source)
{
    switch (source) {
    case LegacySource::PluginsLocal:
        return QStringLiteral("plugins_local");
    case LegacySource::ControlsActions:
        return QStringLiteral("controls_actions");
    default:
        return {};
    }
}

std::optional<LegacySource> legacySourceFromName(QStringView name)
{
    for (LegacySource s : {LegacySource::PluginsLocal, LegacySource::ControlsActions}) {
        if (name == legacySourceName(s))
            return s;
    }
    return std::nullopt;
}

namespace {

bool isAutoText(const QVariant& v)
{
    return v.toString().trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
}

// A finite number (numeric types directly, texts after trimming).
std::optional<double> numberOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

bool isRatio(double d)
{
    return d >= 0.01 && d <= 0.99;
}

std::optional<WindowSize> fromNumber(const QVariant& v)
{
    const std::optional<double> d = numberOf(v);
    if (!d)
        return std::nullopt;
    if (qFuzzyCompare(*d, 1.0))
        return WindowSize{};
    if (isRatio(*d))
        return WindowSize{2, *d, *d, 0};
    return std::nullopt;
}

std::optional<WindowSize> fromPair(const QVariant& first, const QVariant& second)
{
    if (first.typeId() == QMetaType::QString && isAutoText(first)) {
        const std::optional<double> r = numberOf(second);
        if (r && isRatio(*r))
            return WindowSize{1, 0, 0, *r};
        return std::nullopt;
    }
    const std::optional<double> w = numberOf(first);
    const std::optional<double> h = numberOf(second);
    if (w && h && isRatio(*w) && isRatio(*h))
        return WindowSize{2, *w, *h, 0};
    return std::nullopt;
}

} // namespace

std::optional<WindowSize> windowSizeFromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        if (list.size() == 2)
            return fromPair(list.at(0), list.at(1));
        if (list.size() == 1 && isAutoText(list.at(0)))
            return WindowSize{};
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
            return WindowSize{};
        if (text.contains(QLatin1Char(','))) {
            const QStringList parts = text.split(QLatin1Char(','));
            if (parts.size() != 2)
                return std::nullopt;
            return fromPair(parts.at(0).trimmed(), parts.at(1));
        }
    }
    return fromNumber(value);
}

QVariant windowSizeToVariant(const WindowSize& size)
{
    if (size.mode == 1)
        return QVariantList{QStringLiteral("auto"), size.maxRatio};
    if (size.mode == 2)
        return QVariantList{size.widthRatio, size.heightRatio};
    return 1.0;
}

std::optional<std::pair<QString, QString>> presentationKeysForViewer(const QString& type)
{
    static const QList<std::pair<QString, QString>> groups{
        {QStringLiteral("PDF"), QStringLiteral("PDF")},
        {QStringLiteral("Media"), QStringLiteral("Media")},
        {QStringLiteral("Image"), QStringLiteral("Image")},
        {QStringLiteral("Folder"), QStringLiteral("Folder")},
        {QStringLiteral("HTML"), QStringLiteral("WebView")},
        {QStringLiteral("Text"), QStringLiteral("Text")},
        {QStringLiteral("Plugin_System"), QStringLiteral("SystemViewer")},
        {QStringLiteral("Unknown"), QStringLiteral("UnknownViewer")},
    };
    for (const auto& [name, group] : groups) {
        if (name == type)
            return std::pair{group + QStringLiteral("/title_ctrl_visibility"), group + QStringLiteral("/window_size")};
    }
    return std::nullopt;
}

bool isLegacyViewerRecord(const QVariantMap& record)
{
    const QString type = record.value(QStringLiteral("type")).toString().toLower();
    if (type != QLatin1String("dll") && type != QLatin1String("convert"))
        return false;
    const auto it = record.constFind(QStringLiteral("roles"));
    if (it == record.constEnd())
        return true;
    QStringList roles;
    const QVariant& value = it.value();
    if (value.typeId() == QMetaType::QStringList) {
        roles = value.toStringList();
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& v : value.toList())
            roles << v.toString();
    } else if (value.typeId() == QMetaType::QString) {
        roles << value.toString();
    }
    if (roles.isEmpty())
        return true;
    for (const QString& role : std::as_const(roles)) {
        if (role.trimmed().compare(QLatin1String("viewer"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

preview_window::ChromeVisibility recordTitleCtrlVisibility(const QVariantMap& record)
{
    const QVariant v = record.value(QStringLiteral("title_ctrl_visibility"));
    if (!v.isValid() || v.isNull())
        return 0;
    return v.toInt() != 0 ? 1 : 0;
}

WindowSize recordWindowSize(const QVariantMap& record)
{
    const auto it = record.constFind(QStringLiteral("window_size"));
    if (it == record.constEnd())
        return {};
    return windowSizeFromVariant(it.value()).value_or(WindowSize{});
}

ViewerPresentation
resolveViewerPresentation(const QString& type, const QFileInfo& file,
                          const std::function<QVariant(QAnyStringView)>& readSetting,
                          const std::function<QVariantMap(const QString&, const QFileInfo&)>& recordFor)
{
    ViewerPresentation result;
    if (const auto keys = presentationKeysForViewer(type)) {
        if (!readSetting)
            return result;
        const QVariant chrome = readSetting(keys->first);
        if (chrome.isValid() && !chrome.isNull())
            result.chromeVisibility = chrome.toInt() != 0 ? 1 : 0;
        result.windowSize = windowSizeFromVariant(readSetting(keys->second)).value_or(WindowSize{});
        return result;
    }
    if (!recordFor)
        return result;
    const QVariantMap record = recordFor(type, file);
    if (!record.isEmpty() && isLegacyViewerRecord(record)) {
        result.chromeVisibility = recordTitleCtrlVisibility(record);
        result.windowSize = recordWindowSize(record);
    }
    return result;
}
