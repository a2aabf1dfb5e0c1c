#include "explorers/extraexplorer.h"

#include "explorers/explorer.h"
#include "explorers/explorerslog.h"
#include "platform/qtmessagewindow.h"
#include "utilities/utilitiesprj.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace glim::platform;

namespace {
QString g_extraReply;
// A description is a line of JSON; other programs put them here, so what is read is bounded.
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;
constexpr int kMaxDescriptions = 256;
} // namespace

namespace explorers {

QString extraExplorersDir()
{
    return getDocumentsAppDirPath() + QStringLiteral("explorers/");
}

QList<ExtraExplorersData> GetExtraExplorers()
{
    qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                            << "GetExtraExplorers";
    QList<ExtraExplorersData> list;
    const QDir dir(extraExplorersDir());
    if (!dir.exists()) {
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << "no 3rd party explorers";
        return list;
    }
    QDir filtered(dir.path(), QStringLiteral("*.json"), QDir::Unsorted, QDir::Files | QDir::Readable);
    QFileInfoList files = filtered.entryInfoList();
    if (files.size() > kMaxDescriptions) {
        GLIM_ERROR(lcExplorersIpc) << "only the first" << kMaxDescriptions << "of" << files.size()
                                   << "descriptions are read";
        // The same ones on every start, whatever order the folder lists them in.
        std::sort(files.begin(), files.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
        files.resize(kMaxDescriptions);
    }
    for (const QFileInfo& fi : files) {
        if (fi.size() > kMaxDescriptionBytes) {
            GLIM_ERROR(lcExplorersIpc) << fi.fileName() << "is too large";
            continue;
        }
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) {
            GLIM_ERROR(lcExplorersIpc) << f.errorString();
            continue;
        }
        const QByteArray bytes = f.read(kMaxDescriptionBytes + 1);
        f.close();
        if (bytes.size() > kMaxDescriptionBytes) {
            GLIM_ERROR(lcExplorersIpc) << fi.fileName() << "is too large";
            continue;
        }
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError) {
            GLIM_ERROR(lcExplorersIpc) << err.errorString();
            continue;
        }
        const QJsonObject o = doc.object();
        ExtraExplorersData e;
        e.className = o.value(QStringLiteral("classname")).toString();
        if (e.className.isEmpty()) {
            GLIM_ERROR(lcExplorersIpc) << fi.fileName() << "classname.isEmpty";
            continue;
        }
        e.windowText = o.value(QStringLiteral("windowtext")).toString();
        e.appName = o.value(QStringLiteral("appname")).toString();
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << ">>>>>>>>>>> 3rd party explorer:" << e.appName << e.className << e.windowText;
        list.append(e);
    }
    return list;
}

bool MatchExtraExplorer(WindowHandle window, const QString& className)
{
    static const QList<ExtraExplorersData> list = GetExtraExplorers();
    for (const ExtraExplorersData& e : list) {
        if (e.className != className)
            continue;
        if (e.windowText.isEmpty())
            return true;
        const QString title = detail::windowText(window, 260);
        if (!title.isEmpty() && title == e.windowText)
            return true;
    }
    return false;
}

void setExtraExplorerReply(const QString& reply)
{
    g_extraReply = reply;
}

QString GetPathExtraExplorer(WindowHandle window)
{
    g_extraReply.clear();
    detail::ExpectReply expect(kExtraExplorerReplyId, window, [](const QString& text) { setExtraExplorerReply(text); });
    sendWindowMessage(window, WM_COPYDATA, 0, kExtraExplorerRequestId, {}, kExtraExplorerTimeoutMs);
    return g_extraReply;
}

} // namespace explorers
