#pragma once
// The viewer of the type "Plugin_System": shows a file through the shell preview handler registered for its suffix,
// hosted in a native child widget, and falls back to the shell thumbnail when there is none or it can't start.

#include "framework/viewerbase.h"

#include "platform/previewhandlers.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <memory>

class QBoxLayout;
class QTimer;
class ViewerContext;
class PreviewHandlerFrameSite;
class ThumbCanvasWgt;
namespace syshandler_thumb {
class ThumbSlot;
}

// The context property "size_min_viewer"; invalid when absent.
QSize viewerContextSizeMin(const ViewerContext& context);

class SysHandlerViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit SysHandlerViewer(QWidget* parent = nullptr);
    ~SysHandlerViewer() override;

    // The suffixes the shell viewer serves: lower case, no dots, each once, sorted, the user's exclusions removed.
    static QStringList getAllExt();
    // Forgets the scanned tables and empties the stored cache, so the next use walks HKCR again.
    static void clearExtCache();
    // The handler key serving the suffix (lower case, no dot), or empty.
    static QString handlerClsidForExt(const QString& suffix);
    // Suffixes that have no preview handler but a shell thumbnail.
    static QStringList thumbnailOnlyExts();

    // A created and initialised handler holding one reference, or null.
    static glim::platform::com::IPreviewHandler* createPreviewHandlerForFile(const QString& path);

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    // Stops everything the viewer runs; safe to call any number of times.
    void teardown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void deliverThumbnail(QPointer<SysHandlerViewer> viewer, std::shared_ptr<std::atomic_bool> cancel,
                                 const QImage& image);
    void releasePreviewHandler();
    void updateHandlerRect(glim::platform::com::NativeWindow host);
    void startShellThumbnail();
    void onThumbFetched(const QImage& image);
    // Gives back the thumbnail slot and drops the fetch's time limit.
    void endThumbFetch();
    void onThumbTimeout();
    void failureCleanup();
    QRect hostClientRect() const;

    QBoxLayout* m_content = nullptr;
    glim::platform::com::IPreviewHandler* m_handler = nullptr;
    PreviewHandlerFrameSite* m_frameSite = nullptr;
    bool m_comInitialised = false;
    QTimer* m_resizeTimer = nullptr;
    QPointer<QWidget> m_host;
    QImage m_thumbnail;
    ThumbCanvasWgt* m_canvas = nullptr;
    QTimer* m_thumbTimeout = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::shared_ptr<syshandler_thumb::ThumbSlot> m_slot;
};

namespace syshandler_thumb {
// Worker threads of the viewer's fallback that have not ended yet.
int fetchWorkersRunning();
} // namespace syshandler_thumb
