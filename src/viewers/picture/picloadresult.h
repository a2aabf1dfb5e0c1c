#pragma once
// What a picture worker hands the picture viewer, and what the viewer configures it with.

#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

struct PicWorkerConfig {
    QSize minViewerSize;
    QSize maxViewerSize;
    quint8 viewType = 0;
    double devicePixelRatio = 1.0;
    qint32 viewStyle = 0; // 0 "Auto Fit", 1 "Fit Short Side", 2 "Prefer Full Size"
    qint64 maxReadSize = 157286400;
    QStringList rawExtraSuffixes;
};

struct PicLoadResult {
    QVariant source;
    QImage image;
    QSize imageSize;
    QSize viewerSize;
    QMap<QString, QString> meta;
    bool ok = false;
    QString reason; // why it failed, in words for the user, when the worker knows better than the file's state
    bool refusedForSize = false; // failed on a bound of size or complexity, not on the file's content
};

enum class RasterFullState : quint8 {
    Loading = 0,
    FullLoaded = 1,
    Downscaled = 2,
    SameAsPreview = 3,
    Failed = 4,
};

Q_DECLARE_METATYPE(PicLoadResult)
Q_DECLARE_METATYPE(RasterFullState)

// Container codes of animated pictures.
enum AnimatedContainer { ContainerUnknown = 0, ContainerGif = 1, ContainerPng = 2, ContainerWebp = 3 };

namespace glim_image {
void registerPictureMetaTypes();
int animatedContainerCode(const QByteArray& bytes);
QSize webpCanvasSize(const QByteArray& bytes);
} // namespace glim_image
