/*
 * Carries values and events between page scripts and the viewer: setters store and notify, and
 * calls from scripts become signals, a clipboard write or a call on the viewer.
 */
#include "viewers/web/webbridges.h"

#include "viewers/web/htmlviewer.h"

#include <QClipboard>
#include <QGuiApplication>

MarkdownBridge::MarkdownBridge(QObject* parent) : QObject(parent) {}

void MarkdownBridge::setText(const QByteArray& text)
{
    // An equal value emits nothing, so two sides that write back what they receive do not notify
    // each other endlessly.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void MarkdownBridge::setBaseUrl(const QString& url)
{
    if (url == m_baseUrl)
        return;
    m_baseUrl = url;
    emit base_urlChanged();
}

void MarkdownBridge::markedover(const QString& text)
{
    emit sigMarkedRes(text);
}

bool MarkdownBridge::copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // Reading the text back tells the script whether the clipboard took it.
    return clipboard->text(QClipboard::Clipboard) == text;
}

void MarkdownBridge::updateTocState(bool visible, bool expanded)
{
    emit sigTocVisibleChanged(visible);
    emit sigTocExpandedChanged(expanded);
}

HtmlViewerDblClickBridge::HtmlViewerDblClickBridge(HtmlViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

void HtmlViewerDblClickBridge::onWebDoubleClicked()
{
    if (m_viewer)
        m_viewer->onWebDoubleClicked();
}
