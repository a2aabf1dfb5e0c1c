#pragma once
// What the featured text view's display tests share: numbered lines, and a viewer in a shown window with a control
// bar beside it.
#include "framework/builtinviewers.h"
#include "framework/viewermanager.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "support/workerwatch.h"
#include "syntax/theme.h"
#include "text/textuifixture.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "viewers/text/FeaturedView/featuredminimapwidget.h"
#include "viewers/text/FeaturedView/featuredsidebar.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/formattask.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/textviewlimits.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>


namespace featuredkit {

using Properties = QList<std::pair<QString, QString>>;

// `count` lines "line N", each padded with dots to at least `width` bytes, separated by LF; the last one has no
// break, so the file has exactly `count` lines.
inline QByteArray numberedLines(int count, int width = 0)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        QByteArray line = "line " + QByteArray::number(i);
        if (line.size() < width)
            line += QByteArray(width - line.size(), '.');
        out += line;
        if (i + 1 < count)
            out += '\n';
    }
    return out;
}

// A viewer in a shown window with a control bar beside it, as the host lays it out.
struct Host {
    QWidget window;
    QHBoxLayout* controlBar = nullptr;
    std::unique_ptr<ViewerContext> ctx;
    TextViewer4Feature* view = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    explicit Host(const QString& path, bool mainWnd = false, int theme = 0)
    {
        textui::settings();
        ctx = textui::context(path, mainWnd, theme);
        window.resize(900, 600);
        auto* outer = new QVBoxLayout(&window);
        view = new TextViewer4Feature(ctx.get());
        outer->addWidget(view, 1);
        controlBar = new QHBoxLayout();
        outer->addLayout(controlBar);
        commands = std::make_unique<QSignalSpy>(view, &TextViewerBase::sigCmd);
        window.show();
        view->load(controlBar);
    }
    ~Host() { delete view; }

    int state() const
    {
        for (qsizetype i = commands->size() - 1; i >= 0; --i)
            if (commands->at(i).at(0).value<view_command_type>() == VCT_StateChange)
                return commands->at(i).at(1).toInt();
        return 0;
    }
    Properties properties() const
    {
        for (const auto& c : *commands)
            if (c.at(0).value<view_command_type>() == VCT_AppendProperty)
                return c.at(1).value<Properties>();
        return {};
    }
    // Ready (the reading starts there), then the host's post-load call, then every step until the text is complete.
    bool loadFully()
    {
        if (!QTest::qWaitFor([&] { return state() != 0; }, 10000) || state() != 1)
            return false;
        view->onPostLoaded();
        return QTest::qWaitFor([&] { return view->sourcePanel()->loadState() == 2; }, 20000);
    }
    // Runs the event loop until the view reports its state, and not a step further.
    bool waitForState()
    {
        while (state() == 0)
            if (!commands->wait(10000))
                return false;
        return true;
    }
};

} // namespace featuredkit
