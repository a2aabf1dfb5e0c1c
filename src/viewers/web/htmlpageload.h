#pragma once
// An HTML file's load into the page: the checks that keep a file that is no page out of the engine, the load
// watched for the processor time its renderer spends, and the message page shown in place of what cannot be shown.

#include <QObject>
#include <QString>

class QUrl;
class QWebEnginePage;
class RenderLoadWatch;

class HtmlPageLoad : public QObject {
    Q_OBJECT
public:
    explicit HtmlPageLoad(QObject* parent);

    // Loads the file from url, or shows why it cannot be a page.
    void load(QWebEnginePage* page, const QString& path, const QUrl& url);
    static void showMessagePage(QWebEnginePage* page, const QString& title, const QString& text);
    // Why a file cannot be shown as a page (unreadable, empty, binary), or empty when it can.
    static QString htmlFileProblem(const QString& path);
    // The renderer's processor time a load may take (tests lower it); 0 puts the default back.
    static void setLoadProcessorLimitMs(int ms);

private:
    QWebEnginePage* m_page = nullptr;
    RenderLoadWatch* m_loadWatch = nullptr;
};
