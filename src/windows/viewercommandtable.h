#pragma once
// What a window does with its viewers' commands: load reports, window requests, toasts, property rows and switches to
// another path or type. Commands of a viewer the window has replaced are dropped; the switches run after the command
// delay and only when their viewer is still the shown one.

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class MainWnd;
class ViewerBase;
class WndOptions;

class ViewerCommandTable {
public:
    ViewerCommandTable(MainWnd& wnd, WndOptions* options);

    void run(QObject* sender, int command, const QVariant& data);

private:
    void onStateChange(ViewerBase* viewer, const QVariant& data);
    // A switch the viewer asks for: dropped when the viewer is stale (`label` says which signal), else run after the
    // command delay under the name `what`.
    void deferSwitch(ViewerBase* viewer, const char* label, const char* what, std::function<void()> load);

    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    // A viewer that fails to load may say why in a toast; it is shown again over the viewer that replaces it.
    QPointer<ViewerBase> m_toastViewer;
    QString m_toastText;
};
