#pragma once
// Shows and edits the remark of a file: saves 800 ms after the last keystroke and at once on Ctrl+Return, focus loss,
// flush and destruction; reports how full the remark is and shows save errors under the editor.

#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectornode.h"

class QLabel;
class QTimer;
class QVBoxLayout;
class RemarkTextEdit;

class InspectorRemarkWidget : public InspectorNode {
    Q_OBJECT
public:
    InspectorRemarkWidget(const inspector::Remark& remark, QWidget* parent = nullptr);
    ~InspectorRemarkWidget() override;

    void flushPendingSave();
    void updateRecord(const inspector::Remark& remark);
    void refreshCapacity();

    RemarkTextEdit* editor() const { return m_editor; }
    QLabel* hint() const { return m_hint; }
    QTimer* saveTimer() const { return m_saveTimer; }
    inspector::Remark record() const { return m_record; }

    void updateDPR(double dpr) override;
    QString nodeKey() const override { return m_record.id; }
    void setAltTextEnabled(bool) override {}
    void collectRows(QList<InspectorRow*>&) override {}
    void saveUiState(QHash<QString, QVariant>&) override {}
    void restoreUiState(const QHash<QString, QVariant>&) override {}

    static constexpr int remarkLimit = 8192;

private:
    void setHint(const QString& text, int colorId);
    void onTextChanged();
    void updateCapacity(const QString& text);
    void saveNow();
    void syncSiblings(const QString& text);

    inspector::Remark m_record;
    RemarkTextEdit* m_editor = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QTimer* m_saveTimer = nullptr;
    QString m_savedText;
    QString m_lastClipboardText;
    double m_dpr = 1.0;
    bool m_hasError = false;
};
