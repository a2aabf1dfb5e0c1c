/*
 * Turns stored settings into a viewer's window size policy and title control visibility, and
 * policies into pixel sizes. resolveViewerPresentation is the entry: built-in viewer types read a
 * pair of settings keys, other types a legacy plug-in record. Both paths parse sizes through
 * windowSizeFromVariant, which accepts numbers, text and lists, and windowSizeToVariant writes the
 * forms it reads back. Unreadable values fall back to defaults instead of raising errors.
 */
#include "plugins/viewerpresentation.h"

#include <QStringList>

#include <cmath>

namespace preview_window {

// Only the fields the mode uses are compared, so two Auto policies are equal even when their
// stored ratios differ.
bool operator==(const WindowSizePolicy& a, const WindowSizePolicy& b)
{
    if (a.mode != b.mode)
        return false;
    switch (a.mode) {
    case Auto:
        return true;
    case AutoMaxLimit:
        return qFuzzyCompare(a.maxRatio, b.maxRatio);
    case Fixed:
        break;
    }
    return qFuzzyCompare(a.widthRatio, b.widthRatio) && qFuzzyCompare(a.heightRatio, b.heightRatio);
}

} // namespace preview_window

namespace {

bool isAutoWord(const QVariant& v)
{
    return v.toString().trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
}

ParsedWindowSize parsed(preview_window::SizeMode mode, double width, double height, double max)
{
    return {WindowSize{mode, width, height, max}, true};
}

} // namespace

// Accepts only the listed types. A bool is refused because true would convert to 1.0, which
// windowSizeFromVariant reads as Auto. On failure `out` is left untouched.
bool windowSizeNumber(const QVariant& value, double* out)
{
    bool ok = false;
    double d = 0.0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
        d = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        // This conversion uses the C locale, so "0.5" is read and "0,5" is not.
        d = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        return false;
    }
    // Text such as "inf" or "nan" converts successfully, so ok alone is not enough.
    if (!ok || !std::isfinite(d))
        return false;
    if (out)
        *out = d;
    return true;
}

// Both ends are included. 1.0 is no ratio; windowSizeFromVariant gives it a meaning of its own.
bool isWindowSizeRatio(double x)
{
    return std::isfinite(x) && x >= 0.01 && x <= 0.99;
}

// ("auto", 0.8) gives AutoMaxLimit with a maximum of 0.8, and (0.6, 0.7) gives Fixed. One bad half
// voids the pair: ("auto", 1.2) gives no size rather than plain Auto.
ParsedWindowSize windowSizeFromPair(const QVariant& first, const QVariant& second)
{
    double a = 0.0;
    double b = 0.0;
    if (isAutoWord(first)) {
        if (windowSizeNumber(second, &b) && isWindowSizeRatio(b))
            return parsed(preview_window::AutoMaxLimit, 0, 0, b);
        return {};
    }
    if (windowSizeNumber(first, &a) && windowSizeNumber(second, &b) && isWindowSizeRatio(a) && isWindowSizeRatio(b))
        return parsed(preview_window::Fixed, a, b, 0);
    return {};
}

ParsedWindowSize windowSizeFromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        if (list.size() == 2)
            return windowSizeFromPair(list.at(0), list.at(1));
        // A list with one element is accepted only for the word "auto"; [0.5] gives no size.
        if (list.size() == 1 && isAutoWord(list.at(0)))
            return parsed(preview_window::Auto, 0, 0, 0);
        return {};
    }
    if (type == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
            return parsed(preview_window::Auto, 0, 0, 0);
        // Covers a pair kept as one text, such as "0.6, 0.7"; blanks around the parts are trimmed
        // later. Text without a comma goes on to the number parsing below.
        if (text.contains(QLatin1Char(','))) {
            const QStringList parts = text.split(QLatin1Char(','));
            if (parts.size() != 2)
                return {};
            return windowSizeFromPair(parts.at(0), parts.at(1));
        }
    }
    double d = 0.0;
    if (!windowSizeNumber(value, &d))
        return {};
    // Must be tested before the ratio, whose range ends at 0.99. It is also the form
    // windowSizeToVariant writes for Auto.
    if (qFuzzyCompare(d, 1.0))
        return parsed(preview_window::Auto, 0, 0, 0);
    // A single ratio applies to both sides: 0.8 means 0.8 of the width and 0.8 of the height.
    if (isWindowSizeRatio(d))
        return parsed(preview_window::Fixed, d, d, 0);
    return {};
}

