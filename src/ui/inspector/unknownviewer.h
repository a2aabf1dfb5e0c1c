#pragma once
// The property page: the viewer for files that no other viewer takes. It shows the documents of the window's
// property inspector.

#include "core/viewerbase.h"

#include <QPointer>

class InspectorController;
class QLabel;

class UnknownViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit UnknownViewer(QWidget* parent = nullptr);
    ~UnknownViewer() override;

    QString getViewerName() override { return QStringLiteral("Unknown"); }
    QSize getPreferredSize() override { return {510, 430}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    void bindController(InspectorController* controller);
    void flushRemarks() {}
    QString shownText() const;

private:
    void refresh();

    QPointer<InspectorController> m_controller;
    QLabel* m_name = nullptr;
    QLabel* m_text = nullptr;
};
