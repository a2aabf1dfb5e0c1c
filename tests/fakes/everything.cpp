// Plays the file-search tool Everything of a 64-bit or 32-bit program for the hook library: a real window with the
// result list (name and folder columns), registered as an "EVERYTHING" window with a "SysListView32" child that
// answers the list-view requests through the hook responder.
//
// Usage: glimfake_everything [--bits 64|32] [--row FOLDER NAME]... [--select ROW]... [--activate]
// Prints "ready <tool handle> <list handle>", then "answer <text>" or "refused <text>" per cell read.
// Commands on standard input, each answered "ok <command>":
//   select [ROW...]   selects exactly these rows (0-based)
//   activate          marks the tool as the window in front
//   hang MS           the next list request waits MS ms before it answers
//   quit

#include "hookfake.h"
#include "hookprotocol.h"
#include "responder/hookresponder.h"

#include <QApplication>
#include <QThread>
#include <QTreeWidget>
#include <QWindow>

using namespace glim::platform;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int bits = 64;
    QList<QPair<QString, QString>> rows; // folder, name
    QList<int> selected;
    bool activate = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--bits" && i + 1 < args.size())
            bits = args[++i].toInt();
        else if (a == "--row" && i + 2 < args.size()) {
            rows.append({args[i + 1], args[i + 2]});
            i += 2;
        } else if (a == "--select" && i + 1 < args.size())
            selected << args[++i].toInt();
        else if (a == "--activate")
            activate = true;
    }

    QTreeWidget tool;
    tool.setWindowTitle(QStringLiteral("Everything"));
    tool.setColumnCount(2);
    tool.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path")});
    tool.setRootIsDecorated(false);
    tool.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& [folder, name] : rows)
        new QTreeWidgetItem(&tool, QStringList{name, folder});
    auto select = [&tool](const QList<int>& which) {
        tool.clearSelection();
        for (const int r : which)
            if (r >= 0 && r < tool.topLevelItemCount())
                tool.topLevelItem(r)->setSelected(true);
    };
    select(selected);
    tool.resize(640, 360);
    tool.show();
    tool.activateWindow();

    int hangMs = 0;
    auto hang = [&] {
        if (hangMs > 0) {
            QThread::msleep(hangMs);
            hangMs = 0;
        }
    };
    glim_hook::HookResponder responder(bits);
    responder.onAnswer = [](std::uint32_t, const std::u16string& text, bool answered) {
        hookfake::say(QStringLiteral("%1 %2").arg(answered ? "answer" : "refused", QString::fromStdU16String(text)));
    };
    auto nextItem = [&](int start, std::uint32_t flags) -> int {
        hang();
        for (int r = std::max(start + 1, 0); r < tool.topLevelItemCount(); ++r)
            if (!(flags & glim_hook::LVNI_SELECTED) || tool.topLevelItem(r)->isSelected())
                return r;
        return -1;
    };
    auto itemText = [&](int row, int sub) -> std::optional<std::u16string> {
        hang();
        if (row < 0 || row >= tool.topLevelItemCount() || sub < 0 || sub > 1)
            return std::nullopt;
        return tool.topLevelItem(row)->text(sub == 0 ? 0 : 1).toStdU16String();
    };

    std::string error;
    MessageWindow::Options options{"EVERYTHING", "Everything", true, bits};
    auto window = MessageWindow::create(
        options, [](const WindowMessage&) -> std::int64_t { return 0; }, &error);
    MessageWindow::Options listOptions{"SysListView32", "", true, bits};
    auto list = window ? MessageWindow::create(
                             listOptions,
                             [&](const WindowMessage& m) -> std::int64_t {
                                 return responder.answerListView(m, nextItem, itemText).value_or(0);
                             },
                             &error)
                       : nullptr;
    if (!window || !list) {
        hookfake::say(QStringLiteral("error %1").arg(QString::fromStdString(error)));
        return 1;
    }
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* w) {
        if (w && w == tool.windowHandle())
            window->markActivated();
    });
    if (activate)
        window->markActivated();
    hookfake::settleFocus(&tool);
    hookfake::serveWindows(&app);
    hookfake::readCommands(&app, [&](const QStringList& c) {
        if (c[0] == "select") {
            QList<int> which;
            for (const QString& s : c.mid(1))
                which << s.toInt();
            select(which);
        } else if (c[0] == "activate") {
            window->markActivated();
        } else if (c[0] == "hang" && c.size() > 1) {
            hangMs = c[1].toInt();
        } else if (c[0] == "quit") {
            QCoreApplication::quit();
        }
        hookfake::say(QStringLiteral("ok %1").arg(c[0]));
    });
    hookfake::say(QStringLiteral("ready %1 %2").arg(window->handle()).arg(list->handle()));
    const int rc = app.exec();
    list.reset();
    window.reset();
    return rc;
}
