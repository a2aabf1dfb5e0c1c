#pragma once
// Glim as the desktop's previewer: the platform's previewer service feeds the trigger, the preview window's
// visibility goes back to it, and the arrow keys in a preview that a file manager asked for move that file
// manager's selection (it answers with the next item).

#include <QObject>
#include <QPointer>

#include <memory>

class TriggerController;
class WndManager;

namespace glim::platform {
class PreviewerService;
enum class PreviewerRefusal;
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
    TriggerController* m_trigger;
    WndManager* m_wndManager;
    std::unique_ptr<glim::platform::PreviewerService> m_service;
    // The preview shown last was a file manager's call, and the preview has not been hidden since.
    bool m_shownByCall = false;
    bool m_inCall = false;
};
