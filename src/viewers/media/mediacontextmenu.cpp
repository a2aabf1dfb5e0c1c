/*
 * Turns the viewer's state into label and value pairs for display and into a freshly made context
 * menu. The menu is a snapshot: ticks, greyed entries and the speed in a title are read from the
 * viewer and its player while it is being made, so later changes need a new menu. Fixed commands
 * are the viewer's own shared actions, while subtitle tracks, view modes and visual styles get new
 * actions that live with the menu and call back into the viewer.
 */
#include "viewers/media/mediacontextmenu.h"

#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>

using namespace glim_media;

// Rows come out in display order: general facts, picture size, facts for the given kind, then tags
// and chapters. Numbers go through the system locale, so they may carry its digit grouping.
QList<QPair<QString, QString>> MediaContextMenu::propertyRows(const PlayerMediaInfo& info, MediaKind kind)
{
    const QLocale locale = QLocale::system();
    QList<QPair<QString, QString>> rows;
    rows.append({MediaViewer::tr("Duration"), formatClock(info.duration(), QStringLiteral("hh:mm:ss.z"))});
    rows.append({MediaViewer::tr("Bit Rate"), locale.toString(info.bitRate())});
    rows.append({MediaViewer::tr("Format"), info.format()});
    // A start time of zero adds no row, so the row appears only where the media begins at another
    // time.
    if (info.startTime() != 0)
        rows.append({MediaViewer::tr("Start Time"), formatClock(info.startTime(), QStringLiteral("hh:mm:ss.z"))});
    const QSize size = info.videoSize();
    // QSize is valid when neither side is negative, so a default QSize (-1, -1) gives no size
    // rows.
    if (size.isValid()) {
        rows.append({MediaViewer::tr("Width"), locale.toString(size.width())});
        rows.append({MediaViewer::tr("Height"), locale.toString(size.height())});
    }
    if (kind == MediaKind::Video && info.videoRotation() != 0)
        rows.append({MediaViewer::tr("Rotation"), locale.toString(info.videoRotation())});
    if (kind == MediaKind::Audio) {
        rows.append({MediaViewer::tr("Frame Size"), locale.toString(info.audioFrameSz())});
        rows.append({MediaViewer::tr("Sample Rate"), locale.toString(info.audioSampleRate())});
        rows.append({MediaViewer::tr("Channels"), locale.toString(info.audioChannel())});
    }
    const QMap<QString, QString> tags = info.metadata();
    // QMap iterates in key order, so tags are sorted by name and the chapters below by their start
    // time.
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        rows.append({it.key(), it.value()});
    // Chapters are numbered from 1 in start order: the first, if titled Intro, is labelled "1,
    // Intro", and its value runs from the map key (the start) to the stored end.
    int n = 0;
    const QMap<qint64, MediaChapter> chapters = info.chapters();
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it)
        rows.append({locale.toString(++n) + QStringLiteral(", ") + it.value().title,
                     formatClock(it.key(), QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ") +
                         formatClock(it.value().end, QStringLiteral("hh:mm:ss"))});
    return rows;
}

// Returns true only if a submenu was added, which tells build() whether a separator is due.
// Without a player, or with neither embedded nor external subtitles, the menu is left untouched.
bool MediaContextMenu::addSubtitleMenu(MediaViewer* viewer, QMenu* menu)
{
    QMDKPlayer* player = viewer->player();
    if (!player)
        return false;
    // The player's track count includes external files, so these are subtracted: 5 tracks with 2
    // external ones leave 3 embedded, taken to be indexes 0 to 2 in the loops below.
    const int embeddedCount = player->subtitleTrackCount() - player->externalSubtitleCount();
    const QStringList external = viewer->externalSubtitles();
    if (embeddedCount < 1 && external.isEmpty())
        return false;
    QMenu* sub = menu->addMenu(MediaViewer::tr("Subtitle"));
    // One exclusive group spans the off entry, the embedded tracks and the external files, so a
    // single entry is ticked at a time. It is a child of the submenu and goes with it.
    auto* group = new QActionGroup(sub);
    group->setExclusive(true);
    const int current = player->subtitleTrack();
    // This action belongs to the viewer and outlives the menu. A QAction sits in one group at a
    // time, so each new menu takes it over from the previous group.
    if (QAction* off = viewer->action(MediaViewer::NoSubtitles)) {
        sub->addAction(off);
        group->addAction(off);
        off->setChecked(current < 0);
    }
    sub->addSeparator();
    if (embeddedCount >= 1) {
        QStringList titles;
        for (int i = 0; i < embeddedCount; ++i)
            titles << player->subtitleTrackTitle(i);
        // The suffix counts from 1 while the index counts from 0, so index 1 offers " (2)".
        const QStringList labels =
            disambiguatedLabels(titles, [](int i) { return QStringLiteral(" (%1)").arg(i + 1); });
        for (int i = 0; i < embeddedCount; ++i) {
            QAction* a = sub->addAction(labels.at(i));
            a->setCheckable(true);
            // Setting the tick emits toggled but not triggered, so making the menu does not switch
            // tracks.
            a->setChecked(i == current);
            group->addAction(a);
            QObject::connect(a, &QAction::triggered, viewer, [viewer, i] {
                // The player is looked up again on the click, not captured, because it may have
                // changed or gone since the menu was made.
                if (QMDKPlayer* p = viewer->player())
                    p->setSubtitleTrack(i);
            });
        }
        if (!external.isEmpty())
            sub->addSeparator();
    }
    QStringList names;
    for (const QString& path : external)
        names << QFileInfo(path).fileName();
    // Files are shown by name alone, and two folders can hold the same name, so the suffix offered
    // here is the full path.
    const QStringList labels =
        disambiguatedLabels(names, [&external](int i) { return QStringLiteral(" (%1)").arg(external.at(i)); });
    for (int i = 0; i < external.size(); ++i) {
        const QString path = external.at(i);
        QAction* a = sub->addAction(labels.at(i));
        a->setCheckable(true);
        // The index is compared only for a file the player holds; a listed file it does not hold
        // stays unticked.
        a->setChecked(player->hasExternalSubtitle(path) && player->externalSubtitleIndex(path) == current);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, viewer, [viewer, path] { viewer->selectExternalSubtitle(path); });
    }
    return true;
}

