#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct FallbackRow {
    const char* key;
    const char* lightBg;
    const char* lightText;
    const char* darkBg;
    const char* darkText;
};

constexpr FallbackRow kFallback[] = {
    {"default", "#ffffff", "#1F2328", "#121212", "#e6edf3"},
    {"github_light", "#ffffff", "#1F2328", "#ffffff", "#1F2328"},
    {"github_dark", "#121212", "#e6edf3", "#121212", "#e6edf3"},
    {"heti", "#ffffff", "#333333", "#ffffff", "#333333"},
    {"obsidian", "#f5f6f8", "#263238", "#10151f", "#dbe5ff"},
    {"studio", "#ffffff", "#28313e", "#111827", "#dbe5ff"},
    {"papyrus", "#fffbf5", "#4e342e", "#2d241f", "#eadbd1"},
    {"amethyst", "#faf7fb", "#342a39", "#241b2b", "#eadff1"},
    {"prism", "#f8fbff", "#17324f", "#161d2d", "#d7e6ff"},
    {"evergreen", "#f5fbf1", "#304331", "#162219", "#d9ead5"},
    {"sahara", "#fff7f2", "#542b34", "#2a1c1b", "#f2d8d0"},
    {"nordic", "#f2fbff", "#1f4150", "#16252b", "#d1edf2"},
};

// CSS syntax is ASCII, so the word classes name ASCII characters only.
const QRegularExpression& commentRx()
{
    static const QRegularExpression re(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& colorRx()
{
    static const QRegularExpression re(QStringLiteral(R"((?<![A-Za-z0-9_-])color\s*:\s*([^;]+))"));
    return re;
}

const QRegularExpression& backgroundRx()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?<![A-Za-z0-9_-])(?:background-color|background)\s*:\s*([^;]+))"));
    return re;
}

const QRegularExpression& bodyRx()
{
    static const QRegularExpression re(QStringLiteral(R"((?<![A-Za-z0-9_.-])body\s*\{([^}]*)\})"));
    return re;
}

const QRegularExpression& anyRuleRx()
{
    static const QRegularExpression re(QStringLiteral(R"([^{}@]*\{([^}]*)\})"));
    return re;
}

const QRegularExpression& modeRuleRx()
{
    static const QRegularExpression re(QStringLiteral(R"re(:root\[data-darkmode="(light|dark)"\]\s*\{([^}]*)\})re"));
    return re;
}

const QRegularExpression& themeVarRx()
{
    static const QRegularExpression re(QStringLiteral(R"(--md-theme-(bg|text)(?![A-Za-z0-9_-])\s*:\s*([^;]+))"));
    return re;
}

// Reads a resource or a regular file of bounded size whole; nothing for anything else (a FIFO or a device would
// block or never end).
std::optional<QString> readStylesheet(const QString& path)
{
    const bool resource = path.startsWith(QLatin1Char(':'));
    if (!resource) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || info.isDir() || info.size() > kCustomCssMaxBytes)
            return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (!resource && file.isSequential()))
        return std::nullopt;
    const QByteArray data = file.read(kCustomCssMaxBytes + 1);
    if (data.size() > kCustomCssMaxBytes)
        return std::nullopt;
    return QString::fromUtf8(data);
}

} // namespace

CustomCssPreview customCssPreview(const QString& path, bool dark)
{
    CustomCssPreview out;
    const QString file = path.trimmed();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        out.isFile = info.exists() && info.isFile();
        if (auto css = readStylesheet(file)) {
            if (!customCssColors(*css, out.colors))
                out.colors = {QColor(QStringLiteral("#ececec")), QColor(QStringLiteral("#9e9e9e"))};
            return out;
        }
    }
    out.colors = markdownThemePreviewColors(QStringLiteral("default"), dark, {});
    return out;
}

QString markdownPaletteCss(const QString& key)
{
    static const QStringList palettes = {
        QStringLiteral("obsidian"), QStringLiteral("studio"),    QStringLiteral("papyrus"), QStringLiteral("amethyst"),
        QStringLiteral("prism"),    QStringLiteral("evergreen"), QStringLiteral("sahara"),  QStringLiteral("nordic")};
    if (!palettes.contains(key))
        return {};
    return QStringLiteral(":/css/md_%1.css").arg(key);
}

