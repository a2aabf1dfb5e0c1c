#include "viewers/web/htmlpageload.h"

#include "uikit/themes/apptheme.h"
#include "utilities/xmlentities.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/renderwatch.h"
#include "viewers/web/weblog.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

namespace {

// Interface thread only.
int g_loadProcessorLimitMs = RenderLoadWatch::kDefaultLimitMs;

// An XML document that declares entities is read whole up to this size, to count their uses.
constexpr qint64 kWholeEntityCheckBytes = 4 * 1024 * 1024;

} // namespace

HtmlPageLoad::HtmlPageLoad(QObject* parent) : QObject(parent) {}

void HtmlPageLoad::load(QWebEnginePage* page, const QString& path, const QUrl& url)
{
    m_page = page;
    const QString problem = htmlFileProblem(path);
    if (!problem.isEmpty()) {
        qCDebug(lcWeb) << "not shown as a page:" << problem << path;
        showMessagePage(m_page, HtmlViewer::tr("Cannot show this file as a page"), problem);
        return;
    }
    m_loadWatch = new RenderLoadWatch(m_page, g_loadProcessorLimitMs, this);
    connect(m_loadWatch, &RenderLoadWatch::sigTooCostly, this, [this] {
        // The message written in place of the file would wait for the renderer still laying it out (the preview
        // scheme's pages share their renderer with what is written in their place); a page of another site
        // goes to a new renderer, and the old one, left with nothing, is ended. The message follows it there.
        const QUrl blank(QStringLiteral("qrc:/blank.html"));
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_page, &QWebEnginePage::loadFinished, this, [this, once, blank] {
            if (m_page->url() != blank)
                return;
            disconnect(*once);
            showMessagePage(m_page, HtmlViewer::tr("Cannot show this file as a page"),
                            HtmlViewer::tr("This page takes too long to lay out: the web engine worked on it for "
                                           "more than %1 seconds of processor time without finishing.")
                                .arg(m_loadWatch->limitMs() / 1000));
        });
        m_page->load(blank);
    });
    m_page->load(url);
    m_loadWatch->start();
}

void HtmlPageLoad::showMessagePage(QWebEnginePage* page, const QString& title, const QString& text)
{
    if (!page)
        return;
    const bool dark = app_theme::getColor(2).lightness() < 128;
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                       "body{font-family:sans-serif;margin:0;display:flex;align-items:center;justify-content:center;"
                       "height:100vh;background:%1;color:%2}div{max-width:520px;padding:24px;text-align:center}"
                       "h2{font-weight:600;font-size:18px}p{opacity:.8;line-height:1.5}</style></head>"
                       "<body><div id=\"glim-message\"><h2>%3</h2><p>%4</p></div></body></html>")
            .arg(dark ? QStringLiteral("#121212") : QStringLiteral("#ffffff"),
                 dark ? QStringLiteral("#dddddd") : QStringLiteral("#222222"), title.toHtmlEscaped(),
                 text.toHtmlEscaped());
    page->setHtml(html, QUrl(QStringLiteral("qrc:/glim-message")));
}

QString HtmlPageLoad::htmlFileProblem(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return HtmlViewer::tr("The file could not be read.");
    const QByteArray head = file.read(4096);
    if (head.isEmpty())
        return HtmlViewer::tr("The file is empty.");
    // UTF-16 pages start with a byte-order mark; any other NUL byte means a binary file under a page's name.
    const bool utf16 = head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
    if (!utf16 && head.contains('\0'))
        return HtmlViewer::tr("The file is not an HTML document.");
    // A drawing or page the engine reads as XML expands the entities its document type declares.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.name() != QLatin1String("application/xml") && !type.inherits(QStringLiteral("application/xml")))
        return {};
    QByteArray start = head + file.read(glim_util::xml::kEntityScanBytes - head.size());
    glim_util::xml::EntityCheck check = glim_util::xml::checkDeclaredEntities(start, file.atEnd());
    // Entities declared: their uses in the rest of the file count too, for a file of a size read at once.
    if (check == glim_util::xml::EntityCheck::Unchecked && !file.atEnd() && file.size() <= kWholeEntityCheckBytes) {
        start += file.read(kWholeEntityCheckBytes);
        check = glim_util::xml::checkDeclaredEntities(start, file.atEnd());
    }
    switch (check) {
    case glim_util::xml::EntityCheck::Fine:
        return {};
    case glim_util::xml::EntityCheck::TooLarge:
        return HtmlViewer::tr("The file declares entities that stand for more text than can be shown (over %1 "
                              "characters for one, or %2 MB for all their uses); they are not expanded.")
            .arg(glim_util::xml::kMaxEntityExpansion)
            .arg(glim_util::xml::kMaxDocumentExpansion / (1024 * 1024));
    case glim_util::xml::EntityCheck::Unchecked:
        break;
    }
    return HtmlViewer::tr("The entities the file declares can't be checked: the file is too large or its "
                          "declarations too involved.");
}

void HtmlPageLoad::setLoadProcessorLimitMs(int ms)
{
    g_loadProcessorLimitMs = ms > 0 ? ms : RenderLoadWatch::kDefaultLimitMs;
}
