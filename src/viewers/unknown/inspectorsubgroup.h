/*
 * Splits the block into a title that knows nothing of folding and a subgroup that owns the fold
 * state. The title turns its chevron to the position it is told and calls a handler on a click;
 * the subgroup supplies that handler and passes scale, alternate text and saved state on to its
 * content.
 */
#pragma once
// A titled, foldable block of rows and charts inside a group card; the chevron turns, the body switches at once.

#include "uikit/widgets/hovertracked.h"
#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectornode.h"

#include <functional>

class QVariantAnimation;
class QVBoxLayout;

class InspectorSubgroupTitle : public HoverTracked<QWidget> {
    Q_OBJECT
public:
    explicit InspectorSubgroupTitle(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setClickHandler(std::function<void()> handler) { m_onClick = std::move(handler); }
    void updateDPR(double dpr);
    void animateArrow(double from, double to);
    void setArrowProgress(double p);
    double arrowProgress() const { return m_progress; }
    void stopAnimation();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // May be empty; clicks then fall through to the parent.
    std::function<void()> m_onClick;
    QString m_text;
    int m_arrowWidth = 0;
    double m_dpr = 1.0;
    // Starts at 1, open, to match m_collapsed = false in the subgroup. The two defaults must
    // agree, because setCollapsed() does nothing for an unchanged state and would not correct the
    // chevron.
    double m_progress = 1.0;
    QVariantAnimation* m_animation = nullptr;
};

class InspectorSubgroup : public InspectorNode {
    Q_OBJECT
public:
    InspectorSubgroup(const inspector::Subgroup& subgroup, QWidget* parent = nullptr);

    // The path for a user's click: the one of these three that emits sigUiStateChanged. The two
    // setters below change the state silently and return early when it is already set.
    void toggleCollapsed();
    void setCollapsed(bool c);
    void setCollapsedAnimated(bool c);
    bool isCollapsed() const { return m_collapsed; }
    InspectorSubgroupTitle* title() const { return m_title; }
    QWidget* body() const { return m_body; }

    void updateDPR(double dpr) override;
    QString nodeKey() const override { return m_id; }
    void setAltTextEnabled(bool on) override;
    void collectRows(QList<InspectorRow*>& rows) override;
    void saveUiState(QHash<QString, QVariant>& state) override;
    void restoreUiState(const QHash<QString, QVariant>& state) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    InspectorSubgroupTitle* m_title = nullptr;
    QWidget* m_body = nullptr;
    // Plain pointers for iteration; the widgets belong to m_body through Qt's parent ownership.
    QList<InspectorRow*> m_rows;
    QList<InspectorNode*> m_charts;
    QVBoxLayout* m_layout = nullptr;
    bool m_collapsed = false;
    double m_dpr = 1.0;
    QString m_id;
};
