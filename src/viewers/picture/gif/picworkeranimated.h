#pragma once
// Animated pictures: the file bytes and their container code, for the animation players.

#include "viewers/picture/picworker.h"

class PicWorkerAnimated : public PicWorker {
    Q_OBJECT
public:
    PicWorkerAnimated() = default;
    void run() override;
    void loadAnimated(PicLoadResult& result);
};
