/*
 * Builds the page stack inside the content widget and reads text back from whichever page is
 * current. init() must run first: it makes the loading page that shownText() compares with, and
 * the layout whose margins MainWndBars::keepSpace() later changes.
 */
#include "windows/mainwndpages.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/loadingwnd.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/mainwnd.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QDate>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

int loadingDotCount(const QDate& today)
{
    // The two dates are tested before the weekday, so a Friday 18 December gives seven dots, not
    // five.
    if ((today.month() == 12 && today.day() == 18) || (today.month() == 9 && today.day() == 28))
        return 7;
    return today.dayOfWeek() == Qt::Friday ? 5 : 4;
}

} // namespace

MainWndPages::MainWndPages(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void MainWndPages::init()
{
    QStackedWidget* stack = m_wnd.m_stacked_wnd;
    // The date is read once, here: a window kept open past midnight keeps its number of dots.
    m_wnd.m_loading_wnd = new LoadingWnd(quint8(loadingDotCount(QDate::currentDate())), app_theme::getColor(1), &m_wnd);
    for (QWidget* dot : m_wnd.m_loading_wnd->widgets())
        m_options->addWndWidget(dot);
    stack->addWidget(m_wnd.m_loading_wnd);
    stack->setFrameStyle(0);
    auto* v = new QVBoxLayout(m_wnd.m_content_wgt);
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(stack);
    m_wnd.m_layout_child->addWidget(m_wnd.m_content_wgt);
    QObject::connect(stack, &QStackedWidget::currentChanged, &m_wnd, [stack](int index) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "onStackedWndChanged" << stack->widget(index);
    });
    // The window sees the stack's events, its resizes among them, before the stack handles them.
    stack->installEventFilter(&m_wnd);
}

QString MainWndPages::shownText() const
{
    QWidget* page = m_wnd.m_stacked_wnd->currentWidget();
    if (!page || page == m_wnd.m_loading_wnd)
        return {};
    // Tested before the general walk, because this page supplies its own text.
    if (auto* unknown = qobject_cast<UnknownViewer*>(page))
        return unknown->shownText();
    QStringList parts;
    // The search covers nested and hidden children alike. An empty field still adds a line: "a",
    // "" and "b" give "a", a blank line, "b".
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
            parts << pe->toPlainText();
        else if (auto* te = qobject_cast<QTextEdit*>(w))
            parts << te->toPlainText();
        else if (auto* l = qobject_cast<QLabel*>(w))
            parts << l->text();
    }
    return parts.join(QLatin1Char('\n'));
}
