#pragma once
// Paints the rows of the capability lists: section headers itself, capability rows through the style in two passes
// around a six-dot drag handle.

#include "settingsdialog/capability/capabilityitemrole.h"

#include <QStyledItemDelegate>

class CapabilityItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CapabilityItemDelegate(QObject* parent = nullptr);
    ~CapabilityItemDelegate() override;

    // Both only store; the view repaints on its own. Colours follow the application's current theme.
    void setDPR(double dpr) { m_dpr = dpr; }
    void setTheme(int theme) { m_theme = theme; }
    double dpr() const { return m_dpr; }
    int theme() const { return m_theme; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double m_dpr = 1.0;
    int m_theme = 0;
};
