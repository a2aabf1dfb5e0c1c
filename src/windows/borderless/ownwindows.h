#pragma once
// The windows Glim opens for the user to read or answer (its dialogs, message boxes, the update window): while one
// shows, a preview that stays on top gives that up, or it would cover the window, and the click that opened it would
// seem to do nothing. Popups, tool tips, tool windows and the previews themselves don't count.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class OwnWindows : public QObject {
    Q_OBJECT
public:
    // Watches the application from the first call on; on the interface thread.
    static OwnWindows* instance();
    bool anyShown() const { return !m_shown.isEmpty(); }

signals:
    // A window of those came or went; anyShown() says whether one is left.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OwnWindows(QObject* parent);
    static bool counts(const QWidget* w);
    void forget(QObject* w);

    QList<QPointer<QWidget>> m_shown;
};