ThemePreviewColors markdownThemeFallbackColors(const QString& key, bool dark)
{
    for (const FallbackRow& row : kFallback) {
        if (key == QLatin1String(row.key))
            return dark ? ThemePreviewColors{QColor(QLatin1String(row.darkBg)), QColor(QLatin1String(row.darkText))}
                        : ThemePreviewColors{QColor(QLatin1String(row.lightBg)), QColor(QLatin1String(row.lightText))};
    }
    return dark ? ThemePreviewColors{QColor(QStringLiteral("#121212")), QColor(QStringLiteral("#e6edf3"))}
                : ThemePreviewColors{QColor(QStringLiteral("#ffffff")), QColor(QStringLiteral("#1F2328"))};
}

ThemePreviewColors markdownThemePreviewColors(const QString& key, bool dark, const QString& customPath)
{
    if (key == QLatin1String("custom"))
        return customCssPreview(customPath, dark).colors;
    if (key == QLatin1String("heti"))
        return markdownThemeFallbackColors(key, dark);

    QString path = markdownPaletteCss(key);
    const bool palette = !path.isEmpty();
    if (!palette) {
        if (key == QLatin1String("github_light"))
            path = QStringLiteral(":/css/md_github.css");
        else if (key == QLatin1String("github_dark"))
            path = QStringLiteral(":/css/md_night.css");
        else
            path = dark ? QStringLiteral(":/css/md_night.css") : QStringLiteral(":/css/md_github.css");
    }
    if (auto css = readStylesheet(path)) {
        ThemePreviewColors colors;
        if (palette ? cssThemeVariableColors(*css, dark, colors) : cssBodyBlockColors(*css, colors))
            return colors;
    }
    return markdownThemeFallbackColors(key, dark);
}

QString stripCssComments(const QString& css)
{
    QString out = css;
    out.remove(commentRx());
    return out;
}

QColor parseCssColorValue(const QString& value)
{
    const qsizetype bang = value.indexOf(QLatin1Char('!'));
    const QString plain = (bang < 0 ? value : value.left(bang)).trimmed();
    if (plain.isEmpty())
        return {};
    // Number-sign forms, SVG keywords and "transparent"; functional notations are not read.
    QColor color = QColor::fromString(plain);
    return color.isValid() ? color : QColor();
}

bool cssBlockColors(const QString& declarations, ThemePreviewColors& out)
{
    const auto textMatch = colorRx().match(declarations);
    const auto bgMatch = backgroundRx().match(declarations);
    const QColor text = textMatch.hasMatch() ? parseCssColorValue(textMatch.captured(1)) : QColor();
    const QColor background = bgMatch.hasMatch() ? parseCssColorValue(bgMatch.captured(1)) : QColor();
    if (!text.isValid() || !background.isValid())
        return false;
    out = {background, text};
    return true;
}

bool cssBodyBlockColors(const QString& css, ThemePreviewColors& out)
{
    const auto body = bodyRx().match(css);
    return body.hasMatch() && cssBlockColors(body.captured(1), out);
}

bool customCssColors(const QString& css, ThemePreviewColors& out)
{
    const QString text = stripCssComments(css);
    if (cssBodyBlockColors(text, out))
        return true;
    auto it = anyRuleRx().globalMatch(text);
    while (it.hasNext()) {
        if (cssBlockColors(it.next().captured(1), out))
            return true;
    }
    return false;
}

bool cssThemeVariableColors(const QString& css, bool dark, ThemePreviewColors& out)
{
    const QString wanted = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QColor background;
    QColor text;
    auto rules = modeRuleRx().globalMatch(css);
    while (rules.hasNext()) {
        const auto rule = rules.next();
        if (rule.captured(1) != wanted)
            continue;
        auto vars = themeVarRx().globalMatch(rule.captured(2));
        while (vars.hasNext()) {
            const auto var = vars.next();
            (var.captured(1) == QLatin1String("bg") ? background : text) = parseCssColorValue(var.captured(2));
        }
        if (background.isValid() && text.isValid()) {
            out = {background, text};
            return true;
        }
    }
    return false;
}