// Adds nothing unless the audio page is shown and audio frames are supported.
void MediaContextMenu::addViewMenu(MediaViewer* viewer, QMenu* menu)
{
    if (!viewer->isAudioPageShown() || !viewer->isAudioFramesSupported())
        return;
    QMenu* sub = menu->addMenu(MediaViewer::tr("View"));
    auto* modes = new QActionGroup(sub);
    const QString modeNames[] = {MediaViewer::tr("Cover Only"), MediaViewer::tr("Cover + Visualizer"),
                                 MediaViewer::tr("Visualizer Only")};
    // The array position is the value passed to setViewMode() and compared with viewMode(), so the
    // names must stay in the order of those values. The style names below depend on their order in
    // the same way.
    for (int m = 0; m < 3; ++m) {
        QAction* a = sub->addAction(modeNames[m]);
        a->setCheckable(true);
        a->setChecked(viewer->audioPage()->viewMode() == m);
        modes->addAction(a);
        QObject::connect(a, &QAction::triggered, viewer, [viewer, m] { viewer->setViewMode(m); });
    }
    sub->addSeparator();
    auto* styles = new QActionGroup(sub);
    const QString styleNames[] = {MediaViewer::tr("Mirrored Bars"), MediaViewer::tr("Symmetric Bars"),
                                  MediaViewer::tr("Spectrum Curve"), MediaViewer::tr("Liquid Wave")};
    for (int s = 0; s < 4; ++s) {
        QAction* a = sub->addAction(styleNames[s]);
        a->setCheckable(true);
        a->setChecked(viewer->audioPage()->visualStyle() == s);
        // Mode 0 is Cover Only, where no visualizer is shown, so its styles are listed but greyed
        // out.
        a->setEnabled(viewer->audioPage()->viewMode() != 0);
        styles->addAction(a);
        QObject::connect(a, &QAction::triggered, viewer, [viewer, s] { viewer->setVisualStyle(s); });
    }
}

QMenu* MediaContextMenu::build(MediaViewer* viewer)
{
    QMDKPlayer* player = viewer->player();
    auto* menu = new QMenu(viewer);
    // An id without an action is skipped, so the menu just lacks that entry.
    auto add = [viewer](QMenu* m, quint8 id) {
        if (QAction* a = viewer->action(id))
            m->addAction(a);
    };
    add(menu, MediaViewer::PlayPause);
    add(menu, MediaViewer::Mute);
    add(menu, MediaViewer::Loop);
    if (addSubtitleMenu(viewer, menu))
        menu->addSeparator();
    QMenu* jump = menu->addMenu(MediaViewer::tr("Jump"));
    add(jump, MediaViewer::Forward);
    add(jump, MediaViewer::Backward);
    jump->addSeparator();
    add(jump, MediaViewer::Forward5);
    add(jump, MediaViewer::Forward15);
    jump->addSeparator();
    add(jump, MediaViewer::Backward5);
    add(jump, MediaViewer::Backward15);
    if (viewer->mediaKind() == MediaKind::Video) {
        jump->addSeparator();
        add(jump, MediaViewer::FrameNext);
        add(jump, MediaViewer::FramePrev);
        add(jump, MediaViewer::FrameNext5);
        add(jump, MediaViewer::FramePrev5);
    }
    menu->addSeparator();
    if (viewer->mediaKind() == MediaKind::Video) {
        QMenu* rotation = menu->addMenu(MediaViewer::tr("Rotation"));
        add(rotation, MediaViewer::RotateRight);
        add(rotation, MediaViewer::RotateLeft);
        add(rotation, MediaViewer::RotateReset);
    }
    // False without a player or a timeline, so the title then stays plain and Reset Speed is
    // greyed out.
    const bool changedSpeed = player && player->hasTimeline() && player->speed() != 1.0;
    QString title = MediaViewer::tr("Playback Speed");
    if (changedSpeed)
        title += QStringLiteral(" (%1x)").arg(QString::number(player->speed(), 'g', QLocale::FloatingPointShortest));
    QMenu* speed = menu->addMenu(title);
    add(speed, MediaViewer::SpeedUp);
    add(speed, MediaViewer::SpeedDown);
    speed->addSeparator();
    add(speed, MediaViewer::SpeedReset);
    // This is the shared action, so greying it here also affects its other users; the speed button
    // in MediaControls enables it again before triggering it.
    if (QAction* reset = viewer->action(MediaViewer::SpeedReset))
        reset->setEnabled(changedSpeed);
    addViewMenu(viewer, menu);
    return menu;
}