QVariant windowSizeToVariant(const WindowSize& size)
{
    switch (size.mode) {
    case preview_window::Auto:
        return 1.0;
    case preview_window::AutoMaxLimit:
        return QVariantList{QStringLiteral("auto"), size.maxRatio};
    case preview_window::Fixed:
        break;
    }
    return QVariantList{size.widthRatio, size.heightRatio};
}

// A Fixed policy of 0.5 by 0.5 on 1920x1080 gives 960x540. Other modes and an empty area give an
// invalid size, which callers must check for.
QSize fixedViewerSize(const WindowSize& policy, const QSize& available)
{
    if (policy.mode != preview_window::Fixed || !available.isValid() || available.isEmpty())
        return {};
    const int w = qRound(available.width() * policy.widthRatio);
    const int h = qRound(available.height() * policy.heightRatio);
    // On a tiny area a small ratio can round to nothing: 10 pixels at 0.01 give 0.
    if (w <= 0 || h <= 0)
        return {};
    return {w, h};
}

QSize clampViewerSize(const WindowSize& policy, const QSize& available, const QSize& minimum, const QSize& maximum)
{
    QSize size = fixedViewerSize(policy, available);
    if (!size.isValid())
        return {};
    if (maximum.isValid())
        size = size.boundedTo(maximum);
    // The minimum comes last and so wins over the maximum: a width of 960 with maximum 800 and
    // minimum 900 becomes 800, then 900.
    if (minimum.isValid())
        size = size.expandedTo(minimum);
    return size;
}

// The match is exact, case included, and the settings group can differ from the type: "HTML" reads
// "WebView/window_size". No match means the type has no settings keys of its own.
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
    // Records without roles count as viewers; only a list that names other roles alone rules a
    // record out.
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
    // Also reached when the roles are stored as a type not handled above.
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
        return preview_window::Constant;
    // Any non-zero number means Dynamic; text that is no number converts to 0 and so means
    // Constant.
    return v.toInt() != 0 ? preview_window::Dynamic : preview_window::Constant;
}

// Constant is stored as the absence of the key, which recordTitleCtrlVisibility reads back as
// Constant.
void setRecordTitleCtrlVisibility(QVariantMap& record, bool dynamic)
{
    if (dynamic)
        record.insert(QStringLiteral("title_ctrl_visibility"), 1);
    else
        record.remove(QStringLiteral("title_ctrl_visibility"));
}

WindowSize recordWindowSize(const QVariantMap& record)
{
    const auto it = record.constFind(QStringLiteral("window_size"));
    if (it == record.constEnd())
        return {};
    return windowSizeFromVariant(it.value()).value_or(WindowSize{});
}

void setRecordWindowSize(QVariantMap& record, const WindowSize& size)
{
    // Auto is not stored; recordWindowSize then returns a default WindowSize for the missing key.
    if (size.mode == preview_window::Auto)
        record.remove(QStringLiteral("window_size"));
    else
        record.insert(QStringLiteral("window_size"), windowSizeToVariant(size));
}

ViewerPresentation
resolveViewerPresentation(const QString& type, const QFileInfo& file,
                          const std::function<QVariant(QAnyStringView)>& readSetting,
                          const std::function<QVariantMap(const QString&, const QFileInfo&)>& recordFor)
{
    ViewerPresentation result;
    // A built-in type returns inside this block and never consults a record, even when its
    // settings are missing.
    if (const auto keys = presentationKeysForViewer(type)) {
        // Calling an empty std::function throws, so an absent callback leaves the defaults in
        // place.
        if (!readSetting)
            return result;
        const QVariant chrome = readSetting(keys->first);
        if (chrome.isValid() && !chrome.isNull())
            result.chromeVisibility = chrome.toInt() != 0 ? preview_window::Dynamic : preview_window::Constant;
        result.windowSize = windowSizeFromVariant(readSetting(keys->second)).value_or(WindowSize{});
        return result;
    }
    if (!recordFor)
        return result;
    const QVariantMap record = recordFor(type, file);
    // An empty record, or one that is not a legacy viewer, keeps the defaults.
    if (!record.isEmpty() && isLegacyViewerRecord(record)) {
        result.chromeVisibility = recordTitleCtrlVisibility(record);
        result.windowSize = recordWindowSize(record);
    }
    return result;
}
