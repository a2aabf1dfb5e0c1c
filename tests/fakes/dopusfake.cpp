// Plays Directory Opus: a lister window ("dopus.lister") with a settable selection and the hidden parent window
// ("DOpus.ParentWindow", title "Directory Opus") that takes the "listsel,0" request (dwData 21) and answers with
// WM_COPYDATA 22 to the window the request names: <results><item path="..."/></results> in UTF-8.
//   dopusfake [--late MS] [--select PATH]
// By default the answer is sent while the request is being sent; --late sends it MS ms after the request returned.
// Standard input takes the commands of explorerfakecommon.h and "late <ms>" (0: answer during the send).
#include "explorerfakecommon.h"

#include <QTimer>
#include <QXmlStreamWriter>
#include <cstdio>

namespace {

QByteArray answerFor(const QString& path)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("results"));
    w.writeStartElement(QStringLiteral("item"));
    w.writeAttribute(QStringLiteral("path"), path);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lateMs = 0;
    QString select;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--late"))
            lateMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--select"))
            select = args[i + 1];
    }
    fakes::FakeFileManagerWindow lister(QStringLiteral("dopus.lister"), QStringLiteral("Lister"));
    glim::platform::QtMessageWindow parent(QStringLiteral("DOpus.ParentWindow"), QStringLiteral("Directory Opus"));
    if (!lister.messageWindow()->isValid() || !parent.isValid())
        return 2;
    if (!select.isEmpty())
        lister.selectPath(select);
    parent.setHandler([&](const glim::platform::QtWindowMessage& m) -> qint64 {
        if (m.msg != glim::platform::WM_COPYDATA || m.lParam != 21 || !m.wParam)
            return 0;
        const QString request =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(m.data.constData()), m.data.size() / 2);
        if (request != QStringLiteral("listsel,0") + QChar(0))
            return 0;
        const QByteArray answer = answerFor(lister.focusedPath());
        const quint64 to = m.wParam;
        const quint64 from = parent.handle();
        if (lateMs <= 0) {
            glim::platform::sendWindowMessage(to, glim::platform::WM_COPYDATA, from, 22, answer, 1000);
        } else {
            QTimer::singleShot(lateMs, &app, [to, from, answer] {
                glim::platform::sendWindowMessage(to, glim::platform::WM_COPYDATA, from, 22, answer, 1000);
                // The receiver has handled it when the send returns: tests wait for this line.
                std::printf("late answer sent\n");
                std::fflush(stdout);
            });
        }
        return 1;
    });
    fakes::runCommands(&lister, [&](const QString& line) {
        if (!line.startsWith(QLatin1String("late ")))
            return false;
        lateMs = line.section(QLatin1Char(' '), 1).toInt();
        return true;
    });
    fakes::printReady(&lister);
    return app.exec();
}
