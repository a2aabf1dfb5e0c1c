#pragma once
// The strip along the bottom of a preview window: open with the default application, reveal in the file manager,
// the same-type navigation of the main window, and one control container per viewer, of which only the newest is
// visible. The bar acts on the window only through its signals.

#include <QFileIconProvider>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class ControlCapabilityHandler;
class FileCollector;
class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class WndOptions;

class ControlBar : public QWidget {
    Q_OBJECT
public:
    // One plug-in Control action offered for the shown file.
    struct OpenerItem {
        QString name;
        QString program;
        QStringList arguments; // the entry, then the invocation's arguments; unexpanded
        QString icon;          // used only when absolute
        QString recordId;
        bool closeAfterSuccess = true;
        QString target;
    };
    // A started plug-in Control run that waits for its result.
    struct PendingControlInvocation {
        QUuid invocationId;
        QPointer<QWidget> container;
        QString target;
        bool closeAfterSuccess = true;
    };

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

    QToolButton* openWithDefaultButton() const { return m_btn_open_with_def; }
    QToolButton* revealButton() const { return m_btn_reveal_in_explorer; }
    QToolButton* prevButton() const { return m_btn_go4type_prev; }
    QToolButton* nextButton() const { return m_btn_go4type_next; }
    QLabel* separator() const { return m_label_sep; }
    QLabel* navSeparator() const { return m_label_sep_go4type; }
    QWidget* containersWidget() const { return m_wgt_containers; }
    QWidget* barWidget() const { return m_wgt_bar; }
    FileCollector* fileCollector() const { return m_file_collector; }
    ControlCapabilityHandler* controlHandler() const { return m_control_handler; }
    QList<QToolButton*> openerButtons() const;
    const QList<PendingControlInvocation>& pendingControls() const { return m_pending_controls; }

signals:
    void sigHideMainWnd();
    void sigWiggleMainWnd();
    void sigToastMessage(const QString& message);
    void sigOpenByDefault(const QString& path);
    void sigRevealInExplorer(const QString& path);
    void sigSwitchFile(const QString& path);
    // The open-with button took the icon of the file's default application (found off the user-interface thread).
    void sigDefaultApplicationIconChanged(const QString& executable);

private slots:
    void onControlActionFinished(const QUuid& invocationId, const QString& recordId, bool success,
                                 const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateOpenRevealButtons();
    void lookUpDefaultApplicationIcon(const QString& path);
    void updateSameTypeNav();
    void onSiblingFilesChanged(const QString& pre, const QString& next);
    void clearOpenerButtons();
    void buildOpenerButtons(const QList<OpenerItem>& items);
    void readOpenerIcons(const QList<OpenerItem>& items, const QList<QPointer<QAction>>& actions);
    void updateOpenerButtonsDPR(double dpr);
    void updateOpenerButtonsTheme(int theme);

    QLabel* m_label_sep = nullptr;
    QToolButton* m_btn_open_with_def = nullptr;
    QToolButton* m_btn_reveal_in_explorer = nullptr;
    QToolButton* m_btn_go4type_prev = nullptr;
    QToolButton* m_btn_go4type_next = nullptr;
    FileCollector* m_file_collector = nullptr;
    QLabel* m_label_sep_go4type = nullptr;
    QList<QPointer<QToolButton>> m_opener_btns;
    QList<PendingControlInvocation> m_pending_controls;
    QWidget* m_wgt_containers = nullptr;
    QWidget* m_wgt_bar = nullptr;
    WndOptions* m_wnd_options = nullptr;
    bool m_initialized = false;
    QObject* m_extension_state = nullptr;
    ControlCapabilityHandler* m_control_handler = nullptr;
    QIcon m_icon_folder;
    QIcon m_icon_file;
    quint64 m_defaultAppLookup = 0; // the newest lookup; older answers are dropped
    QFileIconProvider m_icon_provider;
};

// A tool button with its own default action (text, tooltip and shortcut in native text form); no keyboard focus.
QToolButton* makeToolButton(const QString& text, const QString& tooltip, const QString& shortcut,
                            QAction* action = nullptr);
QToolButton* makeToolButton(int glyph, const QString& tooltip, const QString& shortcut, QAction* action = nullptr);

// The pointer text of log lines: "nullptr", or "0x" and the address in lower-case hexadecimal.
QString ptrToString(const QObject* object);
