#pragma once
// The event that carries asynchronous results to a preview window's main window (kind 1: property data of hashes and
// folder statistics, as [path, JSON array]).

#include <QEvent>
#include <QVariant>

class ViewEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1001);

    ViewEvent(int kind, const QVariant& data) : QEvent(kType), m_kind(kind), m_data(data) {}

    int kind() const { return m_kind; }
    const QVariant& data() const { return m_data; }

private:
    int m_kind = 0;
    QVariant m_data;
};
