/*
 * Answers what factor a screen or widget is scaled by from a cache filled at construction and
 * refilled after a screen comes, goes or changes its DPI. Queries read the cache first and ask the
 * DPI source on a miss. The screen signals post the refill to the event loop instead of running it
 * on the spot, so updates need a running loop. Nothing here locks, so calls belong on the
 * application object's thread.
 */
#include "utilities/dpihelper.h"

#include "utilities/utilitieslog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

std::function<double(QScreen*)>& dpiSource()
{
    static std::function<double(QScreen*)> source;
    return source;
}

} // namespace

void DpiHelper::setDpiSource(std::function<double(QScreen*)> source)
{
    // Ratios already cached stay until the next clear or refill.
    dpiSource() = std::move(source);
}

DpiHelper* DpiHelper::instance()
{
    static DpiHelper helper(nullptr);
    return &helper;
}

DpiHelper::DpiHelper(QObject* parent) : QObject(parent)
{
    updateDPRData();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            qCDebug(lcMain) << "+++++++++++++++++++++++"
                            << "screenAdded";
            connectScreen(screen);
            QTimer::singleShot(500, this, &DpiHelper::updateDPRData);
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) {
            qCDebug(lcMain) << "+++++++++++++++++++++++"
                            << "screenRemoved";
            // The keys are raw screen pointers, dropped at once so that the removed screen's
            // address can't answer for a later screen.
            m_cache.clear();
            QTimer::singleShot(500, this, &DpiHelper::updateDPRData);
        });
        for (QScreen* s : QGuiApplication::screens())
            connectScreen(s);
    }
}

DpiHelper::~DpiHelper() = default;

void DpiHelper::connectScreen(QScreen* screen)
{
    connect(screen, &QScreen::logicalDotsPerInchChanged, this,
            [this, screen](qreal dpi) { onDpiChanged(screen, double(dpi)); });
}

void DpiHelper::onDpiChanged(QScreen* screen, double dpi)
{
    if (m_updating)
        return;
    qCDebug(lcMain) << "[main]"
                    << "[dpi]"
                    << "logicalDotsPerInchChanged" << screen << dpi;
    // The signal's value is only logged: the refill asks the source again for every screen, one
    // event loop turn later.
    QTimer::singleShot(0, this, &DpiHelper::updateDPRData);
}

double DpiHelper::getDPRFromScreen(QScreen* screen)
{
    if (!screen)
        return -1;
    const double dpi = dpiSource() ? dpiSource()(screen) : double(screen->logicalDotsPerInchX());
    // Written as a negation so that NaN fails too.
    if (!(dpi > 0)) {
        GLIM_ERROR(lcMain) << "Failed to get the DPI of screen:" << screen->name();
        return -1;
    }
    // 96 DPI is ratio 1, so 144 gives 1.5.
    return dpi / 96.0;
}

double DpiHelper::getRatio4Screen(QScreen* screen)
{
    const auto it = m_cache.constFind(screen);
    if (it != m_cache.constEnd())
        return it.value();
    const double r = getDPRFromScreen(screen);
    // A failure isn't cached: the caller gets 1.0 and the next query asks again.
    if (r == -1)
        return 1.0;
    m_cache.insert(screen, r);
    return r;
}

double DpiHelper::getRatio(const QWidget* widget)
{
    if (!widget) {
        GLIM_ERROR(lcMain);
        return 1.0;
    }
    const QWidget* window = widget->window();
    return getRatio4Screen(window ? window->screen() : widget->screen());
}

void DpiHelper::clearCache()
{
    qCDebug(lcMain) << "[main]"
                    << "[dpi]"
                    << "cleared";
    m_cache.clear();
}

void DpiHelper::updateDPRData()
{
    // Keeps a source that triggers a refill while it is being asked from clearing the cache in the
    // middle of the loop below.
    if (m_updating)
        return;
    qCDebug(lcMain) << "[main]"
                    << "[dpi]"
                    << "updating";
    m_updating = true;
    m_cache.clear();
    for (QScreen* s : QGuiApplication::screens()) {
        const double r = getDPRFromScreen(s);
        if (r == -1)
            continue;
        m_cache.insert(s, r);
        qCDebug(lcMain) << "[main]"
                        << "[dpi]" << s << s->logicalDotsPerInch() / 96.0 << r << s->devicePixelRatio();
    }
    qCDebug(lcMain) << "[main]"
                    << "[dpi]"
                    << "updated" << m_cache;
    m_updating = false;
}
