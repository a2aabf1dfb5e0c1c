#pragma once
// The strip along the bottom of a preview window: open with the default application, reveal in the file manager,
// the same-type navigation of the main window, and one control container per viewer, of which only the newest is
// visible. The bar acts on the window only through its signals. It lays out, sizes and colours the parts; what each
// part does is a class of its own (OpenRevealButtons, SameTypeNav, OpenerButtons, ControlRunner).

#include "windows/controlrunner.h"

#include <QList>
#include <QWidget>

class ControlCapabilityHandler;
class FileCollector;
class OpenRevealButtons;
class OpenerButtons;
class QAction;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QToolButton;
class SameTypeNav;
class WndOptions;

class ControlBar : public QWidget {
    Q_OBJECT
public:
    // One plug-in Control action offered for the shown file, and a started run that waits for its result.
    using OpenerItem = ControlRunner::OpenerItem;
    using PendingControlInvocation = ControlRunner::PendingControlInvocation;

    ControlBar(WndOptions* options, QWidget* parent = nullptr);
    ~ControlBar() override;

    void initUI();
    void setExtensionState(QObject* state);
    QList<QWidget*> getBarWidgets() const { return {m_wgt_bar}; }
    QList<QAction*> getActions() const;
    QHBoxLayout* createContainer4Viewer(QObject* viewer);
    QWidget* getVisibleContainerWgt() const;
    void updateData();
    void resetPluginState();
    void clearPendingControls();
    void updatePosition();
    int barHeight() const;
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void updateShortcuts();
    void onSwitcherAction(bool next);

    // The opener buttons of plug-in Control actions; rebuilt for the shown path once a plug-in runtime exists.
    void updateOpenerButtons();
    QList<OpenerItem> collectOpenerItems();
    void runOpenerItem(const OpenerItem& item);
    bool prepareScreenshot(const OpenerItem& item, QString& screenshotPath);

    QToolButton* openWithDefaultButton() const;
    QToolButton* revealButton() const;
    QToolButton* prevButton() const;
    QToolButton* nextButton() const;
    QLabel* separator() const;
    QLabel* navSeparator() const;
    QWidget* containersWidget() const { return m_wgt_containers; }
    QWidget* barWidget() const { return m_wgt_bar; }
    FileCollector* fileCollector() const;
    ControlCapabilityHandler* controlHandler() const { return m_runs->handler(); }
    QList<QToolButton*> openerButtons() const;
    const QList<PendingControlInvocation>& pendingControls() const { return m_runs->pending(); }

signals:
    void sigHideMainWnd();
    void sigWiggleMainWnd();
    void sigToastMessage(const QString& message);
    void sigOpenByDefault(const QString& path);
    void sigRevealInExplorer(const QString& path);
    void sigSwitchFile(const QString& path);
    // The open-with button took the icon of the file's default application (found off the user-interface thread).
    void sigDefaultApplicationIconChanged(const QString& executable);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* m_wgt_containers = nullptr;
    QWidget* m_wgt_bar = nullptr;
    WndOptions* m_wnd_options = nullptr;
    bool m_initialized = false;
    ControlRunner* m_runs = nullptr;
    OpenerButtons* m_openers = nullptr;
    OpenRevealButtons* m_files = nullptr; // from initUI on
    SameTypeNav* m_nav = nullptr;         // from initUI on, in the main window only
};

// A tool button with its own default action (text, tooltip and shortcut in native text form); no keyboard focus.
QToolButton* makeToolButton(const QString& text, const QString& tooltip, const QString& shortcut,
                            QAction* action = nullptr);
QToolButton* makeToolButton(int glyph, const QString& tooltip, const QString& shortcut, QAction* action = nullptr);

// The shortcut a "Keyboard/..." setting holds, in native text form.
QKeySequence shortcutSetting(const char* key, const char* fallback);

// The pointer text of log lines: "nullptr", or "0x" and the address in lower-case hexadecimal.
QString ptrToString(const QObject* object);
