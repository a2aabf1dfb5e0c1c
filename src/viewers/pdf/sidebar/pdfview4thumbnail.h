#pragma once
// The thumbnail strip of the sidebar: sizes the strip from its width, applies the theme, hands the file to the
// viewport's render server and says when the strip may be shown.

#include "viewers/pdf/pdfview/pdfview.h"

class PDFView4Thumbnail : public PDFView {
    Q_OBJECT
public:
    PDFView4Thumbnail(quint8 viewerIndex, int referenceWidth, QWidget* parent = nullptr);
    ~PDFView4Thumbnail() override;

    void loadFile(const QString& path, const QString& password) override;
    void updateTheme();
    void adjustToWidth();
    void selectPage(int page);
    void setVisibleRegions(const QList<VisiblePageRegion>& regions);
    void setShowMinimap(bool show);
    bool isShownOnce() const { return m_shownOnce; }
    void setInitialState(double scrollRatio, quint8 darkMode);
    int referenceWidth() const { return m_referenceWidth; }

signals:
    void sigReady2Show();
    // The page helper ended after serving pages; a new one starts when a page is next needed.
    void sigHelperEnded();
    // The new helper delivered its first page.
    void sigHelperBack();

protected:
    PDFView4Thumbnail(QLatin1String tag, PDFViewport* viewport, int referenceWidth, QWidget* parent);
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onLoadFileResult(bool ok);

    double m_pendingScrollRatio = 0;
    bool m_shownOnce = false;
    int m_referenceWidth = 250;
};
