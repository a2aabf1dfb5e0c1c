#pragma once
// What a viewer needs of the window's property inspector: its published document and where an edited remark goes.
// The window's controller implements it, so the viewer family stays below the window layer.

#include "viewers/unknown/core/inspectordocument.h"

#include <QObject>

class InspectorDocumentSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void onRemarkChanged(const QString& filePath, const QString& text) = 0;

signals:
    void sigDocumentChanged(const inspector::InspectorDocument& doc);
};
