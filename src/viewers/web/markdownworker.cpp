/*
 * Reads a Markdown file, brings it to UTF-8, refuses what the page cannot take and writes the
 * finished HTML page to a file. run() opens and checks the file, then processMarkdown chooses
 * styles and template, has the page built and returns its path. A guard object made at the start
 * of run() sends the single result, so an early return only has to set its reason. The thread's
 * interruption flag is looked at between steps. The setters take no lock and must be called before
 * the thread starts.
 */
#include "viewers/web/markdownworker.h"

#include "external/libiconvwrapper.h"
#include "platform/core/files.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/errorlog.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"
#include "utilities/utilitiesprj.h"
#include "viewers/web/markdownpage.h"
#include "viewers/web/weblog.h"

#include <QFile>
#include <QThread>

namespace {

// An empty resource and one that could not be opened both give an empty array; ok tells them
// apart.
QByteArray readResource(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

// A stylesheet is small; a larger file there is not one.
constexpr qint64 kStylesheetCap = 4 * 1024 * 1024;

// Reads the user's stylesheet only when it is a regular file, opened without blocking (a FIFO would hold the worker
// for ever), and never past the cap, whatever size the entry reports (a device may report 0 and never end).
bool readUserStylesheet(const QString& path, QByteArray* css)
{
    const CappedFileRead file = readCappedFile(path, kStylesheetCap);
    switch (file.outcome) {
    case CappedFileRead::NotOpened:
    case CappedFileRead::NotRegular:
        qCWarning(lcWeb) << "user stylesheet not used:" << path
                         << (file.outcome == CappedFileRead::NotOpened ? "not readable" : "not a regular file")
                         << file.error;
        return false;
    case CappedFileRead::TooLarge:
        qCWarning(lcWeb) << "user stylesheet not used: larger than the cap" << path << file.size;
        return false;
    case CappedFileRead::ReadFailed:
        qCWarning(lcWeb) << "user stylesheet not used: read failed" << path << file.error;
        break;
    case CappedFileRead::GrewPastCap:
        qCWarning(lcWeb) << "user stylesheet not used: grew past the cap while read" << path;
        break;
    case CappedFileRead::Read:
        *css = file.bytes;
        return true;
    }
    // Reached after a failed read or a file that grew. The earlier returns leave css as it was,
    // and processMarkdown clears it after either kind of failure.
    css->clear();
    return false;
}

// The code stays untranslated here; HtmlViewer::markdownFailureText turns it into words.
QVariant failure(const char* reason)
{
    return QVariantMap{{QStringLiteral("error"), QString::fromLatin1(reason)}};
}

// Emits the result and schedules the worker's deletion on every way out of run().
struct ReportOnExit {
    MarkdownWorker* worker;
    // Stays invalid when run() leaves because of an interruption, which is then reported as
    // kNoPage.
    QVariant result;
    ~ReportOnExit()
    {
        emit worker->sigFinished(result.isValid() ? result : failure(glim_web::markdown_failure::kNoPage));
        // This only queues the deletion, so the worker still exists while run() finishes
        // returning.
        worker->deleteLater();
    }
};

} // namespace

MarkdownWorker::MarkdownWorker(QObject* parent) : AbstractWorker(parent)
{
    qCDebug(lcWeb) << "[MarkdownWorker]" << this;
}

MarkdownWorker::~MarkdownWorker()
{
    qCDebug(lcWeb) << "[MarkdownWorker]"
                   << "~" << this;
}

// Asks the thread it is called on, so the answer concerns the worker only when the call comes from
// the worker's own thread. The text is used for the log alone.
bool MarkdownWorker::interrupted(const char* where) const
{
    if (!QThread::currentThread()->isInterruptionRequested())
        return false;
    qCDebug(lcWeb) << "[MarkdownWorker]" << where;
    return true;
}

void MarkdownWorker::run()
{
    // Declared first and so destroyed last: the QFile below is already closed when the result goes
    // out.
    ReportOnExit report{this, {}};
    // Opened without blocking and refused unless it is a regular file: a FIFO or a device under a Markdown name
    // would hold this thread in open() or read() for ever.
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(m_path).toStdString());
    if (opened.handle < 0) {
        GLIM_ERROR(lcWeb) << "not opened" << opened.error << (opened.openFailed ? "" : "not a regular file");
        report.result = failure(opened.openFailed ? glim_web::markdown_failure::kUnreadable
                                                  : glim_web::markdown_failure::kNotRegular);
        return;
    }
    QFile file;
    // On success QFile owns the handle and closes it. When this fails the handle still belongs to
    // this function, hence the explicit close.
    if (!file.open(opened.handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        glim::platform::closeFile(opened.handle);
        GLIM_ERROR(lcWeb) << file.errorString();
        report.result = failure(glim_web::markdown_failure::kUnreadable);
        return;
    }
    // The viewer hands larger files to the text viewer; a file that grew since is refused here, never read whole.
    if (file.size() > glim_web::kMarkdownSizeCap) {
        GLIM_ERROR(lcWeb) << "file above the size cap" << file.size();
        report.result = failure(glim_web::markdown_failure::kTooLarge);
        return;
    }
    if (interrupted("interrupted before processing"))
        return;
    const QByteArray charset = text_decoder::detectCharset(&file);
    if (interrupted("interrupted after charset detection"))
        return;
    // Detection reads from the same file, so the position has to go back to the start before the
    // text is read.
    file.seek(0);
    QByteArray markdown;
    // An unknown charset is treated like UTF-8 and the bytes are taken as they are. Conversion has
    // to come before the NUL test below, because UTF-16 text is full of zero bytes.
    if (!charset.isEmpty() && charset != "UTF-8") {
        if (!IconvConverter::convert(QString::fromLatin1(charset), &file, markdown)) {
            // A failed conversion may have consumed part of the file, so the raw bytes are read
            // again from the start and replace whatever was converted.
            file.seek(0);
            markdown = file.read(glim_web::kMarkdownSizeCap);
        }
    } else {
        // The limit holds even if the file has grown since its size was checked.
        markdown = file.read(glim_web::kMarkdownSizeCap);
    }
    file.close();
    if (interrupted("interrupted after reading file"))
        return;
    // Text has no NUL byte once it is UTF-8; a binary file under a Markdown name gets no page.
    if (markdown.left(65536).contains('\0')) {
        GLIM_ERROR(lcWeb) << "not text";
        report.result = failure(glim_web::markdown_failure::kNotText);
        return;
    }
    // The page's renderer recurses and allocates per level: a file nested too deeply goes to the text viewer.
    if (const int depth = glim_web::markdownNestingDepth(markdown); depth > glim_web::kMarkdownMaxNesting) {
        GLIM_ERROR(lcWeb) << "nested too deeply:" << depth;
        report.result = failure(glim_web::markdown_failure::kTooDeep);
        return;
    }
    const QString page = processMarkdown(markdown);
    // An empty path covers a missing template, a failed write and an interruption inside
    // processMarkdown.
    report.result = page.isEmpty() ? failure(glim_web::markdown_failure::kNoPage) : QVariant(page);
    // A page that was already written is still reported after a late interruption; this only
    // affects the log.
    if (QThread::currentThread()->isInterruptionRequested())
        qCDebug(lcWeb) << "[MarkdownWorker]"
                       << "interrupted after processing markdown";
    else if (!page.isEmpty())
        qCDebug(lcWeb) << "[MarkdownWorker]"
                       << "Markdown processed and saved to" << page;
}

// A user stylesheet that loads replaces the built-in theme, the palette and the Heti template. If
// it cannot be used, the page falls back to the built-in styles instead of failing.
QString MarkdownWorker::processMarkdown(const QByteArray& markdown)
{
    const QString name = m_markdownTheme.trimmed();
    const QString custom = m_cssPath.trimmed();
    QByteArray css;
    bool customLoaded = false;
    if (!custom.isEmpty()) {
        customLoaded = readUserStylesheet(custom, &css);
        if (!customLoaded)
            css.clear();
    }
    // The two GitHub themes fix light or dark by name; for the others the application's theme
    // decides, and any value but 0 means dark.
    const int dark = name == QLatin1String("github_light") ? 0 : name == QLatin1String("github_dark") ? 1 : m_theme;
    if (!customLoaded && !m_useHeti)
        css = readResource(app_theme::markdownCssPath(dark != 0));
    if (!customLoaded && !m_useHeti) {
        const QString palettePath = glim_web::markdownThemeCss(name);
        if (!palettePath.isEmpty()) {
            bool okPalette = false, okTheme = false;
            const QByteArray palette = readResource(palettePath, &okPalette);
            const QByteArray theme = readResource(QStringLiteral(":/css/md_theme.css"), &okTheme);
            // Added only when both parts were read, otherwise the base stylesheet stands alone.
            // They come after it so that, at equal specificity, their rules win.
            if (okPalette && okTheme)
                css += "\n\n" + palette + "\n\n" + theme;
        }
    }
    if (interrupted("interrupted after loading CSS"))
        return {};
    bool okKatex = false;
    const QByteArray katex = readResource(QStringLiteral(":/css/katex.css"), &okKatex);
    // Added after a user stylesheet as well. A missing KaTeX resource does not stop the page,
    // whereas a missing template does.
    if (okKatex)
        css += "\n\n\n" + katex;
    if (interrupted("interrupted after loading KaTeX CSS"))
        return {};
    // No stylesheet is injected into the Heti template, so a loaded user stylesheet has to select
    // the ordinary one to have any effect.
    const bool heti = m_useHeti && !customLoaded;
    bool okTemplate = false;
    const QByteArray tpl = readResource(
        heti ? QStringLiteral(":/md_preview_heti.html") : QStringLiteral(":/md_preview.html"), &okTemplate);
    if (!okTemplate) {
        GLIM_ERROR(lcWeb) << "Failed to open HTML template";
        return {};
    }
    if (interrupted("interrupted after loading HTML template"))
        return {};

    glim_web::MarkdownPageInput in;
    in.templateHtml = tpl;
    in.css = css;
    in.useHetiTemplate = heti;
    in.dark = dark != 0;
    in.baseUrl = glim_web::markdownBaseUrl(m_path);
    in.showToc = m_showToc;
    in.tocExpanded = m_tocExpanded;
    in.markdown = markdown;
    const QByteArray html = glim_web::buildMarkdownPage(in);
    if (html.isEmpty()) {
        GLIM_ERROR(lcWeb) << "Failed to open HTML template";
        return {};
    }
    if (interrupted("interrupted after preparing HTML content"))
        return {};

    // The worker's address in hexadecimal is part of the name, so two workers alive at the same
    // time write to different files.
    const QString path = QStringLiteral("%1/md_preview_%2.html")
                             .arg(getAutoDelDirPath(), QString::number(reinterpret_cast<quintptr>(this), 16));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // A short count is a failure as well, so the viewer is not given the path of a page that was
    // cut off.
    if (out.write(html) != html.size())
        return {};
    out.close();
    return path;
}
