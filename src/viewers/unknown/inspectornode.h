#pragma once
// The base of every card and row of the inspector: the operations through which the card list drives its nodes and
// the signals through which nodes report upwards.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class InspectorRow;

// max(1, int(px × dpr + 0.5)): no inspector length ever becomes 0.
int scalePx(int px, double dpr);

class InspectorNode : public QWidget {
    Q_OBJECT
public:
    explicit InspectorNode(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void updateDPR(double dpr) = 0;
    virtual QString nodeKey() const = 0;
    virtual void setAltTextEnabled(bool on) = 0;
    virtual void collectRows(QList<InspectorRow*>& rows) = 0;
    virtual int contentWidthHint() const { return 0; }
    virtual void saveUiState(QHash<QString, QVariant>& state) = 0;
    virtual void restoreUiState(const QHash<QString, QVariant>& state) = 0;

signals:
    void sigCopyValue(const QString& value);
    void sigUiStateChanged();
    void sigStatusMessage(const QString& msg);
    void sigRemarkChanged(const QString& filePath, const QString& text);
    void sigCapacityState(const QString& text, int colorId);
};
