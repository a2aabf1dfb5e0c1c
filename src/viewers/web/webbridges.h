/*
 * Declares the bridges as QObjects, because the web channel finds their properties, signals, slots
 * and invokable methods through Qt's meta-object. Scripts use the member names as written here, so
 * a rename must be made in the scripts as well.
 */
#pragma once
// Objects that page scripts reach through the web channel: "content" on Markdown pages (clipboard, table of
// contents) and "glim" (double-click).

#include <QByteArray>
#include <QObject>
#include <QString>

class HtmlViewer;

class MarkdownBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString base_url READ baseUrl WRITE setBaseUrl NOTIFY base_urlChanged)
public:
    explicit MarkdownBridge(QObject* parent = nullptr);

    QByteArray text() const { return m_text; }
    void setText(const QByteArray& text);
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& url);

    Q_INVOKABLE void markedover(const QString& text);
    // True when the clipboard holds exactly this text afterwards; false also when there is no
    // clipboard.
    Q_INVOKABLE bool copyToClipboard(const QString& text);
    Q_INVOKABLE void updateTocState(bool visible, bool expanded);

signals:
    void textChanged();
    void base_urlChanged();
    void sigMarkedRes(const QString& text);
    void sigTocVisibleChanged(bool visible);
    void sigTocExpandedChanged(bool expanded);

private:
    QByteArray m_text;
    QString m_baseUrl;
};

class HtmlViewerDblClickBridge : public QObject {
    Q_OBJECT
public:
    explicit HtmlViewerDblClickBridge(HtmlViewer* viewer);

public slots:
    void onWebDoubleClicked();

private:
    // Also the bridge's QObject parent, which deletes the bridge; the pointer owns nothing.
    HtmlViewer* m_viewer;
};
