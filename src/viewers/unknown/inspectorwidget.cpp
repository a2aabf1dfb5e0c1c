/*
 * Turns an inspector document into a column of cards and keeps what the user set while documents
 * replace each other. A rebuild first secures the fold states, then drops the old cards, creates
 * the new ones and applies text mode, scale and fold state to them, and lastly aligns the key
 * column over all rows. The text mode is shared: a change is stored in the settings and pushed to
 * every live column through a static list. Fold states go to the settings only when persistence is
 * on; otherwise they live in this widget.
 */
#include "viewers/unknown/inspectorwidget.h"

#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "viewers/unknown/inspectorgroupwidget.h"
#include "viewers/unknown/inspectorrow.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Holds guarded pointers that own nothing: an entry turns null when its widget dies and is removed
// at the next purge.
QList<QPointer<InspectorWidget>>& inspectorLiveWidgets()
{
    static QList<QPointer<InspectorWidget>> widgets;
    return widgets;
}

void purgeLiveWidgets()
{
    inspectorLiveWidgets().removeIf([](const QPointer<InspectorWidget>& w) { return w.isNull(); });
}

bool readAltTextSetting()
{
    return SettingsHelper::instance()->getIni("Others/inspector_alt_text").toBool();
}

} // namespace

InspectorWidget::InspectorWidget(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->addStretch();
    purgeLiveWidgets();
    inspectorLiveWidgets().append(this);
    m_altText = readAltTextSetting();
}

InspectorWidget::~InspectorWidget()
{
    // Pending remark edits are saved while the cards and their connections are still whole.
    flushRemarks();
    // The cards are children and die later, in the base destructor; cut off here, they can no
    // longer signal into an object whose own part is gone.
    for (InspectorNode* card : std::as_const(m_cards))
        disconnect(card, nullptr, this, nullptr);
    // The guarded pointer is not yet null inside this destructor, so the purge alone would leave
    // the entry in place.
    inspectorLiveWidgets().removeAll(QPointer<InspectorWidget>(this));
    purgeLiveWidgets();
}

void InspectorWidget::setDocument(const inspector::InspectorDocument& document)
{
    m_document = document;
    rebuild();
}

// Matches on the file path as well as the key, so a card is never carried over to another file. An
// empty path matches nothing.
InspectorGroupWidget* InspectorWidget::findReusableRemarkCard(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    for (InspectorNode* card : m_cards)
        if (auto* group = qobject_cast<InspectorGroupWidget*>(card))
            if (group->nodeKey() == QLatin1String("remarks") && group->remarkFilePath() == path)
                return group;
    return nullptr;
}

// Empties both the list and the layout. The kept card leaves them too but stays a child of this
// widget, so the caller must add it again or delete it.
void InspectorWidget::clearCards(QWidget* keep)
{
    for (InspectorNode* card : std::as_const(m_cards))
        if (card != keep)
            card->deleteLater();
    m_cards.clear();
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != keep)
            w->deleteLater();
        // takeAt() hands the item over to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
}

void InspectorWidget::rebuild()
{
    if (m_persistUiState) {
        m_uiState = loadUiState();
    } else {
        // Merged over the earlier entries and read before the cards go. States of cards that are
        // absent from this document therefore survive until they appear again.
        for (InspectorNode* card : std::as_const(m_cards))
            card->saveUiState(m_uiState);
    }
    const auto remark = inspector::findDocumentRemarkRecord(m_document);
    const QString path = remark ? remark->path : QString();
    // Has to run before clearCards(), which empties the list being searched.
    InspectorGroupWidget* keep = findReusableRemarkCard(path);
    clearCards(keep);
    if (m_document.groups.isEmpty()) {
        if (keep)
            keep->deleteLater();
        m_layout->addStretch();
        return;
    }
    for (const inspector::Group& group : std::as_const(m_document.groups)) {
        InspectorGroupWidget* card = nullptr;
        if (group.id == QLatin1String("remarks") && keep) {
            // The reused card still has its connections from when it was created; connecting it
            // again would deliver each signal twice.
            keep->updateFromGroup(group);
            card = keep;
            // Marks the card as placed, so that the cleanup after the loop does not delete it.
            keep = nullptr;
        } else {
            card = createInspectorGroupWidget(group, this);
            if (card) {
                connect(card, &InspectorNode::sigCopyValue, this, &InspectorWidget::sigCopyValue);
                connect(card, &InspectorNode::sigRemarkChanged, this, &InspectorWidget::sigRemarkChanged);
                connect(card, &InspectorNode::sigUiStateChanged, this, [this] {
                    alignKeyColumn();
                    saveUiState();
                });
            }
        }
        if (!card)
            continue;
        card->setAltTextEnabled(m_altText);
        card->updateDPR(m_dpr);
        card->restoreUiState(m_uiState);
        m_cards.append(card);
        m_layout->addWidget(card, 0);
    }
    // A remarks card that found no group of its own is not left behind out of the layout.
    if (keep)
        keep->deleteLater();
    alignKeyColumn();
    m_layout->addStretch();
    updateGeometry();
}

