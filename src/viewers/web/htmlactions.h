#pragma once
// The web viewer's commands: its actions registered with the user's shortcuts (zoom, find, source, table of
// contents, PDF, picture view), the control bar's buttons, the Markdown page's context menu, and saving it as PDF.

#include "framework/vieweractionregistry.h"
#include "viewers/web/htmlviewer.h"

#include <QList>
#include <QObject>

class HtmlFind;
class HtmlMarkdown;
class HtmlZoom;
class QHBoxLayout;
class QToolButton;

class HtmlActions : public QObject {
    Q_OBJECT
public:
    // The actions are the viewer's, registered in its registry; they act on the viewer's zoom, find bar and page.
    HtmlActions(HtmlViewer* viewer, ViewerActionRegistry<HtmlViewerAction>& actions, HtmlZoom* zoom, HtmlFind* find,
                HtmlMarkdown* markdown);

    void init();
    void initCtrlbar(QHBoxLayout* controlBar);
    void updateDPR(double ratio);
    const QList<QToolButton*>& buttons() const { return m_buttons; }
    void showContextMenu();

private:
    void onSaveAs();

    HtmlViewer* m_viewer;
    ViewerActionRegistry<HtmlViewerAction>& m_actions;
    HtmlZoom* m_zoom;
    HtmlFind* m_find;
    HtmlMarkdown* m_markdown;
    QList<QToolButton*> m_buttons;
};
