#include "windows/mainwndshortcuts.h"

#include "framework/viewerbase.h"
#include "settings/settingshelper.h"
#include "utilities/invokedlist.h"
#include "utilities/remarks/remarkhelper.h"
#include "windows/controlbar.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "windows/viewerloader.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QKeySequence>

#include <utility>

void MainWndShortcuts::add(MainWnd& w, const char* key, const char* fallback, std::function<void()> action)
{
    auto* a = new QAction(&w);
    const QString k = QString::fromLatin1(key);
    const auto apply = [a, k, fallback] {
        const QVariant v = SettingsHelper::instance()->getIni(k.toLatin1().constData(), QString::fromLatin1(fallback));
        a->setShortcut(QKeySequence(v.toString(), QKeySequence::PortableText));
    };
    apply();
    w.addAction(a);
    QObject::connect(a, &QAction::triggered, &w, std::move(action));
    QObject::connect(&w, &MainWnd::sigUpdateShortcuts, a, apply);
}

void MainWndShortcuts::install(MainWnd& w)
{
    const auto fixed = [&w](const QKeySequence& keys, std::function<void()> action) {
        auto* a = new QAction(&w);
        a->setShortcut(keys);
        w.addAction(a);
        QObject::connect(a, &QAction::triggered, &w, std::move(action));
    };
    fixed(QKeySequence(QStringLiteral("Ctrl+W")), [&w] { emit w.sig2ExHideWnd(); });
    fixed(QKeySequence(QStringLiteral("Esc")), [&w] { emit w.sig2ExEscPressed(); });
    fixed(QKeySequence::Copy, [&w] {
        if (ViewerBase* v = w.getCurrentViewer())
            v->onCopyTriggered();
    });
    add(w, "Keyboard/property", "Ctrl+I", [&w] { w.m_btn_info->click(); });
    add(w, "Keyboard/reload", "F5", [&w] { w.reload(); });
    add(w, "Keyboard/reduce_window_size", "F9", [&w] {
        if (w.isShowingViewer())
            emit w.sig2ExReduceWndSz();
    });
    add(w, "Keyboard/increase_window_size", "F10", [&w] {
        if (w.isShowingViewer())
            emit w.sig2ExIncreaseWndSz();
    });
    add(w, "Keyboard/maximum_restore_window", "F11", [&w] {
        if (w.isShowingViewer())
            emit w.sig2ExSwitchWndSz();
    });
    add(w, "Keyboard/separate_window", "F4", [&w] { w.triggerSepAction(); });
    add(w, "Keyboard/close_all_pinned_window", "", [&w] { emit w.sigCloseAllSubWnds(); });
    if (w.m_options->isMainWnd()) {
        add(w, "Keyboard/show_settings_wnd", "Ctrl+,", [&w] { emit w.sigShowSettingsWnd(); });
        // A step through the paths shown before, while a viewer shows.
        const auto historyStep = [&w](bool forward) {
            if (!w.isShowingViewer())
                return;
            const QString current = w.m_options->path();
            const QString p = forward ? ViewerLoader::history().next(current) : ViewerLoader::history().prev(current);
            if (!p.isEmpty())
                w.loadPath(p);
        };
        add(w, "Keyboard/go_prev", "Ctrl+Left", [historyStep] { historyStep(false); });
        add(w, "Keyboard/go_next", "Ctrl+Right", [historyStep] { historyStep(true); });
    }
    QObject::connect(&w, &MainWnd::sigUpdateShortcuts, w.m_inspector, &InspectorController::updateShortcut);
    QObject::connect(&w, &MainWnd::sigUpdateShortcuts, w.m_ctrl_bar, &ControlBar::updateShortcuts);
    QObject::connect(&w, &MainWnd::sigUpdateShortcuts, &w, &MainWnd::updateSepBtn);
    QObject::connect(&w, &MainWnd::sigUpdateShortcuts, &w, [&w] {
        if (!SettingsHelper::instance()->getIni("Others/remarks_enabled", true).toBool()) {
            w.updateRemarkMark(0);
        } else if (w.isShowingViewer() && !w.m_options->path().isEmpty()) {
            if (RemarkHelper* r = RemarkHelper::instance())
                r->probe(w.m_options->path());
        }
    });
}

void MainWndShortcuts::triggerGoAction(MainWnd& w, bool next)
{
    const QString keys =
        QKeySequence(SettingsHelper::instance()
                         ->getIni(next ? "Keyboard/go_next" : "Keyboard/go_prev", next ? "Ctrl+Right" : "Ctrl+Left")
                         .toString(),
                     QKeySequence::PortableText)
            .toString(QKeySequence::PortableText);
    if (keys.isEmpty())
        return;
    for (QAction* a : w.actions()) {
        if (a->isEnabled() && a->shortcut().toString(QKeySequence::PortableText) == keys) {
            a->trigger();
            return;
        }
    }
}
