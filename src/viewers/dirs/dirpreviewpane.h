#pragma once

// The large preview of a folder item. Plain mode (the information panel) shows a picture's icon while a task thread
// reads the picture (sigPreviewFailed when it can't be read) and text files as their icon, then their text. Rich mode
// (the gallery) reads pictures and PDF covers on task threads at the pane's pixel size and reads them again when the
// pane grows, and asks the shell thumbnailers for other files (at most four fetches in the process, abandoned after a
// time-out), falling back to the file's icon. Every request has a number and a cancel flag; a result is applied only
// while its request is still the current one.

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

class PreviewCanvasWgt;
class QStackedLayout;
class QTimer;
class SimpleView;

namespace syshandler_thumb {
class ThumbSlot;
}

class DirPreviewPane : public QWidget {
    Q_OBJECT
public:
    enum class Page { None, Picture, Thumbnail, Icon, Text };

    explicit DirPreviewPane(bool rich, QWidget* parent = nullptr);
    ~DirPreviewPane() override;

    bool showPath(const QString& path);
    bool isPreviewable(const QString& path) const;
    bool isPreviewable(const QString& path, QString& kind) const;
    void showIcon(const QString& path);
    // The folder's icon, margins trimmed, over a caption that counts its folders and files.
    void showFolderSummary(const QString& path, int folders, int files);
    static QString folderSummaryText(int folders, int files);
    void updateDPR(double dpr);
    void updateTheme(int theme);

    QString shownCaption() const;
    const QImage& shownImage() const;
    QString shownPath() const { return path; }
    Page shownPage() const { return page; }
    quint64 currentRequest() const { return request; }
    PreviewCanvasWgt* canvasWidget() const { return canvas; }
    SimpleView* textPage() const { return textView; }
    // The growth reload as the tests see it: a pending pause, how often it was checked, the size last loaded.
    bool isReloadPending() const;
    int reloadChecks() const { return reloadCheckCount; }
    QSize loadedPixelSize() const { return loadedSize; }
    // Shorter shell time-outs for the tests.
    void setShellTimeout(int ms) { shellTimeoutMs = ms; }
    // Task results that arrived for a request that was no longer current (tests).
    static int droppedResults();
    // Task threads that ran to their end (tests).
    static int finishedTasks();

signals:
    // Plain mode: the picture shown by the current request could not be read.
    void sigPreviewFailed(const QString& path);

private:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    void newRequest();
    void cancelCurrent();
    void stopShellFetch();
    void resetReloadState();
    void loadPlainPicture(const QString& path, quint64 req, const CancelFlag& flag);
    void loadPictureLadder(const QString& path, quint64 req, const CancelFlag& flag);
    void loadPdfCover(const QString& path, quint64 req, const CancelFlag& flag);
    void loadShellOrIconFallback(const QString& path, quint64 req, const CancelFlag& flag);
    void applyPictureResult(const QString& path, const QImage& img, const QSize& target);
    void applyPdfResult(const QString& path, const QImage& img, const QSize& target, quint64 req,
                        const CancelFlag& flag);
    void applyShellResult(const QString& path, const QImage& img);
    void onShellTimeout(const QString& path, quint64 req, const CancelFlag& flag);
    void startIconRequest(const QString& path, bool trim);
    // iconSource names the file whose type gives the icon when it is not the path itself (cloud placeholders).
    void showIconPage(const QString& path, bool trim = false, const QString& iconSource = QString());
    void showImagePage(Page p, const QString& path, const QImage& img);
    void onCanvasResized();
    void reloadIfLarger();
    void ensureTextView();
    void showText(const QString& path, quint64 req);
    void startTextParse(const QString& path);
    void onTextReady(bool ready);
    QSize targetPixelSize() const;
    // Whether a result of that request may still be applied; counts the ones that may not.
    bool accepts(quint64 req, const CancelFlag& flag) const;

    bool rich = false;
    double ratio = 1.0;
    int theme = 0;
    PreviewCanvasWgt* canvas = nullptr;
    SimpleView* textView = nullptr;
    QStackedLayout* stack = nullptr;
    quint64 request = 0;
    CancelFlag cancel;
    std::shared_ptr<syshandler_thumb::ThumbSlot> shellSlot;
    QTimer* shellTimer = nullptr;
    int shellTimeoutMs = 5000;
    QString reloadablePath;
    QSize loadedSize{-1, -1};
    bool naturalSize = false;
    QTimer* resizeTimer = nullptr;
    int reloadCheckCount = 0;
    QString parsingPath;
    QString wantedTextPath;
    quint64 textRequest = 0;
    bool parsing = false;
    QString path;
    Page page = Page::None;
};
