#pragma once
// The custom event that carries asynchronous results and notifications between the window manager, the main window
// and the viewers.

#include <QEvent>
#include <QVariant>

class ViewEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1); // 1001

    // The kinds, as plain ints.
    enum Kind : int {
        CT_HashReady = 0,      // [MD5 digest, path sent to the helper], posted to the current viewer
        CT_PropertyData = 1,   // [path, QJsonArray of entries], sent to MainWnd
        CT_BeforeSeparate = 2, // sent to each viewer before the content opens in a separated window
        CT_PostLoaded = 3,     // posted to the viewer once its load completed
    };

    ViewEvent(int kind, const QVariant& data) : QEvent(kType), m_kind(kind), m_data(data) {}
    ~ViewEvent() override = default;

    int kind() const { return m_kind; }
    const QVariant& data() const { return m_data; }

private:
    int m_kind = 0;
    QVariant m_data;
};
