#pragma once
// Decodes one still picture: a preview sized for the viewer, then, when the preview was scaled down, the full size.
// The sizes come from ImgSizes, the colours are brought to sRGB by ImgColours, and camera raw files are read by
// ImgRawRead.

#include "viewers/picture/raster/imgcolours.h"
#include "viewers/picture/raster/imgsizes.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <memory>

class QIODevice;
class QImageReader;
class JpegBackgroundDecode;

class ImgReader : public QObject {
    Q_OBJECT
public:
    struct ReaderConfig {
        double ratio = 1.0;
        quint8 view_style = 0; // 0 "Auto Fit", 1 "Fit Short Side", 2 "Prefer Full Size"
        qint64 max_file_size = 0;
        QStringList raw_extra_suffixes;
        bool delete_after_run = true;
        bool load_full = true;
    };

    struct ReadConfig4Standard {
        QIODevice* device = nullptr;
        QImageReader* reader = nullptr;
        QSize sz_orig;
        QSize sz_viewer;
        qint64 file_size = 0;
        qint64 max_file_size = 0;
        bool transposed = false;
        bool load_full = true;
    };

    using FitKind = ImgSizes::FitKind;
    using ShorterSide = ImgSizes::ShorterSide;

    explicit ImgReader(const QSize& viewerSize, QObject* parent = nullptr);
    ~ImgReader() override;

    void setConfig(const ReaderConfig& config) { m_config = config; }
    const ReaderConfig& config() const { return m_config; }

    static ShorterSide calcShorterSideSize(const QSize& stored, const QSize& viewer, double ratio)
    {
        return ImgSizes::calcShorterSideSize(stored, viewer, ratio);
    }
    static QSize viewerSizeForShorterSide(FitKind kind, int allowance, bool scaled, const QSize& stored,
                                          const QSize& picture, const QSize& viewer)
    {
        return ImgSizes::viewerSizeForShorterSide(kind, allowance, scaled, stored, picture, viewer);
    }
    static QSize fullStyleSize(const QSize& stored, qint64 fileSize, qint64 maxFileSize, bool* downscaled)
    {
        return ImgSizes::fullStyleSize(stored, fileSize, maxFileSize, downscaled);
    }
    static bool convertToSrgb(QImage& image) { return ImgColours::convertToSrgb(image); }
    static QSize budgetSize(const QSize& stored, qint64 maxBytes) { return ImgSizes::budgetSize(stored, maxBytes); }
    static QString tooLargeText(const QSize& size);
    // The picture was past the pixel limit: it is shown smaller, or refused with tooLargeText.
    bool tooLarge() const { return m_tooLarge; }
    // The file ended before the picture did: what was decoded is shown, with JpegDecoder::cutShortText().
    bool cutShort() const { return m_cutShort; }
    // The preview being delivered was scaled from the whole picture, which follows it at once with no work between.
    bool fullFollowsPreview() const { return m_fullFollowsPreview; }
    // Whole or scaled decodes started for this picture, the full pass begun beside the preview included.
    int decodeCount() const { return m_decodes; }

public slots:
    void run(QString path);

signals:
    void sigImageSize(QSize size);
    void sigImageMeta(QMap<QString, QString> meta);
    // The viewer size sigImageLoaded will carry, told before the decode where it is certain from the header.
    void sigViewerSizeKnown(QSize sz_viewer);
    void sigImageLoaded(QImage preview, QSize sz_viewer);
    void sigImageLoadedFull(QImage full, bool is_downscaled);
    void sigImageLoadedErr(QString err);

private:
    void readStandard(const QString& path, const QString& suffix, qint64 fileSize);
    void readStandard4Auto(ReadConfig4Standard& rc);
    void readStandard4Shorter(ReadConfig4Standard& rc, double ratio);
    void readStandard4Full(ReadConfig4Standard& rc);
    // The full pass; `ahead`, when given, is the same pass already running beside the preview.
    QImage readFullPass(ReadConfig4Standard& rc, bool* interrupted, bool shortStyle, JpegBackgroundDecode* ahead);
    // The full pass of a JPEG started beside the preview, when it will be needed and the format's own decoder reads
    // it; null otherwise.
    std::unique_ptr<JpegBackgroundDecode> startFullPassAhead(const ReadConfig4Standard& rc, bool wanted);
    // Whether a decode begun before the reader is far enough along to show the preview from.
    static bool earlyDecodeAhead(const ReadConfig4Standard& rc, const JpegBackgroundDecode& decode);
    // Both passes from a decode begun before the reader (the preview scaled from the whole); false, with nothing
    // emitted, when that decode gave no picture.
    bool showFromEarlyDecode(ReadConfig4Standard& rc, const QSize& target, JpegBackgroundDecode* early);
    // Decodes at `shown` (display orientation; invalid or the stored size: whole) with the decoder that suits the
    // format; `qtReader` serves the formats without one of their own. A null picture leaves its reason in m_error.
    QImage decodeAt(ReadConfig4Standard& rc, QImageReader& qtReader, const QSize& shown);
    // Without a cheaper reduced decode the preview is scaled from the one whole decode, which `full` receives.
    bool decodeOnce(const ReadConfig4Standard& rc) const;
    QImage decodePreview(ReadConfig4Standard& rc, const QSize& target, bool once, QImage* full);

    QSize m_viewerSize;
    ReaderConfig m_config;
    QString m_path;
    QString m_error;
    QImage::Format m_native = QImage::Format_Invalid; // the format Qt's reader decodes into, when it tells
    bool m_tooLarge = false;
    bool m_cutShort = false;
    bool m_fullFollowsPreview = false;
    int m_decodes = 0;
};
