#pragma once
// The rows of the Properties page's list: installed property plug-ins, which the user reorders by dragging, and
// retained references whose plug-in is unavailable, which keep their place. Answers the capability list roles.

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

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

class PropertyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-glim-property-row";

    explicit PropertyListModel(QObject* parent = nullptr);
    ~PropertyListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setItems(const QList<PropertyListItem>& items);
    const QList<PropertyListItem>& items() const { return m_items; }
    // Only stored: the next layout of the view takes the new row height.
    void setDevicePixelRatio(double ratio) { m_dpr = ratio; }
    double devicePixelRatio() const { return m_dpr; }
    void setEnabledForKey(const QString& key, bool enabled);
    // While set, nothing is dragged or dropped.
    void setFilterActive(bool active) { m_filterActive = active; }
    bool isFilterActive() const { return m_filterActive; }

signals:
    // Positions among the movable rows: the one the dragged row had, the one it has now.
    void sigPropertiesReordered(int fromIndex, int toIndex);

private:
    bool isMovable(int row) const;
    int firstMovableRow() const;
    int lastMovableRow() const;
    int ordinalOfRow(int row) const;
    // The source row of a payload; none unless it is exactly one 32-bit row.
    static std::optional<int> payloadRow(const QMimeData* data);

    QList<PropertyListItem> m_items;
    double m_dpr = 1.0;
    bool m_filterActive = false;
};
