#pragma once
// The strip along the bottom of a preview window: open with the default application, reveal in the file manager,
// the same-type navigation of the main window, and one control container per viewer, of which only the newest is
// visible. The bar acts on the window only through its signals.

#include <QFileIconProvider>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class FileCollector;
class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class WndOptions;

class ControlBar : public QWidget {
    Q_OBJECT
public:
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

    QToolButton* openWithDefaultButton() const { return m_btn_open_with_def; }
    QToolButton* revealButton() const { return m_btn_reveal_in_explorer; }
    QToolButton* prevButton() const { return m_btn_go4type_prev; }
    QToolButton* nextButton() const { return m_btn_go4type_next; }
    QLabel* separator() const { return m_label_sep; }
    QLabel* navSeparator() const { return m_label_sep_go4type; }
    QWidget* containersWidget() const { return m_wgt_containers; }
    QWidget* barWidget() const { return m_wgt_bar; }
    FileCollector* fileCollector() const { return m_file_collector; }

signals:
    void sigHideMainWnd();
    void sigWiggleMainWnd();
    void sigToastMessage(const QString& message);
    void sigOpenByDefault(const QString& path);
    void sigRevealInExplorer(const QString& path);
    void sigSwitchFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateOpenRevealButtons();
    void updateSameTypeNav();
    void onSiblingFilesChanged(const QString& pre, const QString& next);
    void clearOpenerButtons();

    QLabel* m_label_sep = nullptr;
    QToolButton* m_btn_open_with_def = nullptr;
    QToolButton* m_btn_reveal_in_explorer = nullptr;
    QToolButton* m_btn_go4type_prev = nullptr;
    QToolButton* m_btn_go4type_next = nullptr;
    FileCollector* m_file_collector = nullptr;
    QLabel* m_label_sep_go4type = nullptr;
    QList<QPointer<QToolButton>> m_opener_btns;
    QList<QUuid> m_pending_controls;
    QWidget* m_wgt_containers = nullptr;
    QWidget* m_wgt_bar = nullptr;
    WndOptions* m_wnd_options = nullptr;
    bool m_initialized = false;
    QObject* m_extension_state = nullptr;
    QIcon m_icon_folder;
    QIcon m_icon_file;
    QFileIconProvider m_icon_provider;
};

// A tool button with its own default action (text, tooltip and shortcut in native text form); no keyboard focus.
QToolButton* makeToolButton(const QString& text, const QString& tooltip, const QString& shortcut,
                            QAction* action = nullptr);
QToolButton* makeToolButton(int glyph, const QString& tooltip, const QString& shortcut, QAction* action = nullptr);

// The pointer text of log lines: "nullptr", or "0x" and the address in lower-case hexadecimal.
QString ptrToString(const QObject* object);
