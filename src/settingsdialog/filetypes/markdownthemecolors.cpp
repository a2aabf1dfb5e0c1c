/*
 * Finds the background and text colour that stand for a Markdown theme. markdownThemePreviewColors
 * picks a source by key: the fixed table, a bundled stylesheet or the user's file. Stylesheet text
 * comes through readStylesheet and is then searched for a body rule, a palette's variables or, in
 * the user's file, any block with both colours. Each search needs a complete pair, so a background
 * from one source is never joined with a text colour from another. The code keeps no state between
 * calls apart from its compiled expressions.
 */
#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

struct FallbackRow {
    const char* key;
    const char* lightBg;
    const char* lightText;
    const char* darkBg;
    const char* darkText;
};

// Themes with a single look, such as github_light and heti, repeat their pair in the dark columns,
// so lookup needs no special case for them.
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
const QRegularExpression& colorRx()
{
    // The lookbehind keeps "background-color" and names such as "--link-color" from passing as the
    // text colour. The value runs to the next semicolon or the end of the block.
    static const QRegularExpression re(QStringLiteral(R"((?<![A-Za-z0-9_-])color\s*:\s*([^;]+))"));
    return re;
}

const QRegularExpression& backgroundRx()
{
    // Accepts the shorthand too, but a value such as "url(x.png) red" is later refused by
    // parseCssColorValue because it isn't a single colour.
    static const QRegularExpression re(
        QStringLiteral(R"((?<![A-Za-z0-9_-])(?:background-color|background)\s*:\s*([^;]+))"));
    return re;
}

const QRegularExpression& themeVarRx()
{
    // Group 1 tells which colour is set and group 2 holds its value. A use such as
    // "var(--md-theme-bg)" doesn't match, as no colon follows the name.
    static const QRegularExpression re(QStringLiteral(R"(--md-theme-(bg|text)(?![A-Za-z0-9_-])\s*:\s*([^;]+))"));
    return re;
}

// The stylesheet is scanned by hand where a regular expression would retry from every position: a block that is
// never closed (or a comment never ended) must cost one pass over the text, not one per character.

// ASCII white space, as CSS has it.
bool isCssSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

bool isNamePart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// The declarations of the block that opens at `open` (a '{'), up to the first '}'; nullopt when none closes it.
std::optional<QStringView> blockAt(QStringView css, qsizetype open)
{
    const qsizetype close = css.indexOf(QLatin1Char('}'), open + 1);
    if (close < 0)
        return std::nullopt;
    // A view into the caller's text, which must outlive it. Callers find the closing brace at open
    // + 1 + size: for "{a}" the size is 1 and the brace is at 2.
    return css.mid(open + 1, close - open - 1);
}

// The first index at or after `from` past ASCII white space.
qsizetype skipSpace(QStringView css, qsizetype from)
{
    while (from < css.size() && isCssSpace(css.at(from)))
        ++from;
    return from;
}

// Reads a resource or a regular file of bounded size whole; nothing for anything else (a FIFO or a device would
// block or never end).
std::optional<QString> readStylesheet(const QString& path)
{
    const bool resource = path.startsWith(QLatin1Char(':'));
    if (!resource) {
        // Checked before opening, because opening a FIFO can itself block.
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || info.isDir() || info.size() > kCustomCssMaxBytes)
            return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (!resource && file.isSequential()))
        return std::nullopt;
    // Asks for one byte over the limit to tell a full file from an oversized one: 1048576 bytes
    // pass, 1048577 don't. This also catches a file that grew after its size was checked.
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
    // Reached for an empty path or an unreadable file. The call goes back into the function that
    // handles "custom", but with the key "default", so it cannot recurse further.
    out.colors = markdownThemePreviewColors(QStringLiteral("default"), dark, {});
    return out;
}

ThemePreviewColors markdownThemeFallbackColors(const QString& key, bool dark)
{
    for (const FallbackRow& row : kFallback) {
        if (key == QLatin1String(row.key))
            return dark ? ThemePreviewColors{QColor(QLatin1String(row.darkBg)), QColor(QLatin1String(row.darkText))}
                        : ThemePreviewColors{QColor(QLatin1String(row.lightBg)), QColor(QLatin1String(row.lightText))};
    }
    // An unknown key gets the same pair as "default".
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
    // The two GitHub keys fix their stylesheet whatever the mode. "default" and unknown keys
    // follow the mode instead.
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
        // Palette files keep both modes as variables in one file, so the mode is passed along; the
        // other files are read by their body rule. If either search fails, the table below
        // answers.
        if (palette ? cssThemeVariableColors(*css, dark, colors) : cssBodyBlockColors(*css, colors))
            return colors;
    }
    return markdownThemeFallbackColors(key, dark);
}

