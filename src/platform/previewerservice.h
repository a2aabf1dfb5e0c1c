#pragma once
// The desktop's previewer on the session bus: the names Nautilus and Nemo call to have the item under their cursor
// shown. Nautilus calls org.gnome.NautilusPreviewer (interface org.gnome.NautilusPreviewer2, and the older
// org.gnome.NautilusPreviewer); Nemo calls org.nemo.Preview. Each name is asked for politely: queued behind an owner,
// never replacing one, and taken when that owner leaves. The service turns the calls into signals; what a preview
// shows and when is its owner's business.
//
// The calls are answered on the thread that reads the bus connection (Qt calls a virtual object on the thread it lives
// in), so that a flood of them never waits on the user-interface thread: they are coalesced there, and the
// user-interface thread gets the last one, one at a time.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

namespace glim::platform {

// A name a file manager calls, where, and which program calls it (its executable's file name).
struct PreviewerName {
    const char* busName;
    const char* objectPath;
    const char* caller;
};
inline constexpr PreviewerName kNautilusPreviewer{"org.gnome.NautilusPreviewer", "/org/gnome/NautilusPreviewer",
                                                  "nautilus"};
inline constexpr PreviewerName kNemoPreviewer{"org.nemo.Preview", "/org/nemo/Preview", "nemo"};

// The directions of a SelectionEvent, as GTK numbers them.
enum class PreviewerDirection : quint32 { TabForward = 0, TabBackward = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

// Why a previewer call's URI is no file Glim shows.
enum class PreviewerRefusal {
    NotLocal, // another scheme (trash, sftp, smb, the web), another host, or no URI at all
    NotUtf8,  // a local name whose bytes are no UTF-8
    BadName,  // a control character, an escaped NUL, the root, or longer than any path
};

// The local file a previewer call names: a "file://" URI (host empty or "localhost", escapes decoded) whose path and
// name are clean (no control characters, no escape decoding to NUL), as the accessibility reader takes a location.
// Nothing for any other scheme or text, with the reason in *why when given.
std::optional<QString> previewerLocalPath(const QString& uri, PreviewerRefusal* why = nullptr);

// Whether the Space of a file manager (its executable's file name) reaches a previewer through the file manager's own
// call: Glim holds the name it calls, or another previewer does while Glim waits for the name. The key path then
// leaves that program's windows to its call: no second preview, no race with its own binding of Space.
bool previewerCallServes(std::string_view program);

class PreviewerCalls;

class PreviewerService : public QObject {
    Q_OBJECT
public:
    explicit PreviewerService(QObject* parent = nullptr);
    ~PreviewerService() override;

    // Registers the objects and asks for the names without waiting for the bus (the answers come as roleChanged).
    // False when there is no session bus of the user's own or an object path is taken.
    bool start();
    // Gives the names back, or leaves their queues, also when a request is still on its way; the objects go.
    void stop();
    // Glim holds at least one of the names.
    bool holdsRole() const;

    // The Visible property; a change is announced with PropertiesChanged.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible.load(); }
    // Tells Nautilus to move its selection; it answers with a ShowFile for the item selected then.
    void sendSelectionEvent(PreviewerDirection direction);

signals:
    // A ShowFile call for a local file, already checked; windowHandle as the caller gave it ("x11:1e00007",
    // "wayland:...", or a decimal X window id from the older interfaces). followsSelection: the caller listens for
    // SelectionEvent (Nautilus's current interface). caller: for a call whose program tells nothing when its
    // selection moves (Nemo's), the caller's unique name on the bus, so that the preview can follow that selection
    // itself; empty otherwise.
    void showFileRequested(const QString& path, const QString& windowHandle, bool closeIfShown, bool followsSelection,
                           const QString& caller);
    void closeRequested();
    // A ShowFile whose URI was refused (the caller got an error): the URI as given, cut to a readable length.
    void showFileRefused(const QString& uri, glim::platform::PreviewerRefusal why);
    void roleChanged(bool held);

private Q_SLOTS:
    void onNameAcquired(const QString& name);
    void onNameLost(const QString& name);

private:
    friend class PreviewerCalls;
    friend struct PreviewerMailbox;
    // Per name: not asked for (or given back), the request on its way, waiting behind another owner, held.
    enum class NameState { Unasked, Asking, Queued, Held };
    void askForName(int index);
    void onNameReply(int index, uint code);
    void tellOwner(int index);
    void setNameState(int index, NameState state);
    // On the user-interface thread: the last call made, if one is waiting.
    void deliverCall();

    std::unique_ptr<PreviewerCalls> m_calls;
    bool m_registered = false;
    NameState m_names[2] = {NameState::Unasked, NameState::Unasked};
    QObject* m_requests = nullptr; // parent of the name requests on their way; deleted to drop their answers
    // Read by the connection's thread when it answers a property query.
    std::atomic<bool> m_visible{false};
};

} // namespace glim::platform
