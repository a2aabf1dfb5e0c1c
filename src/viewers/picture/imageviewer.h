#pragma once
// The built-in viewer "Image": picks the picture view for the file, runs the matching picture worker on its own
// thread, shows the preview as soon as it arrives (and, for still pictures, the full-size picture after it), and
// offers zoom, fit modes, rotation, flips, backgrounds, the minimap and frame control through actions (ImageActions)
// and buttons (ImageControls); ImageProperties words what it knows of the picture.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/picture/imageproperties.h"
#include "viewers/picture/imageview.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/picloadresult.h"

#include <QMap>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <future>
#include <memory>

class ImageActions;
class ImageControls;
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
    QString fullImageStateText(int state) const { return m_properties.fullImageStateText(state); }
    QString infoToolTip() const { return m_properties.infoToolTip(); }
    QList<std::pair<QString, QString>> propertyRows() const { return m_properties.propertyRows(); }

    static void setBackgroundForAll(int kind);
    static int backgroundKind();
    // The view type of a file: sniffed for "apng" and "webp", else by suffix.
    static glim_image::ViewType viewTypeForFile(const QString& path, const QString& suffix);
    static ImageView* createImageView(int viewType, const ImageView::ContextData& data);
    static void formatSizeLine(const QSize& shown, const QSize& picture, quint16 precision, QString& out)
    {
        ImageProperties::formatSizeLine(shown, picture, precision, out);
    }
    // The settings record every view gets, from the store (or the defaults without one).
    static ImageView::ContextData readContextData(bool isMainWnd);
    // A picture setting from the store; an empty text counts as unset.
    static QVariant setting(const char* key, const QVariant& fallback);

    ImageView* view() const { return m_view; }
    glim_image::ViewType viewType() const { return m_viewType; }
    QAction* action(glim_image::Action id) const;
    int fullImageState() const { return m_fullImageState; }
    QSize pictureSize() const { return m_pictureSize; }
    const QMap<QString, QString>& meta() const { return m_meta; }
    int theme() const { return m_theme; }
    // The preview has been painted and gone to the screen: the worker's full pass may take the processors.
    bool isPreviewOnScreen() const { return m_previewShownMarked; }
    QLabel* sizeLabel() const;
    QLabel* messageLabel() const { return m_messageLabel; }
    SmallProgressWgt* progressRing() const;
    QToolButton* changeViewButton() const;
    QToolButton* playButton() const;
    QLabel* frameCounter() const;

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

    // The viewer's children: the commands and the control bar's widgets.
    ImageActions* m_commands = nullptr;
    ImageControls* m_controls = nullptr;
    ImageProperties m_properties{this};
    int m_fullImageState = 4;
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
