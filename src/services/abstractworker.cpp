/*
 * Setting the path replaces the stored one and starts nothing.
 */
#include "services/abstractworker.h"

AbstractWorker::AbstractWorker(QObject* parent) : QObject(parent) {}

AbstractWorker::~AbstractWorker() = default;

void AbstractWorker::setPath(const QString& path)
{
    m_path = path;
}