QString stripCssComments(const QString& css)
{
    QString out;
    out.reserve(css.size());
    qsizetype at = 0;
    while (at < css.size()) {
        const qsizetype open = css.indexOf(QLatin1String("/*"), at);
        const qsizetype close = open < 0 ? -1 : css.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0) {
            // An unended comment stays, as the text it is.
            out += QStringView(css).mid(at);
            break;
        }
        out += QStringView(css).mid(at, open - at);
        at = close + 2;
    }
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
    // One colour alone is refused, so that the caller can go on to another block or fall back.
    if (!text.isValid() || !background.isValid())
        return false;
    out = {background, text};
    return true;
}

bool cssBodyBlockColors(const QString& css, ThemePreviewColors& out)
{
    // The first "body" selector (not the end of a longer name) followed by a block.
    const QStringView text(css);
    for (qsizetype at = text.indexOf(QLatin1String("body")); at >= 0;
         at = text.indexOf(QLatin1String("body"), at + 1)) {
        // Passes over "tbody", "my-body" and the class ".body".
        if (at > 0 && (isNamePart(text.at(at - 1)) || text.at(at - 1) == QLatin1Char('.')))
            continue;
        // Only white space may stand between the name and the brace, so "body.dark {" and "body,
        // html {" are skipped and the search goes on.
        const qsizetype brace = skipSpace(text, at + 4);
        if (brace >= text.size() || text.at(brace) != QLatin1Char('{'))
            continue;
        // Unclosed here means unclosed for every later one too.
        const std::optional<QStringView> block = blockAt(text, brace);
        // The first matching rule decides: if it lacks a colour, later body rules aren't tried.
        return block && cssBlockColors(block->toString(), out);
    }
    return false;
}

bool customCssColors(const QString& css, ThemePreviewColors& out)
{
    // Comments go first, so that commented-out colours and braces inside comments can't be taken
    // for rules.
    const QString text = stripCssComments(css);
    if (cssBodyBlockColors(text, out))
        return true;
    // Every block in order, each from a '{' to the first '}' after it.
    qsizetype open = text.indexOf(QLatin1Char('{'));
    while (open >= 0) {
        const std::optional<QStringView> block = blockAt(text, open);
        if (!block)
            return false;
        if (cssBlockColors(block->toString(), out))
            return true;
        // Resumes just past the closing brace: in "{a}{b}" the first block has size 1, so the
        // search goes on from 3. Inside an at-rule, the first block starts at the outer brace and
        // takes in the first nested rule.
        open = text.indexOf(QLatin1Char('{'), open + 1 + block->size() + 1);
    }
    return false;
}

bool cssThemeVariableColors(const QString& css, bool dark, ThemePreviewColors& out)
{
    const QLatin1String prefix(":root[data-darkmode=\"");
    const QString wanted = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const QStringView text(css);
    // Kept across blocks, so a mode whose background and text are set in separate blocks still
    // gives a pair.
    QColor background;
    QColor foreground;
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
        const QStringView rest = text.mid(at + prefix.size());
        QString mode;
        // Accepts a mode only with its closing quote and bracket; any other value leaves it empty
        // and the selector is skipped.
        for (const char* m : {"light", "dark"})
            if (rest.startsWith(QLatin1String(m)) && rest.mid(qsizetype(qstrlen(m))).startsWith(QLatin1String("\"]")))
                mode = QLatin1String(m);
        if (mode.isEmpty())
            continue;
        // The 2 steps over the quote and bracket that follow the mode.
        const qsizetype brace = skipSpace(text, at + prefix.size() + mode.size() + 2);
        if (brace >= text.size() || text.at(brace) != QLatin1Char('{'))
            continue;
        const std::optional<QStringView> block = blockAt(text, brace);
        if (!block)
            return false;
        // Moves to the closing brace, so the next search starts after this block even when it
        // belongs to the other mode.
        at = brace + block->size() + 1;
        if (mode != wanted)
            continue;
        auto vars = themeVarRx().globalMatch(block->toString());
        while (vars.hasNext()) {
            const auto var = vars.next();
            (var.captured(1) == QLatin1String("bg") ? background : foreground) = parseCssColorValue(var.captured(2));
        }
        if (background.isValid() && foreground.isValid()) {
            out = {background, foreground};
            return true;
        }
    }
    return false;
}
