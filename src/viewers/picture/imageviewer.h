#pragma once
// The built-in viewer "Image": picks the picture view for the file, runs the matching picture worker on its own
// thread, shows the preview as soon as it arrives (and, for still pictures, the full-size picture after it), and
// offers zoom, fit modes, rotation, flips, backgrounds, the minimap and frame control through actions and buttons.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/picture/imageview.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/picloadresult.h"

#include <QMap>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <future>
#include <memory>

class QLabel;
class QToolButton;
class SmallProgressWgt;

class ImageViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent = nullptr);
    ~ImageViewer() override;

    QString getViewerName() override { return QStringLiteral("Image"); }
    QSize getPreferredSize() override { return m_preferredSize; }
    void appendProperties() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    void init(QBoxLayout* content);
    void initActions();
    void initCtrlbar(QBoxLayout* layout);
    void startWorker();
    // The size the load will report, known early: the window is told while the viewer is still loading.
    void onViewerSizeKnown(QSize size);
    void onParsedWithResult(const PicLoadResult& result);
    void setFullImageState(int state);
    void updateChangeViewButton();
    QString fullImageStateText(int state) const;
    QString infoToolTip() const;
    QList<std::pair<QString, QString>> propertyRows() const;

    static void setBackgroundForAll(int kind);
    static int backgroundKind();
    // The view type of a file: sniffed for "apng" and "webp", else by suffix.
    static glim_image::ViewType viewTypeForFile(const QString& path, const QString& suffix);
    static ImageView* createImageView(int viewType, const ImageView::ContextData& data);
    // "%1×%2 (%3%)" of the shown size against the picture size; `out` stays as it was for unusable sizes.
    static void formatSizeLine(const QSize& shown, const QSize& picture, quint16 precision, QString& out);
    // The settings record every view gets, from the store (or the defaults without one).
    static ImageView::ContextData readContextData(bool isMainWnd);

    ImageView* view() const { return m_view; }
    glim_image::ViewType viewType() const { return m_viewType; }
    QAction* action(glim_image::Action id) const;
    int fullImageState() const { return m_fullImageState; }
    // The preview has been painted and gone to the screen: the worker's full pass may take the processors.
    bool isPreviewOnScreen() const { return m_previewShownMarked; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }
    SmallProgressWgt* progressRing() const { return m_progress; }
    QToolButton* changeViewButton() const;
    QToolButton* playButton() const { return m_playBtn; }
    QLabel* frameCounter() const { return m_frameLabel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportFailure(const QString& reason);
    // The raster worker's full pass waits for this: the preview has been painted and flushed to the screen.
    void markPreviewShown();
    // The picture is on screen: toolbar texts and the loaded state.
    void showLoaded();
    QString failureReason() const;
    QAction* makeAction(glim_image::Action id, const char* key, const char* text, bool checkable = false);

    QToolButton* m_playBtn = nullptr;
    QToolButton* m_changeViewBtnAnimated = nullptr;
    QLabel* m_frameLabel = nullptr;
    QToolButton* m_viewSourceBtn = nullptr;
    QToolButton* m_changeViewBtnSvg = nullptr;
    QToolButton* m_changeViewBtnRaster = nullptr;
    SmallProgressWgt* m_progress = nullptr;
    int m_fullImageState = 4;
    QLabel* m_sizeLabel = nullptr;
    QToolButton* m_rotateBtn = nullptr;
    QLabel* m_messageLabel = nullptr;
    QSize m_preferredSize;
    QSize m_pictureSize;
    QMap<QString, QString> m_meta;
    QString m_notice;
    ImageView* m_view = nullptr;
    glim_image::ViewType m_viewType = glim_image::VT_Raster;
    std::shared_ptr<std::atomic_bool> m_workerCancel = std::make_shared<std::atomic_bool>(false);
    // Kept until the preview is on screen; a viewer destroyed first releases the worker all the same.
    std::promise<void> m_previewShown;
    bool m_previewPaintPending = false;
    bool m_previewShownMarked = false;
    int m_theme = 0;
    double m_dpr = 1.0;
    bool m_failed = false;
    ViewerActionRegistry<glim_image::Action> m_actions{this};
};
