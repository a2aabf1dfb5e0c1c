/*
 * Reads theme files and answers style queries from them. A theme gets its data in one of two ways:
 * load parses the whole file at once, while setIndexed only notes path, name and revision and
 * leaves the parsing to the first call of styles. Both end in readStyles, which fills arrays
 * indexed by the enum values and a nested hash of overrides. The Theme accessors check their
 * handle and index first and then go through styles, so a colour query may read a file, but a
 * query for the name does not.
 */
#include "syntax/theme.h"
#include "syntax/color.h"
#include "syntax/syntaxlog.h"
#include "syntax/theme_p.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

namespace glim_syntax {

static QRgb readColor(const QJsonValue& value)
{
    return rgbFromText(value.toString());
}

static TextStyleData readStyle(const QJsonObject& obj)
{
    TextStyleData s;
    s.textColor = readColor(obj.value(u"text-color"));
    s.selectedTextColor = readColor(obj.value(u"selected-text-color"));
    s.backgroundColor = readColor(obj.value(u"background-color"));
    s.selectedBackgroundColor = readColor(obj.value(u"selected-background-color"));
    // Three states: true gives 1, false gives 0, and a missing key or any other type, such as the
    // string "true", gives -1. An explicit false thus stays distinct from unset.
    auto flag = [&](QStringView key) -> qint8 {
        const QJsonValue v = obj.value(key);
        return v.isBool() ? (v.toBool() ? 1 : 0) : -1;
    };
    s.bold = flag(u"bold");
    s.italic = flag(u"italic");
    s.underline = flag(u"underline");
    s.strikeThrough = flag(u"strike-through");
    return s;
}

namespace {

// Themes are a few kilobytes; a package's larger file is refused.
constexpr qint64 kMaxThemeBytes = 1024 * 1024;

// The theme's JSON object; empty (with a log line) when the file is unreadable, too large or not JSON.
QJsonObject readThemeObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSyntax) << "[syntax] cannot open theme" << path << file.errorString();
        return {};
    }
    // One byte more than the limit is requested, so a file of exactly 1048576 bytes passes and a
    // longer one is detected without reading all of it.
    const QByteArray bytes = file.read(kMaxThemeBytes + 1);
    if (bytes.size() > kMaxThemeBytes) {
        qCWarning(lcSyntax) << "[syntax] theme too large:" << path;
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Also refuses valid JSON whose top level is an array.
    if (!doc.isObject()) {
        qCWarning(lcSyntax) << "[syntax] invalid theme" << path << error.errorString();
        return {};
    }
    return doc.object();
}

void readStyles(const QJsonObject& root, ThemeStyles& out)
{
    // The enumerator names are the JSON keys and their values the array indexes: "Keyword" is
    // stored at index 1. Renaming an enumerator therefore changes which key is read. A missing key
    // yields an empty object, hence a style with nothing set.
    static const QMetaEnum styles = QMetaEnum::fromType<Theme::TextStyle>();
    const QJsonObject textStyleObj = root.value(u"text-styles").toObject();
    for (int i = 0; i < styles.keyCount(); ++i) {
        const int v = styles.value(i);
        out.textStyles[v] = readStyle(textStyleObj.value(QLatin1String(styles.key(i))).toObject());
    }
    static const QMetaEnum roles = QMetaEnum::fromType<Theme::EditorColorRole>();
    const QJsonObject editorObj = root.value(u"editor-colors").toObject();
    for (int i = 0; i < roles.keyCount(); ++i)
        out.editorColors[roles.value(i)] = readColor(editorObj.value(QLatin1String(roles.key(i))));

    const QJsonObject custom = root.value(u"custom-styles").toObject();
    for (auto defIt = custom.begin(); defIt != custom.end(); ++defIt) {
        // Creates the entry even when the definition lists no formats.
        QHash<QString, TextStyleData>& perDef = out.customStyles[defIt.key()];
        const QJsonObject formats = defIt.value().toObject();
        for (auto fIt = formats.begin(); fIt != formats.end(); ++fIt)
            perDef.insert(fIt.key(), readStyle(fIt.value().toObject()));
    }
}

} // namespace

