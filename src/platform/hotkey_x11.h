#pragma once
// A system-wide hot key: XGrabKey of one key with its modifiers on the X display's root window, in every variant of
// the lock modifiers (Caps Lock, Num Lock) so that the key works whatever their state. Registration fails when another
// client holds the same combination. Destroying the object releases the key.

#include <QKeySequence>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace glim::platform {

class GlobalHotKey : public QObject {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Registers the first key of the sequence (an empty sequence only releases). False when the display can't be
    // reached, the key has no X counterpart or another program holds it.
    bool setShortcut(const QKeySequence& sequence);
    QKeySequence shortcut() const { return m_sequence; }
    bool isRegistered() const { return m_grabbed; }

signals:
    void activated();

private:
    void release();
    void onReadable();

    struct Private;
    std::unique_ptr<Private> d;
    QKeySequence m_sequence;
    bool m_grabbed = false;
};

// The X key symbol of a Qt key code (0 when none) and the X modifier mask of Qt modifiers.
unsigned long keysymFromQtKey(int key);
unsigned int x11ModifiersFromQt(Qt::KeyboardModifiers modifiers);

} // namespace glim::platform
