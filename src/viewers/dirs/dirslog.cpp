#include "viewers/dirs/dirslog.h"

Q_LOGGING_CATEGORY(lcDir, "glim.dir")
Q_LOGGING_CATEGORY(lcDirBase, "glim.dir.base")
Q_LOGGING_CATEGORY(lcDirFolder, "glim.dir.folder")
Q_LOGGING_CATEGORY(lcDirArchive, "glim.dir.archive")

#include <QCoreApplication>
#include <QEvent>

#include <atomic>

namespace {

class FirstListingNote : public QObject {
protected:
    void customEvent(QEvent*) override
    {
        qCDebug(lcDir) << "[dir]"
                       << "first listing painted";
        deleteLater();
    }
};

} // namespace

void noteListingPainted()
{
    static std::atomic<bool> noted{false};
    if (noted.exchange(true) || !QCoreApplication::instance())
        return;
    // Posted ahead of queued work: it runs once the painted frame has been flushed to the window.
    QCoreApplication::postEvent(new FirstListingNote, new QEvent(QEvent::User), Qt::HighEventPriority);
}
