#include "viewers/dirs/dirpreviewpane.h"

#include "settings/settingshelper.h"
#include "viewers/dirs/dirslog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace {

qint64 maxReadBytes()
{
    if (!SettingsHelper::instance())
        return qint64(157286400);
    const QVariant v = SettingsHelper::instance()->getIni("Image/max_read_size");
    return v.isValid() ? v.toLongLong() : qint64(157286400);
}

} // namespace

DirPreviewPane::DirPreviewPane(bool richMode, QWidget* parent) : QWidget(parent), rich(richMode)
{
    setFocusPolicy(Qt::NoFocus);
}

DirPreviewPane::~DirPreviewPane() = default;

bool DirPreviewPane::isPreviewable(const QString& p) const
{
    QString kind;
    return isPreviewable(p, kind);
}

bool DirPreviewPane::isPreviewable(const QString& p, QString& kind) const
{
    kind = QStringLiteral("Unknown");
    const QFileInfo info(p);
    if (p.isEmpty() || !info.isFile())
        return false;
    const QByteArray suffix = info.suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(suffix))
        return false;
    kind = QStringLiteral("Image");
    return true;
}

bool DirPreviewPane::showPath(const QString& p)
{
    if (!isPreviewable(p))
        return false;
    const QFileInfo info(p);
    const qint64 limit = maxReadBytes();
    if (limit > 0 && info.size() > limit) {
        qCDebug(lcDir) << "[dir]"
                       << "preview skipped, file too large" << p;
        return false;
    }
    QImageReader reader(p);
    reader.setAutoTransform(true);
    // Decoding is bounded by the pane's size: large pictures are scaled while they are read.
    const QSize target = (size().isEmpty() ? QSize(512, 512) : size()) * ratio;
    const QSize natural = reader.size();
    if (natural.isValid() && (natural.width() > target.width() || natural.height() > target.height()))
        reader.setScaledSize(natural.scaled(target, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull()) {
        qCDebug(lcDir) << "[dir]"
                       << "preview failed" << p << reader.errorString();
        return false;
    }
    image = img;
    path = p;
    update();
    return true;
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
    QSize s = image.size() / ratio;
    if (s.width() > width() || s.height() > height())
        s = s.scaled(size(), Qt::KeepAspectRatio);
    const QRect r((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    p.drawImage(r, image);
}
