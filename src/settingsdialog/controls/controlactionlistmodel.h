#pragma once
// The rows of the Controls page's list: two section headers, the built-in controls, plug-in controls, retained
// references, custom actions and the action being composed. Only plug-in controls and custom actions move, by an
// internal drag whose payload is the source row as one big-endian 32-bit integer; every move is expressed in
// "ordinals" (the place among the movable rows), so the pinned rows keep their places.

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

enum class ControlActionItemKind : qint32 {
    Section = 0,
    Builtin = 1,
    Canonical = 2,
    Retained = 3,
    Custom = 4,
    NewAction = 5
};

struct ControlActionListItem {
    ControlActionItemKind kind = ControlActionItemKind::Custom;
    QString title;
    QString rowId;
    QString key;
    QString description;
    QIcon icon;
    QString iconProgram; // the program whose icon the row waits for (read on a worker)
    bool builtin = false;
    bool pinned = false;
    bool section = false;
    bool enabled = true;
    bool showHandle = false;
};

class ControlActionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-glim-control-action-row";

    explicit ControlActionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setItems(const QList<ControlActionListItem>& rows);
    const QList<ControlActionListItem>& items() const { return m_rows; }
    void setDevicePixelRatio(double ratio);
    void setEnabledForKey(const QString& key, bool enabled);
    // The icon of the rows of that key (an icon read later than the rows were made).
    void setIconForKey(const QString& key, const QIcon& icon);
    // The icon that came for a program reaches the rows still waiting for it.
    void setIconForProgram(const QString& program, const QIcon& icon);
    void setFilterActive(bool active) { m_filterActive = active; }
    bool isFilterActive() const { return m_filterActive; }

    // Moves a movable row to the place of another movable row; false for any other pair.
    bool moveRowTo(int from, int to);

signals:
    void sigActionsReordered();

private:
    bool isMovable(int row) const;
    int firstMovableRow() const;
    int lastMovableRow() const;
    int ordinalOfRow(int row) const;
    int rowOfOrdinal(int ordinal) const;
    int movableCount() const;
    int dropTargetOrdinal(int from, int dest) const;
    void moveByOrdinal(int from, int toOrdinal);
    // The source row of a payload; empty unless it is exactly one 32-bit integer.
    std::optional<int> payloadRow(const QMimeData* data) const;

    QList<ControlActionListItem> m_rows;
    double m_dpr = 1.0;
    bool m_filterActive = false;
};
