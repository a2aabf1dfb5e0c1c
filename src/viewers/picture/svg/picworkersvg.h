#pragma once
// SVG pictures: the bytes, the sizes the view lays them out at, and their properties.

#include "viewers/picture/picworker.h"

class PicWorkerSvg : public PicWorker {
    Q_OBJECT
public:
    PicWorkerSvg() = default;
    void run() override;
    void loadSvg(PicLoadResult& result);

    static QSize viewerSizeFor(const QSize& picture, const PicWorkerConfig& config);
    static QMap<QString, QString> scanProperties(const QByteArray& data);
};
