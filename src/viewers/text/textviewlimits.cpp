#include "viewers/text/textviewlimits.h"
#include "viewers/text/textlog.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>

namespace glim_text {

qint64 viewThresholdFrom(const QVariant& setting)
{
    bool ok = false;
    const qint64 value = setting.toLongLong(&ok);
    if (!ok || value < kDefaultViewThreshold) {
        if (setting.isValid())
            qCWarning(lcText) << "[text]"
                              << "view threshold" << setting << "below the minimum, using" << kDefaultViewThreshold;
        return kDefaultViewThreshold;
    }
    if (value > kMaxViewThreshold) {
        qCWarning(lcText) << "[text]"
                          << "view threshold" << value << "above the maximum, using" << kMaxViewThreshold;
        return kMaxViewThreshold;
    }
    return value;
}

bool useChunkedView(qint64 fileSize, qint64 threshold)
{
    return fileSize > threshold;
}

int lineLimitFrom(const QVariant& setting)
{
    bool ok = false;
    const qint64 value = setting.toLongLong(&ok);
    if (!ok || value < kMinLineLimit) {
        GLIM_ERROR(lcText) << (ok ? value : 0) << kMinLineLimit;
        return kMinLineLimit;
    }
    if (value > kMaxLineLimit) {
        qCWarning(lcText) << "[text]"
                          << "line limit" << value << "above the maximum, using" << kMaxLineLimit;
        return kMaxLineLimit;
    }
    return int(value);
}

namespace {

class FirstTextNote : public QObject {
protected:
    void customEvent(QEvent*) override
    {
        qCDebug(lcText) << "[text]"
                        << "first text painted";
        deleteLater();
    }
};

} // namespace

void noteTextPainted()
{
    static std::atomic<bool> noted{false};
    if (noted.exchange(true) || !QCoreApplication::instance())
        return;
    // Posted: it runs once the painted frame has been flushed to the window. Ahead of the work already queued, so
    // the line marks the frame, not the end of whatever the event loop does next.
    QCoreApplication::postEvent(new FirstTextNote, new QEvent(QEvent::User), Qt::HighEventPriority);
}

} // namespace glim_text
