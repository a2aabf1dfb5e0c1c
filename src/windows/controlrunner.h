#pragma once
// Runs the plug-in Control actions the control bar offers for the shown file, and acts on each run's result: a
// success hides the window where the action asks for it, a failure shows its error and wiggles the window, either
// only while the control container the run started from is still the visible one. The handler that starts them goes
// with the records of the extension state it reads.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

class ControlBar;
class ControlCapabilityHandler;
class QWidget;
class WndOptions;

class ControlRunner : public QObject {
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

    ControlRunner(WndOptions* options, ControlBar* bar);

    // The first state with records makes the handler; it goes when that state does.
    void setExtensionState(QObject* state);
    ControlCapabilityHandler* handler() const { return m_control_handler; }
    void run(const OpenerItem& item);
    // The screenshot an item's arguments ask for; false, with a toast, where there is no view to capture.
    bool prepareScreenshot(const OpenerItem& item, QString& screenshotPath);
    void clearPending();
    const QList<PendingControlInvocation>& pending() const { return m_pending_controls; }

signals:
    void sigHideMainWnd();
    void sigWiggleMainWnd();
    void sigToastMessage(const QString& message);
    // The state's records are going, and the handler with them: what was built from them must go first.
    void sigRecordsGone();

private slots:
    void onControlActionFinished(const QUuid& invocationId, const QString& recordId, bool success,
                                 const QString& error);

private:
    WndOptions* m_wnd_options = nullptr;
    ControlBar* m_bar = nullptr;
    QList<PendingControlInvocation> m_pending_controls;
    ControlCapabilityHandler* m_control_handler = nullptr;
};
