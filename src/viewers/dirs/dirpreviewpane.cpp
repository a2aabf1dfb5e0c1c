#include "viewers/dirs/dirpreviewpane.h"

#include "settings/settingshelper.h"
#include "ui/themes/apptheme.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdfrecentstate.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

constexpr qint64 kDefaultReadLimit = 157286400;
std::atomic<int> g_dropped{0};
std::atomic<int> g_finished{0};

QVariant ini(const char* key)
{
    SettingsHelper* s = SettingsHelper::instance();
    return s ? s->getIni(QLatin1String(key)) : QVariant();
}

// Reads a picture fitted into target (never enlarged), bounded by the file size limit; null on failure.
QImage readPicture(const QString& path, const QSize& target, qint64 limit)
{
    const QFileInfo info(path);
    if (limit > 0 && info.size() > limit)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && target.isValid() &&
        (natural.width() > target.width() || natural.height() > target.height()))
        reader.setScaledSize(natural.scaled(target, Qt::KeepAspectRatio));
    return reader.read();
}

bool isPictureSuffix(const QString& suffix)
{
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix.toLower().toLatin1());
}

// Runs the task on a thread of its own that deletes itself; false when the thread did not start.
template <typename Task> bool startTask(Task&& task)
{
    QThread* thread = QThread::create([work = std::forward<Task>(task)]() mutable {
        work();
        ++g_finished;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    if (!thread->isRunning() && !thread->isFinished()) {
        thread->deleteLater();
        return false;
    }
    return true;
}

// The bounding box of the pixels that are not (nearly) transparent; the image itself when there are none.
QImage trimTransparentMargins(const QImage& image)
{
    if (image.isNull())
        return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 10) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    if (right < 0)
        return image;
    return argb.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

// The cover page fitted to the target (enlarged or reduced); null for documents that cannot be opened.
QImage renderPdfCover(const QString& path, const QSize& target, int pageIndex, const std::atomic_bool& cancel)
{
    if (cancel.load() || target.isEmpty())
        return {};
    QPdfium doc(QLatin1String("dir_preview"));
    doc.prepare();
    if (doc.loadFile(path, QString()) != QPdfium::Success)
        return {};
    const int pages = doc.pageCount();
    if (pages <= 0 || cancel.load())
        return {};
    const int page = qBound(0, pageIndex, pages - 1);
    const QSize points = doc.pageSize(page);
    if (points.isEmpty())
        return {};
    return doc.page(unsigned(page), points.scaled(target, Qt::KeepAspectRatio), false, 0);
}

} // namespace

DirPreviewPane::DirPreviewPane(bool richMode, QWidget* parent) : QWidget(parent), rich(richMode)
{
    setFocusPolicy(Qt::NoFocus);
}

DirPreviewPane::~DirPreviewPane()
{
    cancelCurrent();
}

int DirPreviewPane::droppedResults()
{
    return g_dropped.load();
}

int DirPreviewPane::finishedTasks()
{
    return g_finished.load();
}

bool DirPreviewPane::isPreviewable(const QString& p) const
{
    QString kind;
    return isPreviewable(p, kind);
}

bool DirPreviewPane::isPreviewable(const QString& p, QString& kind) const
{
    kind = QStringLiteral("Unknown");
    const QFileInfo info(p);
    if (p.isEmpty() || !info.isFile() || !isPictureSuffix(info.suffix()))
        return false;
    kind = QStringLiteral("Image");
    return true;
}

void DirPreviewPane::cancelCurrent()
{
    if (cancel)
        cancel->store(true, std::memory_order_relaxed);
    stopShellFetch();
}

void DirPreviewPane::stopShellFetch()
{
    if (shellTimer)
        shellTimer->stop();
    // The slot itself stays with the shell task until its call returns, so hung thumbnailers cannot pile up.
    shellSlot.reset();
}

QSize DirPreviewPane::targetPixelSize() const
{
    const QSize base = size().isEmpty() ? QSize(1920, 1920) : size();
    const double r = devicePixelRatioF();
    return {int(std::lround(base.width() * r)), int(std::lround(base.height() * r))};
}

bool DirPreviewPane::accepts(quint64 req, const CancelFlag& flag) const
{
    if (flag->load() || req != request) {
        ++g_dropped;
        return false;
    }
    return true;
}

bool DirPreviewPane::showPath(const QString& p)
{
    if (p.isEmpty())
        return false;
    cancelCurrent();
    ++request;
    cancel = std::make_shared<std::atomic_bool>(false);
    if (!rich) {
        if (!isPreviewable(p))
            return false;
        const QVariant limit = ini("Image/max_read_size");
        const QImage img = readPicture(p, targetPixelSize(), limit.isValid() ? limit.toLongLong() : kDefaultReadLimit);
        if (img.isNull())
            return false;
        setPage(Page::Picture, p, img);
        return true;
    }
    const QFileInfo info(p);
    if (!info.exists())
        return false;
    if (info.isDir()) {
        showIconPage(p);
        return true;
    }
    if (isPictureSuffix(info.suffix()))
        loadPicture(p, request, cancel);
    else if (info.suffix().compare(u"pdf", Qt::CaseInsensitive) == 0)
        loadPdfCover(p, request, cancel);
    else
        loadShellOrIconFallback(p, request, cancel);
    return true;
}

void DirPreviewPane::showIcon(const QString& p)
{
    cancelCurrent();
    ++request;
    cancel = std::make_shared<std::atomic_bool>(false);
    showIconPage(p);
}

QString DirPreviewPane::folderSummaryText(int folders, int files)
{
    if (folders <= 0 && files <= 0)
        return trDirViewer("Empty folder");
    const QLocale locale = QLocale::system();
    const QString folderPart =
        folders == 1 ? trDirViewer("1 folder") : trDirViewer("%1 folders").arg(locale.toString(folders));
    const QString filePart = files == 1 ? trDirViewer("1 file") : trDirViewer("%1 files").arg(locale.toString(files));
    return folderPart + QStringLiteral("  \u00B7  ") + filePart;
}

void DirPreviewPane::showFolderSummary(const QString& p, int folders, int files)
{
    cancelCurrent();
    ++request;
    cancel = std::make_shared<std::atomic_bool>(false);
    showIconPage(p, true);
    caption = folderSummaryText(folders, files);
    update();
}

void DirPreviewPane::loadPicture(const QString& p, quint64 req, const CancelFlag& flag)
{
    const QVariant limitValue = ini("Image/max_read_size");
    const qint64 limit = limitValue.isValid() ? limitValue.toLongLong() : kDefaultReadLimit;
    const QSize target = targetPixelSize();
    QPointer<DirPreviewPane> self(this);
    const bool started = startTask([self, p, req, flag, limit, target] {
        const QImage img = flag->load() ? QImage() : readPicture(p, target, limit);
        if (flag->load() || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, p, req, flag, img] {
            if (self)
                self->applyPicture(p, img, req, flag);
        });
    });
    if (!started)
        loadShellOrIconFallback(p, req, flag);
}