void InspectorWidget::alignKeyColumn()
{
    QList<InspectorRow*> rows;
    for (InspectorNode* card : std::as_const(m_cards))
        card->collectRows(rows);
    const QFontMetricsF fm(font());
    int widest = 0;
    for (InspectorRow* row : std::as_const(rows))
        widest = qMax(widest, int(fm.horizontalAdvance(row->label())));
    // At scale 1, with 12 px of spare room, a widest label of 95 px gives 107, one of 60 is raised
    // to 100 and one of 180 is held at 140, where the rows elide it.
    const int width = qBound(scalePx(100, m_dpr), widest + scalePx(12, m_dpr), scalePx(140, m_dpr));
    for (InspectorRow* row : std::as_const(rows))
        row->setKeyWidth(width);
}

void InspectorWidget::updateDPR(double dpr)
{
    m_dpr = dpr;
    const int m = scalePx(20, dpr);
    m_layout->setContentsMargins(m, m, m, m);
    m_layout->setSpacing(0);
    for (InspectorNode* card : std::as_const(m_cards))
        card->updateDPR(dpr);
    alignKeyColumn();
}

void InspectorWidget::updateTheme(int)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, app_theme::getColor(64));
    // Rows give Base to their copy chips, so it matches Window and the chips blend into the
    // column.
    pal.setColor(QPalette::Base, app_theme::getColor(64));
    setPalette(pal);
}

void InspectorWidget::flushRemarks()
{
    for (InspectorNode* card : std::as_const(m_cards))
        if (auto* group = qobject_cast<InspectorGroupWidget*>(card))
            group->flushRemarks();
}

void InspectorWidget::toggleAltText()
{
    // One toggle per key press: the latch stays set until the owner clears it through
    // setAltToggleLatch(false).
    if (m_altToggleLatch)
        return;
    m_altToggleLatch = true;
    setAltText(!m_altText);
}

void InspectorWidget::setAltText(bool on)
{
    if (on == m_altText)
        return;
    m_altText = on;
    SettingsHelper::instance()->setIni("Others/inspector_alt_text", on);
    purgeLiveWidgets();
    // Iterates over a copy, so a column created or destroyed meanwhile does not disturb the loop.
    // This widget is in the list too and gets its update there.
    const auto widgets = inspectorLiveWidgets();
    for (const QPointer<InspectorWidget>& w : widgets)
        if (w)
            applyAltText(w, on);
}

// Applies the mode without writing the setting, so updating other columns does not start another
// round.
void InspectorWidget::applyAltText(InspectorWidget* widget, bool on)
{
    widget->m_altText = on;
    for (InspectorNode* card : std::as_const(widget->m_cards))
        card->setAltTextEnabled(on);
    widget->alignKeyColumn();
    // Exact values may wrap to a different number of lines; the layouts are activated now so the
    // new heights do not wait for the event loop.
    widget->m_layout->activate();
    widget->updateGeometry();
    if (QWidget* parent = widget->parentWidget()) {
        parent->updateGeometry();
        if (parent->layout())
            parent->layout()->activate();
    }
}

void InspectorWidget::setPersistUiState(bool on)
{
    if (on == m_persistUiState)
        return;
    m_persistUiState = on;
    reloadPersistedState();
}

void InspectorWidget::reloadPersistedState()
{
    if (!m_persistUiState)
        return;
    applyAltText(this, readAltTextSetting());
    m_uiState = loadUiState();
    for (InspectorNode* card : std::as_const(m_cards))
        card->restoreUiState(m_uiState);
    alignKeyColumn();
}

void InspectorWidget::saveUiState()
{
    if (!m_persistUiState)
        return;
    // Starts from nothing, unlike rebuild(): what gets written covers the cards shown now and no
    // earlier ones.
    m_uiState.clear();
    for (InspectorNode* card : std::as_const(m_cards))
        card->saveUiState(m_uiState);
    QVariantMap map;
    for (auto it = m_uiState.cbegin(); it != m_uiState.cend(); ++it)
        map.insert(it.key(), it.value());
    SettingsHelper::instance()->setIni("Others/inspector_state", map);
}

QHash<QString, QVariant> InspectorWidget::loadUiState()
{
    const QVariant value = SettingsHelper::instance()->getIni("Others/inspector_state");
    QHash<QString, QVariant> state;
    // A setting that is absent or of another type gives an empty state, and rows and subgroups
    // then fall back to their defaults.
    if (value.metaType().id() != QMetaType::QVariantMap)
        return state;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        state.insert(it.key(), it.value());
    return state;
}

QSize InspectorWidget::sizeHint() const
{
    return m_layout->sizeHint();
}
