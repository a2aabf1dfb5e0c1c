#pragma once
// The viewer a preview window shows and the load it is in. The host holds the viewer weakly: a viewer may delete
// itself (or be deleted by a slot) while the window finishes its load, and then the load ends here, once, instead of
// every step asking whether its viewer is still there.

#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>

class ViewerBase;

class ViewerHost : public QObject {
    Q_OBJECT
public:
    enum class LoadPhase {
        Idle,      // nothing is being loaded (no viewer, or its viewer went during the load)
        Loading,   // the viewer was made and loads
        Finishing, // the viewer said it loaded; the window is showing it
        Loaded,    // the viewer is shown
        Failed,    // the viewer said it failed; a fallback follows
    };

    struct Step {
        const char* during; // completes "viewer deleted ..." when the viewer goes in this step
        std::function<void()> run;
    };

    explicit ViewerHost(QObject* parent = nullptr);

    ViewerBase* viewer() const;
    // Idle once the viewer is gone, whatever phase it was in.
    LoadPhase phase() const { return m_viewer.isNull() ? LoadPhase::Idle : m_phase; }
    bool isLoading() const { return phase() == LoadPhase::Loading || phase() == LoadPhase::Finishing; }

    // A new viewer starts loading; the previous one is no longer the window's business.
    void startLoad(ViewerBase* viewer);
    // The viewer is dropped (closed by its plug-in, or the window cleared).
    void clear();
    void markFailed();

    // True (and logged) when sender is not the current viewer: a replaced viewer's command.
    bool isStale(const char* label, const QObject* sender) const;

    // Runs the steps that show a loaded viewer, in order. When the viewer goes during a step, the rest is skipped,
    // the load ends (Idle) and false is returned.
    bool finishLoad(std::initializer_list<Step> steps);

    // Runs action after the command delay if sender is still the current viewer then; sigDeferredSettled tells
    // either way.
    void runDeferred(QObject* sender, std::function<void()> action, const char* what);
    // The delay of viewer commands that replace the viewer (200 ms); tests shorten it.
    static void setDeferredDelayMs(int ms);
    static int deferredDelayMs();

signals:
    void sigDeferredSettled(const QString& what, bool ran);

private:
    QPointer<ViewerBase> m_viewer;
    LoadPhase m_phase = LoadPhase::Idle;
};
