/*
 * Steps the zoom factor of a web page and keeps, per file path, its distance from the screen's
 * ratio. A step that really changes the factor is saved to a settings list, newest file first, and
 * applying a ratio reads that list to add the offset back. Reader and writer both rely on the
 * field order path, offset, ratio. Without a page both operations do nothing.
 */
#include "viewers/web/htmlzoom.h"

#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/web/weblog.h"

#include <QVariant>
#include <QWebEnginePage>

namespace {

QVariantList zoomRecordForFile(const QString& path)
{
    const QVariantList list = SettingsHelper::instance()->getIni("WebView/web_recents_list_4_scale").toList();
    for (const QVariant& v : list) {
        const QVariantList rec = v.toList();
        if (rec.isEmpty())
            continue;
        // The caller reads fields 1 and 2 without checking the length, so a record of any other
        // size is returned as empty.
        if (rec.first().toString() == path)
            return rec.size() == 3 ? rec : QVariantList();
    }
    return {};
}

} // namespace

HtmlZoom::HtmlZoom(ViewerBase* viewer) : QObject(viewer), m_viewer(viewer) {}

void HtmlZoom::zoomBy(double step)
{
    if (!m_page)
        return;
    const double before = m_page->zoomFactor();
    m_page->setZoomFactor(before + step);
    // The engine has no change signal here; it ignores factors outside its range, so compare.
    if (!qFuzzyCompare(m_page->zoomFactor(), before)) {
        qCDebug(lcWeb) << "zoomFactorChanged" << m_page->zoomFactor();
        saveZoomForFile();
    }
}

void HtmlZoom::applyRatio(double ratio)
{
    if (m_page) {
        const double target = ratio + zoomOffsetForFile();
        if (!qFuzzyCompare(m_page->zoomFactor(), target))
            m_page->setZoomFactor(target);
    }
}

double HtmlZoom::zoomOffsetForFile() const
{
    const ViewerContext* context = m_viewer->context();
    if (!context)
        return 0;
    const QVariantList rec = zoomRecordForFile(context->path());
    if (rec.isEmpty())
        return 0;
    if (rec.at(2).toDouble() != context->devicePixelRatio())
        return 0;
    bool ok = false;
    const double offset = rec.at(1).toDouble(&ok);
    return ok ? offset : 0;
}

void HtmlZoom::saveZoomForFile()
{
    const ViewerContext* context = m_viewer->context();
    if (!context || context->path().isEmpty() || !viewerContextIsMainWnd(context) || !m_page)
        return;
    const QString path = context->path();
    QVariantList list = SettingsHelper::instance()->getIni("WebView/web_recents_list_4_scale").toList();
    // The old record is taken out before the new one is prepended, so zooming a file again moves
    // it to the front and the least recent ones drop off past 64.
    for (int i = 0; i < list.size(); ++i) {
        const QVariantList rec = list.at(i).toList();
        if (!rec.isEmpty() && rec.first().toString() == path) {
            list.removeAt(i);
            break;
        }
    }
    const double ratio = context->devicePixelRatio();
    // At ratio 1.5 and factor 1.75 the stored offset is 0.25, and applyRatio(1.5) later adds it to
    // give 1.75 again.
    list.prepend(QVariant(QVariantList{path, m_page->zoomFactor() - ratio, ratio}));
    while (list.size() > 64)
        list.removeLast();
    SettingsHelper::instance()->setIni(QStringLiteral("WebView/web_recents_list_4_scale"), list);
}