void DirPreviewPane::loadPdfCover(const QString& p, quint64 req, const CancelFlag& flag)
{
    const QSize target = targetPixelSize();
    const int pageIndex = pdfRecentSelectedPage(p);
    QPointer<DirPreviewPane> self(this);
    const bool started = startTask([self, p, req, flag, target, pageIndex] {
        const QImage img = renderPdfCover(p, target, pageIndex, *flag);
        if (flag->load() || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, p, req, flag, img] {
            if (self)
                self->applyPdf(p, img, req, flag);
        });
    });
    if (!started)
        loadShellOrIconFallback(p, req, flag);
}

void DirPreviewPane::applyPdf(const QString& p, const QImage& img, quint64 req, const CancelFlag& flag)
{
    if (!accepts(req, flag))
        return;
    if (img.isNull()) {
        loadShellOrIconFallback(p, req, flag);
        return;
    }
    setPage(Page::Picture, p, img);
}

void DirPreviewPane::applyPicture(const QString& p, const QImage& img, quint64 req, const CancelFlag& flag)
{
    if (!accepts(req, flag))
        return;
    if (img.isNull()) {
        loadShellOrIconFallback(p, req, flag);
        return;
    }
    setPage(Page::Picture, p, img);
}

void DirPreviewPane::loadShellOrIconFallback(const QString& p, quint64 req, const CancelFlag& flag)
{
    const QVariant fallback = ini("SystemViewer/thumbnail_fallback");
    if (fallback.isValid() && !fallback.toBool()) {
        showIconPage(p);
        return;
    }
    std::shared_ptr<syshandler_thumb::ThumbSlot> slot = syshandler_thumb::tryAcquireSlot();
    if (!slot) {
        showIconPage(p);
        return;
    }
    shellSlot = slot;
    if (!shellTimer) {
        shellTimer = new QTimer(this);
        shellTimer->setSingleShot(true);
    } else {
        shellTimer->stop();
        shellTimer->disconnect();
    }
    connect(shellTimer, &QTimer::timeout, this, [this, p, req, flag] { onShellTimeout(p, req, flag); });
    shellTimer->start(shellTimeoutMs);
    QPointer<DirPreviewPane> self(this);
    const bool started = startTask([self, p, req, flag, slot]() mutable {
        QImage img;
        if (!flag->load())
            img = syshandler_thumb::fetchShellThumbnail(p, flag.get(), 1024);
        // The call has returned: the slot is free for the next fetch.
        slot->release();
        slot.reset();
        if (flag->load() || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, p, req, flag, img] {
            if (self && self->accepts(req, flag))
                self->applyShell(p, img);
        });
    });
    if (!started) {
        slot->release();
        stopShellFetch();
        showIconPage(p);
    }
}

