#pragma once
// The QObject that is the kit player: destroyed through deleteLater, it stops the kit player and waits for it.

#include "viewers/media/kit/mediakit.h"

#include <QObject>

#include <memory>

class MDKPlayer : public QObject {
    Q_OBJECT
public:
    MDKPlayer();
    ~MDKPlayer() override;
    glim_media::KitPlayer* kit() const { return m_kit.get(); }

private:
    std::unique_ptr<glim_media::KitPlayer> m_kit;
};
