/*
 * Reads and writes the viewer's own INI file and checks a stored window rectangle against the
 * present screens. loadWindowPlacement() collects the screen areas and leaves the verdict to
 * usableWindowPlacement(), which works on plain rectangles and so can be called without a screen.
 */
#include "settings/viewersettings.h"

#include "settings/settingslocations.h"
#include "utilities/utilitiesprj.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace {

const QString kPlacementKey = QStringLiteral("placement/rect");

} // namespace

QString getViewerIniPath()
{
    return QFileInfo(getUserIniPath()).absolutePath() + QStringLiteral("/GlimViewer.ini");
}

QVariant getViewerIniValue(const QString& key, const QVariant& defaultValue)
{
    const QSettings ini(getViewerIniPath(), QSettings::IniFormat);
    return ini.value(key, defaultValue);
}

void setViewerIniValue(const QString& key, const QVariant& value)
{
    QSettings ini(getViewerIniPath(), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
}

QRect usableWindowPlacement(const QRect& stored, const QList<QRect>& screenGeometries,
                            const QList<QRect>& availableGeometries)
{
    if (!stored.isValid() || screenGeometries.contains(stored))
        return QRect();
    // One rectangle spans all available areas, so a window across two screens passes. Two areas of
    // 1920x1040 side by side give 3840x1040; a window reaching past x = 3839 is refused. Without
    // screens the bounds stay null and contain nothing.
    QRect bounds;
    for (const QRect& area : availableGeometries)
        bounds = bounds.united(area);
    return bounds.contains(stored) ? stored : QRect();
}

QRect loadWindowPlacement()
{
    const QRect stored = getViewerIniValue(kPlacementKey, QVariant()).toRect();
    if (!stored.isValid() || isScreenSizedRect(stored))
        return QRect();
    QList<QRect> full;
    QList<QRect> available;
    for (const QScreen* screen : QGuiApplication::screens()) {
        full.append(screen->geometry());
        available.append(screen->availableGeometry());
    }
    return usableWindowPlacement(stored, full, available);
}

void saveWindowPlacement(const QRect& rect)
{
    setViewerIniValue(kPlacementKey, rect);
}
