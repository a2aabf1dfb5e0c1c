#pragma once
// The viewer of text files. It shows nothing itself: when loaded it picks the chunked view for files above the
// "Text/view_threshold" size and the featured view for the others, places it and forwards every operation to it.

#include "framework/viewerbase.h"

class TextViewerBase;

class TextViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    TextViewerBase* view() const { return m_view; }
    // The chunked view for a file of this size under the stored threshold setting.
    static bool chooseChunkedView(const QVariant& thresholdSetting, qint64 fileSize);

protected:
    void customEvent(QEvent* e) override;

private:
    TextViewerBase* m_view = nullptr;
};
