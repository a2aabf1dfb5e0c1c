// Plays Windows Explorer (class "CabinetWClass") or, with --desktop, the desktop ("Progman"): a window whose folder
// view has a focused item, answered to the focused-item request (docs/file-manager-protocol.md).
//   explorerfake [--desktop] [--class NAME] [--title TEXT] [--select PATH]
#include "explorerfakecommon.h"

#include <QJsonDocument>
#include <QJsonObject>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool desktop = args.contains(QStringLiteral("--desktop"));
    QString cls = desktop ? QStringLiteral("Progman") : QStringLiteral("CabinetWClass");
    QString title = desktop ? QStringLiteral("Program Manager") : QStringLiteral("Explorer");
    QString select;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--class"))
            cls = args[i + 1];
        else if (args[i] == QLatin1String("--title"))
            title = args[i + 1];
        else if (args[i] == QLatin1String("--select"))
            select = args[i + 1];
    }
    fakes::FakeFileManagerWindow w(cls, title);
    if (!w.messageWindow()->isValid())
        return 2;
    if (!select.isEmpty())
        w.selectPath(select);
    w.extraHandler = [&w](const glim::platform::QtWindowMessage& m) -> qint64 {
        namespace p = explorers::protocol;
        if (m.msg != glim::platform::WM_COPYDATA || m.lParam != p::kFocusedItem || !m.wParam)
            return 0;
        QJsonObject o;
        if (!w.focusedPath().isEmpty()) {
            o.insert(QStringLiteral("path"), w.focusedPath());
            o.insert(QStringLiteral("x"), w.focusedPosition().x());
            o.insert(QStringLiteral("y"), w.focusedPosition().y());
        }
        // The answer goes to the asker's window while its request is still being sent.
        glim::platform::sendWindowMessage(m.wParam, glim::platform::WM_COPYDATA, w.messageWindow()->handle(),
                                          p::kFocusedItemReply, QJsonDocument(o).toJson(QJsonDocument::Compact), 1000);
        return 1;
    };
    fakes::runCommands(&w);
    fakes::printReady(&w);
    return app.exec();
}
