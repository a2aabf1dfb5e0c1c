#pragma once
// Stand-in for a built-in viewer family that is not built yet: registered under the family's real type name, it shows
// a short note and reports a failed load, so the window falls back to the next candidate and then the property page.

#include "framework/viewerbase.h"

class StandInViewer : public ViewerBase {
    Q_OBJECT
public:
    StandInViewer(const QString& typeName, QWidget* parent = nullptr);

    QString getViewerName() override { return m_typeName; }
    QSize getPreferredSize() override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

private:
    QString m_typeName;
};
