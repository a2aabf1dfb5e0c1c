// A stand-in host window for the PDF viewer tests: it attaches a viewer to a context, answers a successful load with
// the post-load event as the main window does, and records every command the viewer sends.
#pragma once

#include "../pdfviewer/pdfviewerfixture.h"
#include "framework/viewevent.h"
#include "viewers/pdf/viewer/pdfviewer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace pdfviewertest {

class Host {
public:
    Host(const QString& path, bool mainWnd = true, int theme = 0, QSize size = QSize(1000, 760), double dpr = 1.0)
        : ctx(context(path, mainWnd, theme, dpr))
    {
        settings();
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        viewer = new PdfViewer(&window);
        column->addWidget(viewer, 1);
        auto* barHost = new QWidget(&window);
        bar = new QHBoxLayout(barHost);
        bar->setContentsMargins(4, 0, 4, 0);
        column->addWidget(barHost);
        QObject::connect(viewer, &ViewerBase::sigCommand, viewer, [this](int type, const QVariant& data) {
            commands.append({type, data});
            // As the main window does: the viewer stays out of sight until it has loaded.
            if (type == VCT_StateChange && data.toInt() == 1) {
                viewer->show();
                QCoreApplication::postEvent(viewer, new ViewEvent(ViewEvent::CT_PostLoaded, {}));
            }
        });
        viewer->hide();
        window.show();
        attachViewerContext(viewer, bar, ctx.get());
    }
    ~Host() { delete viewer.data(); }

    // The data of the commands of one type, in order.
    QList<QVariant> sent(int type) const
    {
        QList<QVariant> out;
        for (const auto& c : commands) {
            if (c.first == type)
                out.append(c.second);
        }
        return out;
    }
    int lastState() const
    {
        const auto s = sent(VCT_StateChange);
        for (auto it = s.crbegin(); it != s.crend(); ++it) {
            if (it->toInt() != 0)
                return it->toInt();
        }
        return 0;
    }

    std::unique_ptr<ViewerContext> ctx;
    QWidget window;
    QHBoxLayout* bar = nullptr;
    QPointer<PdfViewer> viewer;
    QList<QPair<int, QVariant>> commands;
};

} // namespace pdfviewertest
