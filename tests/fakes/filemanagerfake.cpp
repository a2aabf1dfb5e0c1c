// Plays a file manager that is asked by WM_COPYDATA and answers by WM_COPYDATA to a preview window
// ("GlimWindowClass") while the request is being sent:
//   --kind txzmzl   class "TXMiniSkin": request 2022 (no data), answer 2022 (UTF-16 with a NUL)
//   --kind thunder  class "ThunderRT6FormDC": request 0x400001 carrying a script that names the answer window,
//                   answer 0x400002 (UTF-16 without a NUL) to that window
//   --kind extra    a class of an "explorers" JSON description (--class, --title): request 4000, answer 4001
//   --kind everything15  class "EVERYTHING_(1.5a)" with a child "EVERYTHING_RESULT_LIST_FOCUS" whose title is the
//                   focused result
// --silent never answers; --hang blocks in the request for MS ms.
#include "explorerfakecommon.h"

#include <QRegularExpression>
#include <QThread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString kind = QStringLiteral("extra");
    QString cls, title = QStringLiteral("File Manager"), select;
    bool silent = args.contains(QStringLiteral("--silent"));
    int hangMs = 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--kind"))
            kind = args[i + 1];
        else if (args[i] == QLatin1String("--class"))
            cls = args[i + 1];
        else if (args[i] == QLatin1String("--title"))
            title = args[i + 1];
        else if (args[i] == QLatin1String("--select"))
            select = args[i + 1];
        else if (args[i] == QLatin1String("--hang"))
            hangMs = args[i + 1].toInt();
    }
    if (cls.isEmpty()) {
        cls = kind == QLatin1String("txzmzl")         ? QStringLiteral("TXMiniSkin")
              : kind == QLatin1String("thunder")      ? QStringLiteral("ThunderRT6FormDC")
              : kind == QLatin1String("everything15") ? QStringLiteral("EVERYTHING_(1.5a)")
                                                      : QStringLiteral("FakeFileManager");
    }
    fakes::FakeFileManagerWindow w(cls, title);
    if (!w.messageWindow()->isValid())
        return 2;
    std::unique_ptr<glim::platform::QtMessageWindow> child;
    if (kind == QLatin1String("everything15")) {
        child = std::make_unique<glim::platform::QtMessageWindow>(QStringLiteral("EVERYTHING_RESULT_LIST_FOCUS"));
        w.children.insert(child->className(), child->handle());
    }
    if (child)
        w.onSelect = [&child](const QString& path) { child->setTitle(path); };
    if (!select.isEmpty())
        w.selectPath(select);
    auto utf16 = [](const QString& s, bool nul) {
        QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        if (nul)
            b.append('\0').append('\0');
        return b;
    };
    w.extraHandler = [&](const glim::platform::QtWindowMessage& m) -> qint64 {
        using namespace glim::platform;
        if (m.msg != WM_COPYDATA)
            return 0;
        if (hangMs > 0)
            QThread::msleep(hangMs);
        if (silent)
            return 1;
        const QString path = w.focusedPath();
        if (kind == QLatin1String("txzmzl") && m.lParam == 2022) {
            sendWindowMessage(findWindow("GlimWindowClass"), WM_COPYDATA, w.messageWindow()->handle(), 2022,
                              utf16(path, true), 1000);
            return 1;
        }
        if (kind == QLatin1String("extra") && m.lParam == 4000) {
            sendWindowMessage(findWindow("GlimWindowClass"), WM_COPYDATA, w.messageWindow()->handle(), 4001,
                              utf16(path, true), 1000);
            return 1;
        }
        if (kind == QLatin1String("thunder") && m.lParam == 0x400001) {
            const QString script =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(m.data.constData()), m.data.size() / 2);
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^::\\$return = <curitem>; copydata (\\d+), \"\\$return\", 2;$"))
                    .match(script);
            if (!match.hasMatch())
                return 0;
            sendWindowMessage(match.captured(1).toULongLong(), WM_COPYDATA, w.messageWindow()->handle(), 0x400002,
                              utf16(QStringLiteral("  ") + path + QStringLiteral("\r\n"), false), 1000);
            return 7;
        }
        return 0;
    };
    fakes::runCommands(&w, [&](const QString& line) {
        if (line.startsWith(QLatin1String("child ")) && child) {
            child->setTitle(line.section(QLatin1Char(' '), 1));
            return true;
        }
        return false;
    });
    fakes::printReady(&w);
    return app.exec();
}
