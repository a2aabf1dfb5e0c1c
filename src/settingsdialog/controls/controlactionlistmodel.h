#pragma once
// The rows of the Controls page's list: two section headers, the built-in controls, plug-in controls, retained
// references, custom actions and the action being composed. Only plug-in controls and custom actions move, by an
// internal drag whose payload is the source row as one big-endian 32-bit integer; every move is expressed in
// "ordinals" (the place among the movable rows), so the pinned rows keep their places.

#include "settingsdialog/capability/capabilityrowsmodel.h"

#include <QIcon>
#include <QList>
#include <QString>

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

class ControlActionListModel : public CapabilityRowsModel<ControlActionListItem> {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-glim-control-action-row";

    explicit ControlActionListModel(QObject* parent = nullptr);

    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void setDevicePixelRatio(double ratio);
    // The icon of the rows of that key (an icon read later than the rows were made).
    void setIconForKey(const QString& key, const QIcon& icon);
    // The icon that came for a program reaches the rows still waiting for it.
    void setIconForProgram(const QString& program, const QIcon& icon);

    // Moves a movable row to the place of another movable row; false for any other pair.
    bool moveRowTo(int from, int to);

signals:
    void sigActionsReordered();

protected:
    const char* mimeType() const override { return kMimeType; }
    QString statusText(const ControlActionListItem& item) const override;
    QVariant rowData(const ControlActionListItem& item, int role) const override;
    bool isMovable(int row) const override;

private:
    int rowOfOrdinal(int ordinal) const;
    int movableCount() const;
    int dropTargetOrdinal(int from, int dest) const;
    void moveByOrdinal(int from, int toOrdinal);
};
