#pragma once
// The rows of the Properties page's list: installed property plug-ins, which the user reorders by dragging, and
// retained references whose plug-in is unavailable, which keep their place. Answers the capability list roles.

#include "settingsdialog/capability/capabilityrowsmodel.h"

#include <QIcon>
#include <QList>
#include <QString>

enum class PropertyItemKind : qint32 { Canonical = 1, Retained = 2 };

struct PropertyListItem {
    PropertyItemKind kind = PropertyItemKind::Canonical;
    QString title;
    QString rowId;
    QString key; // extension id
    QString description;
    QIcon icon;
    bool builtin = true; // exposed through the Builtin role only
    bool pinned = false; // never dragged
    bool section = false;
    bool enabled = true;
};

class PropertyListModel : public CapabilityRowsModel<PropertyListItem> {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-glim-property-row";

    explicit PropertyListModel(QObject* parent = nullptr);
    ~PropertyListModel() override;

    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Only stored: the next layout of the view takes the new row height.
    void setDevicePixelRatio(double ratio) { m_dpr = ratio; }
    double devicePixelRatio() const { return m_dpr; }

signals:
    // Positions among the movable rows: the one the dragged row had, the one it has now.
    void sigPropertiesReordered(int fromIndex, int toIndex);

protected:
    const char* mimeType() const override { return kMimeType; }
    QString statusText(const PropertyListItem& item) const override;
    bool isMovable(int row) const override;
};
