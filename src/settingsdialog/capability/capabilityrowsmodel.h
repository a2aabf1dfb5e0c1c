#pragma once
// The list model of a capability page (Controls, Properties): its rows and the roles they answer alike, the filter
// that stops every drag, and the internal drag of one movable row, whose payload is the source row as one big-endian
// 32-bit integer under the page's own MIME type, within the block of movable rows. The page says which rows move,
// a row's state in words, what else a row answers and what a drop does.

#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilityrows.h"

#include <QAbstractListModel>
#include <QList>
#include <QMimeData>
#include <QStringList>

#include <optional>

template <class Item> class CapabilityRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return {};
        const Item& item = m_rows.at(index.row());
        if (const std::optional<QVariant> common = glim_settings_plugin::capability_rows::commonData(item, role, m_dpr))
            return *common;
        if (role == Qt::AccessibleDescriptionRole || role == CapabilityItemRole::StatusTextRole)
            return statusText(item);
        return rowData(item, role);
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(mimeType())}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        return CapabilityListHelper::rowDragData(indexes, mimeType());
    }
    // A movable row, dragged while no filter is active, onto or between the movable rows.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                         const QModelIndex& parent) const override
    {
        if (m_filterActive || action != Qt::MoveAction)
            return false;
        const std::optional<int> source = payloadRow(data);
        if (!source || *source < 0 || *source >= m_rows.size() || !isMovable(*source))
            return false;
        return glim_settings_plugin::capability_rows::dropLandsInBlock(row, parent, int(m_rows.size()), movable());
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return glim_settings_plugin::capability_rows::rowFlags(m_rows, index, m_filterActive, movable());
    }

    void setItems(const QList<Item>& rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    const QList<Item>& items() const { return m_rows; }
    void setEnabledForKey(const QString& key, bool enabled)
    {
        glim_settings_plugin::capability_rows::setEnabledForKey(*this, m_rows, key, enabled);
    }
    // While set, nothing is dragged or dropped.
    void setFilterActive(bool active) { m_filterActive = active; }
    bool isFilterActive() const { return m_filterActive; }

protected:
    virtual const char* mimeType() const = 0;
    // The row's state in words, also its accessible description.
    virtual QString statusText(const Item& item) const = 0;
    // A role that only this list answers; none by default.
    virtual QVariant rowData(const Item& item, int role) const
    {
        Q_UNUSED(item);
        Q_UNUSED(role);
        return {};
    }
    // Only asked about rows of the list.
    virtual bool isMovable(int row) const = 0;

    // The source row of a payload; none unless it is exactly one 32-bit integer.
    std::optional<int> payloadRow(const QMimeData* data) const
    {
        return CapabilityListHelper::rowDragPayload(data, mimeType());
    }
    int firstMovableRow() const
    {
        return glim_settings_plugin::capability_rows::firstMovableRow(int(m_rows.size()), movable());
    }
    int lastMovableRow() const
    {
        return glim_settings_plugin::capability_rows::lastMovableRow(int(m_rows.size()), movable());
    }
    // The row's place among the movable rows; -1 for a row that doesn't move.
    int ordinalOfRow(int row) const
    {
        return glim_settings_plugin::capability_rows::ordinalOfRow(row, int(m_rows.size()), movable());
    }

    QList<Item> m_rows;
    double m_dpr = 1.0;
    bool m_filterActive = false;

private:
    auto movable() const
    {
        return [this](int row) { return isMovable(row); };
    }
};
