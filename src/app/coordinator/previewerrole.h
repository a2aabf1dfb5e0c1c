#pragma once
// Glim as the desktop's previewer: the platform's previewer service feeds the trigger, the preview window's
// visibility goes back to it, and the arrow keys in a preview that a file manager asked for move that file
// manager's selection (it answers with the next item). A file manager whose call tells nothing when its selection
// moves (Nemo) is followed through its accessibility tree instead, in the folder of its call, while the preview shows
// what it asked for.

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class TriggerController;
class WndManager;

namespace glim::platform {
class PreviewerService;
enum class PreviewerRefusal;
struct FileManagerSelection;
} // namespace glim::platform

class PreviewerRole : public QObject {
    Q_OBJECT
public:
    PreviewerRole(TriggerController* trigger, WndManager* wndManager, QObject* parent = nullptr);
    ~PreviewerRole() override;

    // Offers the previewer name on the session bus.
    void start();

signals:
    // A file manager asked for an item Glim does not show (its URI as given, cut); the user is told why.
    void sigCallRefused(const QString& uri, glim::platform::PreviewerRefusal why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFollowing(const QString& caller, const QString& handle, const QString& path);
    void stopFollowing();
    // After a call showed its item: the preview takes the keyboard focus where the caller's compositor would not give
    // it (Glim through Xwayland, a Wayland caller).
    void takeFocusForCall(const QString& path, const QString& handle);
    // The tracking's tick while a caller is followed: its selection read on the reader's thread, shown when it comes.
    void readFollowed();
    void onFollowedRead(quint64 generation, const std::optional<glim::platform::FileManagerSelection>& selection);

    TriggerController* m_trigger;
    WndManager* m_wndManager;
    std::unique_ptr<glim::platform::PreviewerService> m_service;
    // The preview shown last was a file manager's call, and the preview has not been hidden since.
    bool m_shownByCall = false;
    bool m_inCall = false;
    // The call being handled: its caller to follow (empty for one that follows by itself) and its item.
    QString m_callCaller;
    QString m_callPath;
    QString m_callHandle;
    // The folder of the followed caller's call (empty when none is followed); answers of an earlier one are dropped.
    QString m_followFolder;
    quint64 m_followGeneration = 0;
    bool m_followReading = false;
};
