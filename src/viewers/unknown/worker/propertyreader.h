#pragma once
// Reads the properties the system answers directly for one path (name, size, type, location, link target, associated
// program, times, volume figures of a mount root, version strings of programs) on a pool thread and hands the
// document to the caller's callback on the user-interface thread.

#include "viewers/unknown/core/inspectordocument.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRunnable>

#include <atomic>
#include <functional>
#include <memory>

struct PropertyReadRequest {
    QString path;
    QString suffix;
    bool onCloud = false;
};

class PropertyReader : public QRunnable {
public:
    using Callback = std::function<void(inspector::InspectorDocument, bool, QString)>;

    PropertyReader(const PropertyReadRequest& request, std::weak_ptr<std::atomic<bool>> alive, Callback cb);
    ~PropertyReader() override;

    void run() override;

    // The document as run() builds it, without delivery; the details flag through the pointer.
    static inspector::InspectorDocument readDocument(const PropertyReadRequest& request, bool* details);

private:
    void runCallback(const inspector::InspectorDocument& document, bool details);

    QElapsedTimer m_timer;
    Callback m_cb;
    std::weak_ptr<std::atomic<bool>> m_alive;
    PropertyReadRequest m_request;
};

// Version strings of a program file by key, and their translated labels under the same keys.
void readVersionStrings(const QString& path, QMap<QString, QString>& values, QMap<QString, QString>& labels);