void DirPreviewPane::applyShell(const QString& p, const QImage& img)
{
    stopShellFetch();
    if (img.isNull())
        showIconPage(p);
    else
        setPage(Page::Thumbnail, p, img);
}

void DirPreviewPane::onShellTimeout(const QString& p, quint64 req, const CancelFlag& flag)
{
    if (req != request)
        return;
    flag->store(true, std::memory_order_relaxed);
    stopShellFetch();
    showIconPage(p);
}

void DirPreviewPane::showIconPage(const QString& p, bool trim)
{
    QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(p));
    QSize best(256, 256);
    for (const QSize& s : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        if (qint64(s.width()) * s.height() > qint64(best.width()) * best.height())
            best = s;
    }
    const QImage img = icon.pixmap(best, QIcon::Normal, QIcon::Off).toImage();
    setPage(Page::Icon, p, trim ? trimTransparentMargins(img) : img);
}

void DirPreviewPane::setPage(Page pg, const QString& p, const QImage& img)
{
    page = pg;
    path = p;
    caption.clear();
    image = img;
    update();
}

void DirPreviewPane::updateDPR(double dpr)
{
    ratio = qMax(1.0, dpr);
    update();
}

void DirPreviewPane::updateTheme(int)
{
    update();
}

void DirPreviewPane::paintEvent(QPaintEvent*)
{
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (caption.isEmpty()) {
        const QRect r = syshandler_thumb::fitRectCentered(image.size() / ratio, rect());
        p.drawImage(r, image);
        return;
    }
    // Icon at a bounded size with the caption below, the pair centred.
    const int edge = qMin(int(128 * ratio), qMin(width(), height()) / 2);
    const QSize iconSize = image.size().scaled(edge, edge, Qt::KeepAspectRatio).boundedTo(image.size() / ratio);
    const int gap = int(12 * ratio);
    const int textHeight = fontMetrics().height();
    const int top = (height() - iconSize.height() - gap - textHeight) / 2;
    p.drawImage(QRect(QPoint((width() - iconSize.width()) / 2, top), iconSize), image);
    p.setPen(app_theme::getColor(48));
    p.drawText(QRect(0, top + iconSize.height() + gap, width(), textHeight), Qt::AlignCenter, caption);
}
