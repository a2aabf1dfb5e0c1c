#pragma once
// Where a link the page follows goes: web and mail links to the desktop's default application, a linked local file
// into the preview, a linked folder revealed; anything else is refused.

#include <QObject>

class ViewerBase;
class QUrl;

class HtmlLinkPolicy : public QObject {
    Q_OBJECT
public:
    explicit HtmlLinkPolicy(ViewerBase* viewer);

    void follow(const QUrl& url);

private:
    ViewerBase* m_viewer;
};
