#pragma once
// The card column of the inspector, shared by the property window and the unknown-file viewer: one card per group,
// one key column for all rows, the alternate value text (Shift) shared by every live column, kept fold states, and
// the remark card of the shown file kept alive while documents of that file replace each other.

#include "viewers/unknown/core/inspectordocument.h"

#include <QHash>
#include <QVariant>
#include <QWidget>

class InspectorGroupWidget;
class InspectorNode;
class QVBoxLayout;

class InspectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit InspectorWidget(QWidget* parent = nullptr);
    ~InspectorWidget() override;

    void setDocument(const inspector::InspectorDocument& document);
    inspector::InspectorDocument document() const { return m_document; }
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void flushRemarks();
    void toggleAltText();
    void setAltToggleLatch(bool on) { m_altToggleLatch = on; }
    void setAltText(bool on);
    bool altText() const { return m_altText; }
    void setPersistUiState(bool on);
    void reloadPersistedState();
    QList<InspectorNode*> cards() const { return m_cards; }
    QHash<QString, QVariant> uiState() const { return m_uiState; }

    QSize sizeHint() const override;

signals:
    void sigCopyValue(const QString& value);
    void sigRemarkChanged(const QString& filePath, const QString& text);

private:
    void rebuild();
    InspectorGroupWidget* findReusableRemarkCard(const QString& path) const;
    void clearCards(QWidget* keep);
    void alignKeyColumn();
    void saveUiState();
    static QHash<QString, QVariant> loadUiState();
    static void applyAltText(InspectorWidget* widget, bool on);

    inspector::InspectorDocument m_document;
    QVBoxLayout* m_layout = nullptr;
    QList<InspectorNode*> m_cards;
    bool m_persistUiState = false;
    QHash<QString, QVariant> m_uiState;
    bool m_altText = false;
    bool m_altToggleLatch = false;
    double m_dpr = 1.0;
};
