// Plays a common file dialog of a 64-bit or 32-bit program for the hook library: a real window with a folder and a
// list of items, registered as a "#32770" window with a "DUIViewWndClassName" child, whose selection the library
// reads through the hook responder.
//
// Usage: glimfake_filedialog [--bits 64|32] [--folder DIR] [--file NAME]... [--virtual PARSINGNAME]...
//                            [--select NAME]... [--activate] [--no-view]
// Prints "ready <dialog handle> <view handle>", then "answer <text>" or "refused <text>" per request.
// Commands on standard input, each answered "ok <command>":
//   select [NAME...]   selects exactly these items (none: nothing selected, the folder is the answer)
//   folder DIR         shows another folder
//   activate           marks the dialog as the window in front
//   hang MS            the next request waits MS ms before it answers
//   quit

#include "hookfake.h"
#include "responder/hookresponder.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

using namespace glim::platform;

namespace {
constexpr int kVirtualRole = Qt::UserRole + 1;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int bits = 64;
    QString folder = QStringLiteral("/");
    QStringList files, virtuals, selected;
    bool activate = false, withView = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--bits" && more)
            bits = args[++i].toInt();
        else if (a == "--folder" && more)
            folder = args[++i];
        else if (a == "--file" && more)
            files << args[++i];
        else if (a == "--virtual" && more)
            virtuals << args[++i];
        else if (a == "--select" && more)
            selected << args[++i];
        else if (a == "--activate")
            activate = true;
        else if (a == "--no-view")
            withView = false;
    }

    QWidget dialog;
    dialog.setWindowTitle(QStringLiteral("Open"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* folderLabel = new QLabel(folder, &dialog);
    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(folderLabel);
    layout->addWidget(list);
    for (const QString& f : files)
        list->addItem(f);
    for (const QString& v : virtuals) {
        auto* item = new QListWidgetItem(v.section(u'\\', -1), list);
        item->setData(kVirtualRole, v);
    }
    auto select = [list](const QStringList& names) {
        list->clearSelection();
        for (int r = 0; r < list->count(); ++r)
            if (names.contains(list->item(r)->text()))
                list->item(r)->setSelected(true);
    };
    select(selected);
    dialog.resize(480, 320);
    dialog.show();
    dialog.activateWindow();

    int hangMs = 0;
    glim_hook::HookResponder responder(bits);
    responder.onAnswer = [](std::uint32_t, const std::u16string& text, bool answered) {
        hookfake::say(QStringLiteral("%1 %2").arg(answered ? "answer" : "refused", QString::fromStdU16String(text)));
    };
    // The first selected item in view order, else the folder shown.
    auto selection = [&]() -> std::u16string {
        if (hangMs > 0) {
            QThread::msleep(hangMs);
            hangMs = 0;
        }
        for (int r = 0; r < list->count(); ++r) {
            const QListWidgetItem* item = list->item(r);
            if (!item->isSelected())
                continue;
            const QString parsing = item->data(kVirtualRole).toString();
            if (!parsing.isEmpty())
                return parsing.toStdU16String();
            const QString base = folderLabel->text();
            return (base.endsWith(u'/') ? base + item->text() : base + u'/' + item->text()).toStdU16String();
        }
        return folderLabel->text().toStdU16String();
    };

    MessageWindow::Options options;
    options.className = "#32770";
    options.title = "Open";
    options.visible = true;
    options.bits = bits;
    std::string error;
    auto window = MessageWindow::create(
        options,
        [&](const WindowMessage& m) -> std::int64_t { return responder.answerDialog(m, selection).value_or(0); },
        &error);
    if (!window) {
        hookfake::say(QStringLiteral("error %1").arg(QString::fromStdString(error)));
        return 1;
    }
    std::unique_ptr<MessageWindow> view;
    if (withView) {
        MessageWindow::Options viewOptions{"DUIViewWndClassName", "", true, bits};
        view = MessageWindow::create(
            viewOptions, [](const WindowMessage&) -> std::int64_t { return 0; }, &error);
    }
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* w) {
        if (w && w == dialog.windowHandle())
            window->markActivated();
    });
    if (activate)
        window->markActivated();
    hookfake::settleFocus(&dialog);
    hookfake::serveWindows(&app);
    hookfake::readCommands(&app, [&](const QStringList& c) {
        if (c[0] == "select")
            select(c.mid(1));
        else if (c[0] == "folder" && c.size() > 1)
            folderLabel->setText(c[1]);
        else if (c[0] == "activate")
            window->markActivated();
        else if (c[0] == "hang" && c.size() > 1)
            hangMs = c[1].toInt();
        else if (c[0] == "quit")
            QCoreApplication::quit();
        hookfake::say(QStringLiteral("ok %1").arg(c[0]));
    });
    hookfake::say(QStringLiteral("ready %1 %2").arg(window->handle()).arg(view ? view->handle() : 0));
    const int rc = app.exec();
    view.reset();
    window.reset();
    return rc;
}
