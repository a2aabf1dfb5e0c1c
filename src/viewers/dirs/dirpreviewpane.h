#pragma once

// The large preview of a folder item. Plain mode (the information panel) reads pictures synchronously. Rich mode
// reads pictures on a task thread and asks the shell thumbnailers for other files (at most four fetches in the
// process, abandoned after a time-out), falling back to the file's icon. Every request has a number and a cancel
// flag; a result is applied only while its request is still the current one.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

class QTimer;

namespace syshandler_thumb {
class ThumbSlot;
}

class DirPreviewPane : public QWidget {
    Q_OBJECT

public:
    enum class Page { None, Picture, Thumbnail, Icon };

    explicit DirPreviewPane(bool rich, QWidget* parent = nullptr);
    ~DirPreviewPane() override;

    bool showPath(const QString& path);
    bool isPreviewable(const QString& path) const;
    bool isPreviewable(const QString& path, QString& kind) const;
    void showIcon(const QString& path);
    // The folder's icon, margins trimmed, over a caption that counts its folders and files.
    void showFolderSummary(const QString& path, int folders, int files);
    static QString folderSummaryText(int folders, int files);
    QString shownCaption() const { return caption; }
    void updateDPR(double dpr);
    void updateTheme(int theme);

    const QImage& shownImage() const { return image; }
    QString shownPath() const { return path; }
    Page shownPage() const { return page; }
    quint64 currentRequest() const { return request; }
    // Shorter shell time-outs for the tests.
    void setShellTimeout(int ms) { shellTimeoutMs = ms; }
    // Task results that arrived for a request that was no longer current (tests).
    static int droppedResults();
    // Task threads that ran to their end (tests).
    static int finishedTasks();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    void cancelCurrent();
    void stopShellFetch();
    void loadPicture(const QString& path, quint64 req, const CancelFlag& flag);
    void loadPdfCover(const QString& path, quint64 req, const CancelFlag& flag);
    void applyPdf(const QString& path, const QImage& img, quint64 req, const CancelFlag& flag);
    void loadShellOrIconFallback(const QString& path, quint64 req, const CancelFlag& flag);
    void applyPicture(const QString& path, const QImage& img, quint64 req, const CancelFlag& flag);
    void applyShell(const QString& path, const QImage& img);
    void onShellTimeout(const QString& path, quint64 req, const CancelFlag& flag);
    void showIconPage(const QString& path, bool trim = false);
    void setPage(Page p, const QString& path, const QImage& img);
    QSize targetPixelSize() const;
    // Whether a result of that request may still be applied; counts the ones that may not.
    bool accepts(quint64 req, const CancelFlag& flag) const;

    bool rich = false;
    double ratio = 1.0;
    QImage image;
    QString path;
    QString caption;
    Page page = Page::None;
    quint64 request = 0;
    CancelFlag cancel;
    std::shared_ptr<syshandler_thumb::ThumbSlot> shellSlot;
    QTimer* shellTimer = nullptr;
    int shellTimeoutMs = 5000;
};
