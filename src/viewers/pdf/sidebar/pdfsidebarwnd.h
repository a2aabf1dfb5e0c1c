#pragma once
// The panel beside the PDF page view: thumbnails, the outline and the annotated pages, each behind a tab button that
// shows once its content exists. Nothing loads before the first show; page choices leave through sigSwitchPage.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdfviewtypes.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QWidget>

class PDFOutline;
class PDFView4Annot;
class PDFView4Thumbnail;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class SubTask;

enum class PdfSidebarTab : quint8 {
    Thumbnails = 1,
    Outline = 2,
    Annotated = 3,
};

struct PdfSidebarState {
    quint8 tabType = 2;
    double thumbnailScrollRatio = 0;
    double outlineScrollRatio = 0;
    double annotScrollRatio = 0;
    bool dark = false;
    bool minimap = true;
    QList<QSize> pageSizes;
};

// Page indices from the annotation helper's output: one decimal number a line; bad lines are logged and skipped.
QList<int> parseAnnotatedPages(const QByteArray& data);

class PDFSidebarWnd : public QWidget {
    Q_OBJECT
public:
    PDFSidebarWnd(quint8 viewerIndex, const QString& path, const QString& password, QWidget* parent = nullptr);
    ~PDFSidebarWnd() override;

    void updateDPR(double ratio);
    void updateTheme(int theme);
    void setColorMode(bool dark);
    void setMinimapVisible(bool visible);
    bool isMinimapVisible() const { return m_state.minimap; }
    // Annotations on or off, as the viewer last switched them.
    void setAnnotVisible(bool visible) { m_annotVisible = visible; }
    bool isAnnotVisible() const { return m_annotVisible; }
    void setVisiblePageRegions(const QList<VisiblePageRegion>& regions);
    quint8 currentTabType() const;
    double thumbnailScrollPos() const;
    double outlineScrollPos() const;
    double annotScrollPos() const;
    void restoreState(quint8 tabType, double thumbnailRatio, double outlineRatio, double annotRatio, bool dark,
                      const QList<QSize>& pageSizes);
    void reloadWithPassword(const QString& password, const QList<QSize>& pageSizes);
    void locateInThumbnail(int page);
    void onCurPageChanged(int page);

    PDFView4Thumbnail* thumbnailView() const { return m_thumbnail; }
    PDFOutline* outlineTree() const;
    PDFView4Annot* annotView() const;
    QToolButton* navButton(PdfSidebarTab tab) const;
    const PdfSidebarState& state() const { return m_state; }
    static double scrollRatio(const QScrollBar* bar);

    // What the thumbnails page says after its page helper ended.
    static QString helperEndedText();

signals:
    void sigSwitchPage(int page);
    void sigSidebarTabChanged(int tab_type);
    void sigThumbnailLoaded();
    // The thumbnails' page helper ended; the panel says so and starts a new one when pages are needed.
    void sigHelperEnded();

public slots:
    void onNavBtnToggled(int btn_id, bool checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void ensureLoaded();
    void initThumbnail();
    void initOutline();
    void initAnnot();
    void onThumbnailReady();
    void onReadBookmarksDataReady(const QList<PdfBookmarkNode>& bookmarks);
    void onAnnotHelperProFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void updateNavIcons();
    void updateNavButtons(bool animated);
    QWidget* pageForButton(QAbstractButton* button) const;
    QLabel* loadingLabel(PdfSidebarTab tab) const;
    static QString loadingText();

    PdfSidebarState m_state;
    bool m_annotVisible = false;
    quint8 m_viewerIndex = 0;
    QString m_path;
    QString m_password;
    PDFView4Thumbnail* m_thumbnail = nullptr;
    QPointer<SubTask> m_annotTask;
    double m_dpr = 1.0;
    QVariantAnimation* m_widthAnimation = nullptr;
    QList<QToolButton*> m_navButtons;
    int m_pendingLocatePage = -1;
    QButtonGroup* m_group = nullptr;
    bool m_readyConnected = false;

    // The form.
    QGridLayout* m_gridLayout = nullptr;
    QWidget* m_widgetNav = nullptr;
    QHBoxLayout* m_navLayout = nullptr;
    QStackedWidget* m_stacked = nullptr;
    QWidget* m_pageOutline = nullptr;
    QWidget* m_pageAnnoted = nullptr;
    QWidget* m_pageThumbnail = nullptr;
    QLabel* m_labelOutline = nullptr;
    QLabel* m_labelAnnot = nullptr;
    QLabel* m_labelThumb = nullptr;
    QToolButton* m_btnThumbnail = nullptr;
    QToolButton* m_btnOutline = nullptr;
    QToolButton* m_btnAnnoted = nullptr;
};
