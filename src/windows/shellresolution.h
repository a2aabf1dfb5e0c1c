#pragma once
// How a preview window turns a request into something shown: the resolvers answer at once or through a job (an entry
// being extracted, a file being downloaded) while a loading page covers the window; only the latest request's answer
// counts; a usable result goes to the window's MainWnd, a failure to its message page.

#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/resolvedpath.h"

#include <QFont>

class MainWndShell;
class QLabel;

class ShellResolution {
public:
    explicit ShellResolution(MainWndShell& shell);

    void loadPath(const PathRequest& request);
    void cancel();
    void onPathResolved(ResolvedPath resolved, const PathRequest& request, bool wasVisible);
    void showLoading();
    void hideLoading(bool showMain);
    void showMessagePage(const QString& text, bool showWindow);
    static bool isIgnoredResult(const ResolvedPath& resolved);
    // The message text's font at a device pixel ratio.
    static QFont messageFont(double ratio);

private:
    QLabel* messageLabel();

    MainWndShell& m_shell;
};
