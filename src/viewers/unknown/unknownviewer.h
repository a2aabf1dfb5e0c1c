#pragma once
// The viewer for files that no other viewer takes: its whole preview is the property inspector of the window.

#include "framework/viewerbase.h"
#include "viewers/unknown/core/inspectordocument.h"

#include <optional>

#include <QPointer>

class InspectorDocumentSource;
class InspectorWidget;

class UnknownViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit UnknownViewer(QWidget* parent = nullptr);
    ~UnknownViewer() override;

    void bindController(InspectorDocumentSource* controller);
    void flushRemarks();
    InspectorWidget* inspectorWidget() const { return m_widget; }
    // What the page shows, as text.
    QString shownText() const;

    QString getViewerName() override { return QStringLiteral("Unknown"); }
    QSize getPreferredSize() override;
    void onCopyTriggered() override {}
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    InspectorWidget* m_widget = nullptr;
    QPointer<InspectorDocumentSource> m_controller;
    // A document published before the widget exists is shown once it does.
    std::optional<inspector::InspectorDocument> m_early;
};
