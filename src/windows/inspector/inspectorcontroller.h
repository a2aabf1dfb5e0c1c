#pragma once
// Gathers the properties of the file one preview window shows (basic facts, remark, 7-Zip's header details of
// programs, property plug-ins, the helper's hashes and folder statistics, the viewer's rows), drops late results for
// a file no longer shown, merges the rest into one document and publishes it after every change. It also owns the
// window's property window.

#include "plugins/propertycapabilityhandler.h"
#include "plugins/propertyscriptresult.h"
#include "services/sevenziprunner.h"
#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/core/inspectordocumentsource.h"
#include "windows/inspector/inspectorwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <memory>
#include <optional>

class AfterPaint;
class InspectorWindow;
class PropertyOverlayPresenter;
class WndOptions;

namespace inspector {
using Rows = QList<std::pair<QString, QString>>;
}

class InspectorController : public InspectorDocumentSource {
    Q_OBJECT
public:
    explicit InspectorController(WndOptions* options, QObject* parent = nullptr);
    ~InspectorController() override;

    void initPropertyCapability(QObject* extensionState);
    void asyncLoad();
    // asyncLoad once `window` has painted a frame after releaseDeferredLoad(), or after `fallbackMs`: a viewer's own
    // page does not show the properties, and their read competes with its first frame for the processor.
    void deferLoad(QWidget* window, int fallbackMs);
    void releaseDeferredLoad();
    bool isLoadDeferred() const;
    void appendExtendedProperties(const QString& path, const inspector::Rows& rows, inspector::ItemKind kind);
    void appendFileProperty4Viewer(const QString& path, const inspector::Rows& rows);
    void appendDocumentProperties(inspector::SectionKind section, inspector::ItemKind kind, const inspector::Rows& rows,
                                  const QString& title, const QHash<QString, QImage>& images);
    void resetPluginProperties();
    void clearSources();

    // The property window side. The window is made by its first showWindow (or by initWindow); until then the
    // window's calls only keep what they are given for it.
    void initWindow();
    void hideAndClear();
    void flushRemarks();
    bool showWindow(const QRect& area);
    void updateDPR(double ratio);
    void updateTheme(int theme);
    bool isPropertyButtonChecked() const;
    void updateShortcut();

    inspector::InspectorDocument document() const { return m_document; }
    inspector::Rows extendedRows() const { return inspector::groupRows(m_document, QStringLiteral("extended")); }
    inspector::Rows viewerRows() const { return inspector::groupRows(m_document, QStringLiteral("viewer")); }
    InspectorWindow* window() const { return m_window; }
    QAction* toggleAction() const { return m_toggleAction; }
    PropertyOverlayPresenter* presenter() const { return m_presenter; }
    // Whether a header listing runs (its report has not come yet).
    bool detailsRunning() const { return m_detailsRunning; }
    QRect area() const { return m_area; }

    // Starts the 7-Zip header listing of a program or library (normally from the basic reply).
    void startDetailsJob(const QString& path);
    PropertyCapabilityHandler* propertyHandler() const { return m_propertyHandler; }
    void setDetailsTimeLimit(int ms) { m_detailsTimeLimitMs = ms; }
    // The 7-Zip program the details listing runs; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_sevenZipProgram = program; }

public slots:
    void onRemarkChanged(const QString& filePath, const QString& text) override;
    void onPropertyExtensionFinished(const PropertyScriptResult& result);

signals:
    void sigClosePreview();

private:
    friend class TestInspectorController;
    void publishDocument();
    bool isCurrentPath(const QString& path) const;
    QString currentPath() const;
    void requestPluginProperties(const QFileInfo& file);
    void startRemarkTask(const QString& path, bool forceReadOnly);
    void onBasicReply(inspector::InspectorDocument document, bool details, QString path);
    void onDetailsEnded(const QString& path, const glim_core::sevenzip::Outcome& outcome);
    void stopDetailsJob();
    void onRemarkGroup(const QString& path, const inspector::Group& group);
    void mergeGroup(const inspector::Group& group);
    void closeWindow();
    void onDocumentForWindow();
    void syncWindowDocument();
    bool eventFilter(QObject* watched, QEvent* event) override;

    inspector::InspectorDocument m_document;
    bool m_basicLoaded = false;
    std::optional<inspector::Group> m_pendingRemarks;
    glim_core::sevenzip::Pending m_detailsRun;
    quint64 m_detailsGeneration = 0; // tells the report of a replaced listing from the current one
    bool m_detailsRunning = false;
    std::shared_ptr<std::atomic<bool>> m_alive;
    WndOptions* m_options = nullptr;
    QObject* m_extensionState = nullptr;
    QPointer<PropertyCapabilityHandler> m_propertyHandler;
    QPointer<AfterPaint> m_deferredLoad;
    int m_detailsTimeLimitMs = 10000;
    QString m_sevenZipProgram;

    PropertyOverlayPresenter* m_presenter = nullptr;
    QRect m_area;
    QPointer<InspectorWindow> m_window;
    double m_dpr = 0;  // the last updateDPR, for a window made later
    int m_theme = -1;  // the last updateTheme, likewise
    QPointer<QAction> m_toggleAction;
    // The hidden window's widget has not had the latest document yet; it gets it when the window is shown.
    bool m_windowStale = false;
};
