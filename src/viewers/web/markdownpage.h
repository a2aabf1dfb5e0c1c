#pragma once
// Pure parts of the Markdown page builder: escaping the Markdown for its script block and filling a page template.
// No files, no threads; the worker and the benchmarks call them.

#include <QByteArray>
#include <QString>

namespace glim_web {

// Files above this size are shown by the text viewer instead: the whole file goes into the page and the engine
// renders all of it.
constexpr qint64 kMarkdownSizeCap = 8 * 1024 * 1024;

// Makes text safe inside a <script> element: "<\" becomes "<\\", "</" becomes "<\/" and "<!" becomes "<\!", so no
// end tag (in any letter case) and no comment opener can appear. The page reverses exactly this.
QByteArray escapeForScriptBlock(const QByteArray& text);
// The reverse of escapeForScriptBlock (used by tests and the fuzz target; the page does the same in script).
QByteArray unescapeScriptBlock(const QByteArray& text);

// Makes a stylesheet safe inside a <style> element ("</" becomes "<\/", which CSS reads the same).
QByteArray escapeForStyleBlock(const QByteArray& css);

struct MarkdownPageInput {
    QByteArray templateHtml;
    QByteArray css; // injected unless useHetiTemplate
    bool useHetiTemplate = false;
    bool dark = false;
    QByteArray baseUrl; // already fully encoded, "'" as "%27"
    bool showToc = false;
    bool tocExpanded = true;
    QByteArray markdown; // UTF-8
};

// Fills the template's placeholders. Each placeholder is replaced only where the template holds it, never inside
// text inserted before (a stylesheet or Markdown holding a placeholder or "</head>" stays as it is). Empty when the
// template lacks "__MARKDOWN_RAW__".
QByteArray buildMarkdownPage(const MarkdownPageInput& in);

// Deepest nesting of lists and block quotes the renderer gets; a deeper file is shown by the text viewer (1,500
// nested lists took the page's renderer 2.3 GB).
constexpr int kMarkdownMaxNesting = 100;

// How deeply the Markdown nests lists and block quotes, as the markers and indentation at line starts tell (outside
// fenced code); stops counting past `stopAbove`.
int markdownNestingDepth(const QByteArray& markdown, int stopAbove = kMarkdownMaxNesting);

// The palette stylesheet of a theme name (markdownPaletteCss, shared with the settings page); the caller reads it.
QString markdownThemeCss(const QString& name);

// The base URL of a Markdown file's folder for the page: a fully encoded file URL ending in "/", "'" as "%27".
QByteArray markdownBaseUrl(const QString& markdownPath);

} // namespace glim_web
