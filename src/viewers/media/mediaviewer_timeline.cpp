// The media viewer's timeline: the time label, the seek slider with its dragging, hovering and pending seeks.
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"
#include "utilities/utilitiesprj.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/mediavolumeosd.h"
#include "viewers/media/mediavolumesliderpopup.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkrasterrenderer.h"
#include "viewers/media/qmdkwidgetrenderer.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace glim_media;


// The slider holds milliseconds, with the duration as its maximum. At 65000 of 3600000 this gives
// "01:05 / 01:00:00", or "58:55" as the remaining time.
QString MediaViewer::formatTimeLabel() const
{
    const int v = m_slider->value();
    if (m_timeDisplay.showElapsedAndTotal)
        return formatMediaTime(v) + QStringLiteral(" / ") + formatMediaTime(m_slider->maximum());
    return formatMediaTime(m_slider->maximum() - v);
}

void MediaViewer::updateTimeLabel(bool force)
{
    // lastValue is left alone while the label is hidden, so a changed value is written once the
    // label is back. isHidden() is true just for an explicit hide, so a label whose window is not
    // yet shown is still updated.
    if (!m_timeDisplay.label || m_timeDisplay.label->isHidden())
        return;
    const int v = m_slider->value();
    if (v == m_timeDisplay.lastValue && !force)
        return;
    m_timeDisplay.lastValue = v;
    m_timeDisplay.label->setText(formatTimeLabel());
}

void MediaViewer::updateSliderPos()
{
    // The position has 64 bits and the slider an int; the limit, about 24.8 days, keeps the
    // conversion from overflowing.
    m_slider->setValue(int(qMin<qint64>(m_player->position(), INT_MAX)));
}

// A pendingSeekMs below 0 means that no seek is waiting. While the player is seeking, the target
// is kept for a later call from onSeekDone() or onRefreshTick().
void MediaViewer::applyPendingSeek()
{
    if (m_sliderSeek.pendingSeekMs < 0 || m_player->isSeeking())
        return;
    const qint64 target = m_sliderSeek.pendingSeekMs;
    // Cleared before the attempt, so a target is tried once here; if the player refuses it, the
    // slider stays where it is.
    m_sliderSeek.pendingSeekMs = -1;
    if (!m_player->seek(target))
        return;
    qCDebug(lcMedia) << "[media]"
                     << "[slider] apply pending seek" << target;
    m_slider->setValue(int(target));
    updateTimeLabel();
}

void MediaViewer::onSliderPressed(int value)
{
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "sigMousePressed" << value << m_slider->value();
    m_sliderSeek.isSliding = true;
    // Has to be read before pause(), since onSliderReleased() uses it to decide whether to resume.
    m_sliderSeek.wasPlaying = m_player->isPlaying();
    if (m_sliderSeek.wasPlaying)
        m_player->pause();
    const bool ok = m_player->seek(value);
    // A refused seek is remembered. If 42000 is refused, it waits in pendingSeekMs until
    // applyPendingSeek() takes it up.
    m_sliderSeek.pendingSeekMs = ok ? -1 : value;
    m_slider->setValue(value);
    updateTimeLabel();
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "seek_pos:" << value << "is_playing:" << m_sliderSeek.wasPlaying << "ret:" << ok
                     << m_player->position();
}

void MediaViewer::onSliderDragging(int value)
{
    if (m_player->isSeeking())
        return;
    if (value == m_player->position()) {
        qCDebug(lcMedia) << "[media]"
                         << "[slider]"
                         << "seeking ignore, same pos";
        // The player is already at the wanted place; an older waiting target would later move it
        // away again.
        m_sliderSeek.pendingSeekMs = -1;
        return;
    }
    const bool ok = m_player->seek(value);
    m_sliderSeek.pendingSeekMs = ok ? -1 : value;
    m_slider->setValue(value);
    updateTimeLabel();
}

void MediaViewer::onSliderReleased()
{
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "sigMouseReleased";
    // Comes before play(), so that playback resumes from the waiting target where the player can
    // take it now.
    applyPendingSeek();
    if (m_sliderSeek.wasPlaying)
        m_player->play();
    m_sliderSeek.isSliding = false;
    m_sliderSeek.wasPlaying = false;
}

void MediaViewer::onSeekDone(qlonglong ret)
{
    // A negative result marks a failed seek. A waiting target is kept, and onRefreshTick() tries
    // it again.
    if (ret < 0) {
        qCDebug(lcMedia) << "[media]"
                         << "[slider]"
                         << "sigSeekDone failed" << ret << m_player->position();
        return;
    }
    if (m_sliderSeek.pendingSeekMs < 0) {
        // During a drag the slider belongs to the mouse; moving it to the finished position would
        // pull the handle back.
        if (m_sliderSeek.isSliding)
            return;
        m_slider->setValue(int(qMin<qlonglong>(ret, INT_MAX)));
        updateTimeLabel();
        return;
    }
    // Run from the event loop, so the next seek does not start inside the handler of the last one.
    QTimer::singleShot(0, this, &MediaViewer::applyPendingSeek);
}

void MediaViewer::onRefreshTick()
{
    if (m_sliderSeek.isSliding)
        return;
    // While a target waits, the slider is not set to the player's position, which would make it
    // jump back to the old place.
    if (m_sliderSeek.pendingSeekMs < 0) {
        updateSliderPos();
        updateTimeLabel();
    } else {
        applyPendingSeek();
    }
}

void MediaViewer::onTimeLabelClicked()
{
    // Stores the negated value because the flag itself flips just below. Other windows change
    // their own display without storing it.
    if (isMainWnd())
        storeSetting(QStringLiteral("Media/media_time_style"), !m_timeDisplay.showElapsedAndTotal);
    m_timeDisplay.showElapsedAndTotal = !m_timeDisplay.showElapsedAndTotal;
    // Forced, because the format has changed while the slider value has not.
    updateTimeLabel(true);
}

void MediaViewer::onSliderHovered(int value, const QString& chapterTitle)
{
    if (m_player->duration() == 0)
        return;
    MaterialToolTip::showTextAt(QCursor::pos(), hoverText(value, chapterTitle), m_slider, -1);
}

void MediaViewer::onSliderHoverLeft()
{
    MaterialToolTip::hideText();
}
