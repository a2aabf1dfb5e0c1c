#pragma once
// The desktop's previewer: the name org.gnome.NautilusPreviewer on the session bus, which Nautilus asks to show the
// item under its cursor (interface org.gnome.NautilusPreviewer2) and Nemo through the older
// org.gnome.NautilusPreviewer. The name is taken only when no other program owns it. The service turns the calls
// into signals; what a preview shows and when is its owner's business.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace glim::platform {

inline constexpr const char* kPreviewerBusName = "org.gnome.NautilusPreviewer";
inline constexpr const char* kPreviewerObjectPath = "/org/gnome/NautilusPreviewer";

// The directions of a SelectionEvent, as GTK numbers them.
enum class PreviewerDirection : quint32 { TabForward = 0, TabBackward = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

// The local file a previewer call names: a "file://" URI (host empty or "localhost", escapes decoded) whose path and
// name are clean (no control characters, no escape decoding to NUL), as the accessibility reader takes a location.
// Nothing for any other scheme or text.
std::optional<QString> previewerLocalPath(const QString& uri);

// Whether this process holds the previewer name: the key path then leaves Nautilus's windows to Nautilus's own call.
bool previewerRoleHeld();

class PreviewerObject;

class PreviewerService : public QObject {
    Q_OBJECT
public:
    explicit PreviewerService(QObject* parent = nullptr);
    ~PreviewerService() override;

    // Registers the object and asks for the name without waiting for the bus (the answer comes as roleChanged). False
    // when there is no session bus of the user's own or the object path is taken.
    bool start();
    // Gives the name back.
    void stop();
    bool holdsRole() const { return m_held; }

    // The Visible property; a change is announced with PropertiesChanged.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible.load(); }
    // Tells the file manager to move its selection; it answers with a ShowFile for the item selected then.
    void sendSelectionEvent(PreviewerDirection direction);

signals:
    // A ShowFile call for a local file, already checked; windowHandle as the caller gave it ("x11:1e00007",
    // "wayland:...", or a decimal X window id from the older interface).
    void showFileRequested(const QString& path, const QString& windowHandle, bool closeIfShown);
    void closeRequested();
    // A ShowFile whose URI was refused (the caller got an error).
    void showFileRefused(const QString& uri);
    void roleChanged(bool held);

private Q_SLOTS:
    void onNameLost(const QString& name);

private:
    friend class PreviewerObject;
    void onNameReply(uint code);
    void setHeld(bool held);

    std::unique_ptr<PreviewerObject> m_object;
    bool m_registered = false;
    bool m_held = false;
    // Read by the bus's own thread when it answers a property query.
    std::atomic<bool> m_visible{false};
};

} // namespace glim::platform
