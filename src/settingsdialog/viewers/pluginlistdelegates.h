#pragma once
// The painters of the Viewers page's two lists: the installed table (name elided in the middle, a warning glyph for
// a plug-in that cannot be used, an update glyph when the catalog has a newer version, the row tinted by hover and
// selection) and the catalog list (the standard row shifted right for a glyph of installed or upgradable entries).
// A selected row always paints as active.

#include <QStyledItemDelegate>

// Item roles of the two lists.
namespace glim_settings_plugin::plugin_list {
enum Role : int {
    RowMapRole = Qt::UserRole + 1,       // installed table: the row's presentation map
    AvailableRole = Qt::UserRole + 2,    // installed table: the plug-in can be used
    UpdateRole = Qt::UserRole + 3,       // installed table: the catalog has a newer version
    LegacyRole = Qt::UserRole + 4,       // installed table: an older plug-in's row
    CatalogTitleRole = Qt::UserRole,     // catalog list: the title as stored
    InstallStateRole = Qt::UserRole + 1, // catalog list: CatalogInstallState
};
} // namespace glim_settings_plugin::plugin_list

class Delegate4PluginTable : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit Delegate4PluginTable(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void setDPR(double dpr) { m_dpr = dpr; }
    void setTheme(int theme) { m_theme = theme; }
    double dpr() const { return m_dpr; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double m_dpr = 1.0;
    int m_theme = 0;
};

class Delegate4Tag : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit Delegate4Tag(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
