#pragma once
// The web viewer's Markdown page: the conversion on a worker, the page it makes with its "content" channel and table
// of contents, its failures in words, and what is shown when there is no page (too large: the text viewer; no page
// libraries: a message).

#include <QObject>
#include <QString>
#include <QVariant>

class HtmlViewer;

class HtmlMarkdown : public QObject {
    Q_OBJECT
public:
    explicit HtmlMarkdown(HtmlViewer* viewer);

    // Starts the conversion of a Markdown file of a size the view takes, when the page libraries are there; false
    // otherwise (continueLoad then says why).
    bool startConversion();
    // Once the view is made; converting is what startConversion returned.
    void continueLoad(bool converting);
    void toggleTocVisible();

private:
    void onMarkdownConverted(const QVariant& result);
    static QString markdownFailureText(const QString& reason);

    HtmlViewer* m_viewer;
};