bool ThemeData::load(const QString& path)
{
    const QJsonObject root = readThemeObject(path);
    // An empty object counts as failure too, and at this point no member has been changed.
    if (root.isEmpty())
        return false;
    const QJsonObject meta = root.value(u"metadata").toObject();
    name = meta.value(u"name").toString();
    if (name.isEmpty()) {
        qCWarning(lcSyntax) << "[syntax] theme without a name" << path;
        return false;
    }
    revision = meta.value(u"revision").toInt();
    filePath = path;
    // A path starting with a colon is a Qt resource, which cannot be written.
    readOnly = path.startsWith(u':') || !QFileInfo(path).isWritable();
    // Starts from empty styles, so that overrides from an earlier load do not survive among the
    // new ones.
    m_styles = ThemeStyles();
    readStyles(root, m_styles);
    m_indexed = false;
    return true;
}

void ThemeData::setIndexed(const QString& path, const QString& themeName, int themeRevision)
{
    filePath = path;
    name = themeName;
    revision = themeRevision;
    readOnly = path.startsWith(u':') || !QFileInfo(path).isWritable();
    // From here on styles fetches the rest from filePath; the name and revision given here are
    // kept, whatever the file says.
    m_indexed = true;
}

const ThemeStyles& ThemeData::styles() const
{
    if (m_indexed) {
        // Threads that arrive during the first read wait for it, and afterwards m_styles is no
        // longer written, so it can be read without a lock. A failed read is not repeated: the
        // theme then keeps its default styles, with colours 0 and flags -1.
        std::call_once(m_stylesRead, [this] {
            const QJsonObject root = readThemeObject(filePath);
            if (!root.isEmpty())
                readStyles(root, m_styles);
        });
    }
    return m_styles;
}

const TextStyleData* ThemeData::customStyle(const QString& definitionName, const QString& formatName) const
{
    // The pointer returned below leads into this theme's own hash, so it is valid only while the
    // theme data lives and is not loaded again. Null means that the theme has no override for this
    // format.
    const auto& customStyles = styles().customStyles;
    if (customStyles.isEmpty())
        return nullptr;
    auto defIt = customStyles.constFind(definitionName);
    if (defIt == customStyles.constEnd())
        return nullptr;
    auto fIt = defIt->constFind(formatName);
    return fIt == defIt->constEnd() ? nullptr : &*fIt;
}

Theme::Theme() = default;
Theme::Theme(const Theme&) = default;
Theme& Theme::operator=(const Theme&) = default;
Theme::~Theme() = default;
Theme::Theme(std::shared_ptr<const ThemeData> data) : m_data(std::move(data)) {}

bool Theme::isValid() const
{
    return m_data != nullptr;
}

QString Theme::name() const
{
    return m_data ? m_data->name : QString();
}

QString Theme::translatedName() const
{
    return name();
}

bool Theme::isReadOnly() const
{
    return m_data ? m_data->readOnly : false;
}

QString Theme::filePath() const
{
    return m_data ? m_data->filePath : QString();
}

static bool validStyle(Theme::TextStyle style)
{
    // A TextStyle may come from a cast integer, and the value is used as an array index.
    return style >= Theme::Normal && style <= Theme::Error;
}

QRgb Theme::textColor(TextStyle style) const
{
    // Both checks come before styles, so an invalid handle or style returns 0 without reading the
    // file.
    return m_data && validStyle(style) ? m_data->styles().textStyles[style].textColor : 0;
}

QRgb Theme::selectedTextColor(TextStyle style) const
{
    return m_data && validStyle(style) ? m_data->styles().textStyles[style].selectedTextColor : 0;
}

QRgb Theme::backgroundColor(TextStyle style) const
{
    return m_data && validStyle(style) ? m_data->styles().textStyles[style].backgroundColor : 0;
}

QRgb Theme::selectedBackgroundColor(TextStyle style) const
{
    return m_data && validStyle(style) ? m_data->styles().textStyles[style].selectedBackgroundColor : 0;
}

bool Theme::isBold(TextStyle style) const
{
    // Unset (-1) and explicitly off (0) both give false.
    return m_data && validStyle(style) && m_data->styles().textStyles[style].bold == 1;
}

bool Theme::isItalic(TextStyle style) const
{
    return m_data && validStyle(style) && m_data->styles().textStyles[style].italic == 1;
}

bool Theme::isUnderline(TextStyle style) const
{
    return m_data && validStyle(style) && m_data->styles().textStyles[style].underline == 1;
}

bool Theme::isStrikeThrough(TextStyle style) const
{
    return m_data && validStyle(style) && m_data->styles().textStyles[style].strikeThrough == 1;
}

QRgb Theme::editorColor(EditorColorRole role) const
{
    // The bounds name the first and last roles, so a new role has to go between them.
    if (!m_data || role < BackgroundColor || role > TemplateReadOnlyPlaceholder)
        return 0;
    return m_data->styles().editorColors[role];
}

} // namespace glim_syntax
