#include "windows/filehashrequest.h"

#include "framework/viewerbase.h"
#include "framework/viewevent.h"
#include "platform/core/programnames.h"
#include "services/subtask.h"
#include "utilities/errorlog.h"
#include "utilities/utilitiesprj.h"
#include "windows/afterpaint.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/mainwnd.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

FileHashRequest::FileHashRequest(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

FileHashRequest::~FileHashRequest()
{
    dropPending();
    // A running helper finishes on its own and deletes itself.
    m_hash_task = nullptr;
}

void FileHashRequest::releaseAfterPostLoad()
{
    // Watched from now: the loaded frame may be painted before the viewer's post-load work runs (the window's layouts
    // are done by then). The hash still starts behind that work, which was queued first.
    if (m_pending_hash)
        m_pending_hash->watch();
}

void FileHashRequest::stop()
{
    dropPending();
    if (m_hash_task) {
        m_hash_task->end();
        m_hash_task = nullptr;
        BorderlessClass::forgetPropertyReply(m_options->wndIndex());
    }
}

void FileHashRequest::defer(const QFileInfo& item)
{
    dropPending();
    // Starting a helper process costs the first frame several milliseconds and competes with it for the processor;
    // the digest is wanted only in the properties.
    m_pending_hash = new AfterPaint(
        &m_wnd,
        [this, item] {
            if (m_pending_hash)
                m_pending_hash->deleteLater();
            m_pending_hash = nullptr;
            start(item);
        },
        m_hash_fallback_ms, &m_wnd);
}

void FileHashRequest::dropPending()
{
    if (m_pending_hash)
        delete m_pending_hash.data();
    m_pending_hash = nullptr;
}

bool FileHashRequest::isPending() const
{
    return m_pending_hash && m_pending_hash->isPending();
}

void FileHashRequest::start(const QFileInfo& item)
{
    if (item.isRoot()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "check hash, pass for root folder";
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "check hash";
    if (m_hash_task) {
        m_hash_task->end();
        m_hash_task = nullptr;
    }
    auto* task = new SubTask("hash", true, nullptr);
    m_hash_task = task;
    const QStringList args{QString::number(m_options->wndIndex()),
                           item.isDir() ? QStringLiteral("3") : QStringLiteral("2"), item.absoluteFilePath(),
                           QString::number(quint64(m_options->owner()))};
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            QString::fromStdString(glim::platform::nativeFileName("glimhelper.exe"));
    task->start(program, args, QIODevice::ReadWrite);
    // Only this helper may answer for this window; a late reply of a killed one is refused by the window.
    BorderlessClass::expectPropertyReply(m_options->wndIndex(), task->processId());
}

void FileHashRequest::onPropertyData(const QVariant& data)
{
    const QVariantList list = data.toList();
    if (list.size() != 2) {
        GLIM_ERROR(lcWnd) << "data error" << list;
        return;
    }
    onReply(list.at(0).toString(), list.at(1).toJsonArray());
}

void FileHashRequest::onReply(const QString& path, const QJsonArray& data)
{
    if (data.isEmpty()) {
        GLIM_ERROR(lcWnd) << path;
        return;
    }
    if (!isSameFilePath(path, m_options->path())) {
        qCDebug(lcWnd) << "[wnd]"
                       << "ignoring stale hash reply for" << path << "current is" << m_options->path();
        return;
    }
    if (!m_hash_task) {
        GLIM_ERROR(lcWnd) << path;
        return;
    }
    const QStringList args = m_hash_task->arguments();
    // The reply names the path it worked on; it must be the one this request asked for.
    if (args.value(2) != path) {
        qCDebug(lcWnd) << "[wnd]"
                       << "ignoring stale hash reply for" << path << "request was" << args.value(2);
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "hash received";
    inspector::Rows rows;
    QString digest;
    for (const QJsonValue& element : data) {
        const QVariantMap map = element.toObject().toVariantMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            rows.append({it.key(), it.value().toString()});
            if (it.key().compare(QLatin1String("md5"), Qt::CaseInsensitive) == 0)
                digest = it.value().toString().trimmed();
        }
    }
    if (ViewerBase* v = m_wnd.getCurrentViewer())
        QCoreApplication::postEvent(v, new ViewEvent(ViewEvent::CT_HashReady, QStringList{digest, args.value(2)}));
    else
        qCDebug(lcWnd) << "[wnd]"
                       << "no wnd to receive hash";
    m_wnd.inspector()->appendExtendedProperties(path, rows, inspector::ItemKind::Hash);
}
