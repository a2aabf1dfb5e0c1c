#pragma once
// One card of the inspector: a header with the group's title (a press on it folds the card), the remark capacity and a
// transient status, and a body with one node per child of the group.

#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectornode.h"

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QVBoxLayout;

class InspectorGroupWidget : public InspectorNode {
    Q_OBJECT
public:
    InspectorGroupWidget(const inspector::Group& group, QWidget* parent = nullptr);
    ~InspectorGroupWidget() override;

    void updateFromGroup(const inspector::Group& group);
    QString remarkFilePath() const { return m_remarkFilePath; }
    void flushRemarks();
    void toggleCollapsed();
    void setCollapsed(bool c);
    bool isCollapsed() const { return m_collapsed; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* capacityLabel() const { return m_capacity; }
    QList<InspectorNode*> childNodes() const { return m_children; }

    void updateDPR(double dpr) override;
    QString nodeKey() const override { return m_id; }
    void setAltTextEnabled(bool on) override;
    void collectRows(QList<InspectorRow*>& rows) override;
    void saveUiState(QHash<QString, QVariant>& state) override;
    void restoreUiState(const QHash<QString, QVariant>& state) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void showStatusMessage(const QString& msg);
    void onCapacityState(const QString& text, int colorId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyStatusLabelStyle();
    void fadeStatus();

    QHBoxLayout* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_capacity = nullptr;
    QGraphicsOpacityEffect* m_statusEffect = nullptr;
    QPropertyAnimation* m_statusFade = nullptr;
    QTimer* m_statusTimer = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_main = nullptr;
    QList<InspectorNode*> m_children;
    bool m_collapsed = false;
    double m_dpr = 1.0;
    QString m_id;
    QString m_remarkFilePath;
};

// Null for a group without children.
InspectorGroupWidget* createInspectorGroupWidget(const inspector::Group& group, QWidget* parent);
// The node for a child by its tag; null for an unknown tag.
InspectorNode* createInspectorNode(const inspector::GroupChild& child, QWidget* parent);
