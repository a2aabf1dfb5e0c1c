#pragma once
// The window's request to glimhelper for a file's digests or a folder's statistics: started once the loaded preview
// has painted (or after a fallback time), ended when the next load starts, and its reply matched to the shown path
// before it reaches the inspector and the viewer.

#include <QPointer>
#include <QString>

class AfterPaint;
class MainWnd;
class QFileInfo;
class QJsonArray;
class QVariant;
class SubTask;
class WndOptions;

class FileHashRequest {
public:
    FileHashRequest(MainWnd& wnd, WndOptions* options);
    ~FileHashRequest();

    // The request for item waits for the next frame after releaseAfterPostLoad (or the fallback time).
    void defer(const QFileInfo& item);
    void releaseAfterPostLoad();
    void dropPending();
    bool isPending() const;
    // Starts the helper now, ending the one before.
    void start(const QFileInfo& item);
    // Ends the pending and the running request: a new load starts or the window is cleaned.
    void stop();
    void onReply(const QString& path, const QJsonArray& data);
    // The reply as a property-data event carries it: the path and the data.
    void onPropertyData(const QVariant& data);

    SubTask* task() const { return m_hash_task; }
    void setFallbackMs(int ms) { m_hash_fallback_ms = ms; }

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    QPointer<SubTask> m_hash_task;
    QPointer<AfterPaint> m_pending_hash;
    int m_hash_fallback_ms = 3000;
};
