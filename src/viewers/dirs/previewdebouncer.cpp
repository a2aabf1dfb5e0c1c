/*
 * Restarts a zero-interval single-shot timer, so repeated start() calls before the event loop runs
 * yield one sigRequested.
 */
#include "viewers/dirs/previewdebouncer.h"

PreviewDebouncer::PreviewDebouncer(QObject* parent) : QObject(parent)
{
    timer.setInterval(0);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &PreviewDebouncer::sigRequested);
}

PreviewDebouncer::~PreviewDebouncer() = default;

void PreviewDebouncer::start()
{
    timer.start();
}
