/*
 * Fills the about window, styles it and turns its labels into links. The constructor only loads
 * the form and the maker's texts; init() needs the frame, does the wiring and then calls
 * updateTheme() and updateDPR(), the latter again whenever the frame reports a new DPI. Styling
 * goes by object name, so init() renames the labels before the first updateTheme(). A label click
 * passes through eventFilter(), which takes the target from the label's text or tooltip, to
 * openLink(), which checks it. The mouse handlers drag the frame, but no drag starts while
 * logoIdle is false.
 */
#include "windows/aboutdlg.h"

#include "ui_aboutdlg.h"
#include "windows/about/webpages.h"

#include "external/utils/winadminaccess.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"
#include "utilities/utilitieslog.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>

namespace {
// Truncates toward zero, so 1.2 * 17 = 20.4 gives 20. Small values can reach 0, which is why font
// sizes and the logo's width go through qMax(1, ...).
int px(double v)
{
    return static_cast<int>(v);
}

bool zhCN()
{
    return SettingsHelper::instance()->isLanguageZhCN();
}
} // namespace

AboutDlg::AboutDlg(QWidget* parent) : QWidget(parent), ui(new Ui::AboutDlg)
{
    ui->setupUi(this);
    // The maker's texts come from the build's resource, which the form can't name.
    const glim_web::MakerInfo& maker = glim_web::makerInfo();
    ui->label_designer->setText(tr(maker.designer.constData()));
    ui->label_me_name->setText(tr(maker.author.constData()));
    ui->label_me_email->setText(tr(maker.email.constData()));
    ui->label_me_support->setText(tr(maker.siteName.constData()));
    qCDebug(lcWnd) << "[abt_dlg]" << this;
}

AboutDlg::~AboutDlg()
{
    delete ui;
    qCDebug(lcWnd) << "[abt_dlg]"
                   << "~" << this;
}

QWidget* AboutDlg::frame() const
{
    // Null when the property is unset or holds no widget, so callers test the result before they
    // use it.
    return qobject_cast<QWidget*>(property("BaseDlg").value<QObject*>());
}

QString AboutDlg::versionLine(const QString& version, bool store, bool portable, bool admin)
{
    QString line = tr("Version") + QLatin1Char(' ') + version;
    // The store mark wins over the portable one: version 4.8.0 with all three flags set gives
    // "Version 4.8.0 U+".
    if (store)
        line += QStringLiteral(" U");
    else if (portable)
        line += QStringLiteral(" P");
    if (admin)
        line += QLatin1Char('+');
    return line;
}

// A second call would double the connections and put another '@' before the author's name. Without
// a BaseDlg frame it returns before any wiring, and the labels stay plain text.
void AboutDlg::init()
{
    auto* base = qobject_cast<BaseDlg*>(frame());
    if (!base)
        return;
    base->setAttribute(Qt::WA_DeleteOnClose, true);
    base->setCloseOnEsc(true);
    base->setTitleBarVisible(false);
    connect(base, &BaseDlg::sigDPIChanged, this, [this, base] {
        const double r = app_theme::getWidgetDpr(base);
        qCDebug(lcWnd) << "[abt_dlg]"
                       << "dpi changed" << r;
        updateDPR(r);
    });

    ui->pushButton_close->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_close->setProperty("btn_no_bg", true);
    // A private-use code point: it shows as a symbol only in the icon font that updateDPR() sets
    // on both buttons.
    ui->pushButton_close->setText(QString(QChar(0xE92D)));
    ui->pushButton_close->setToolTip(QObject::tr("Close"));
    connect(ui->pushButton_close, &QPushButton::clicked, this, [this] {
        if (auto* f = qobject_cast<BaseDlg*>(frame()))
            f->closeWithFade();
    });
    ui->pushButton_return_from_foss->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_return_from_foss->setProperty("btn_no_bg", true);
    ui->pushButton_return_from_foss->setText(QString(QChar(0xE927)));
    ui->pushButton_return_from_foss->setToolTip(QObject::tr("Return"));
    connect(ui->pushButton_return_from_foss, &QPushButton::clicked, this, [this] {
        ui->stackedWidget->setCurrentWidget(ui->page_info);
        ui->pushButton_return_from_foss->hide();
    });
    ui->pushButton_return_from_foss->hide();

    ui->stackedWidget->setCurrentWidget(ui->page_info);
    ui->stackedWidget->setFrameStyle(QFrame::NoFrame);
    // Connected after the page is chosen above, so that first setCurrentWidget() doesn't run it.
    // The notices load on the first visit; if reading fails, the browser stays empty and the next
    // visit tries again.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [this] {
        const bool foss = ui->stackedWidget->currentWidget() == ui->page_foss;
        ui->pushButton_return_from_foss->setVisible(foss);
        if (foss && ui->textBrowser_foss->toPlainText().isEmpty())
            showFossPage();
    });
    ui->textBrowser_foss->setReadOnly(true);
    ui->textBrowser_foss->verticalScrollBar()->setProperty("is_readonly", true);
    ui->textBrowser_foss->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                                  Qt::LinksAccessibleByKeyboard);
    // The notices' links go through the same check as the dialog's own.
    ui->textBrowser_foss->setOpenExternalLinks(false);
    // With this off the browser doesn't replace the notices with the link's target, but it still
    // emits anchorClicked, which leads to openLink().
    ui->textBrowser_foss->setOpenLinks(false);
    connect(ui->textBrowser_foss, &QTextBrowser::anchorClicked, this, &AboutDlg::openLink);
    ui->scrollArea->setFrameStyle(0);
    ui->scrollArea->verticalScrollBar()->setProperty("is_readonly", true);

    const bool cn = zhCN();
    const glim_web::MakerInfo& maker = glim_web::makerInfo();
    // Apart from the e-mail and open-source labels, a link's tooltip is also its target:
    // eventFilter() opens label->toolTip(), so changing this text changes where the click goes. An
    // empty one makes an invalid QUrl, which openLink() refuses.
    ui->label_head_text_sub->setToolTip(glim_web::sitePage(QStringLiteral("release-note.html"), cn));
    ui->label_designer->setToolTip(maker.designerPage);
    ui->label_translator->setToolTip(glim_web::sitePage(QStringLiteral("translators.html"), cn));
    ui->label_foss->setToolTip(tr("Open Source Software in Glim"));
    ui->label_me_name->setToolTip(maker.social);
    ui->label_me_support->setToolTip(QStringLiteral("https://") + QCoreApplication::organizationDomain());
    const SettingsHelper* s = SettingsHelper::instance();
    ui->label_head_text_sub->setText(
        versionLine(QCoreApplication::applicationVersion(), s->isStoreEdition(), isPortableMode(), hasAdminRights()));
    ui->label_me_name->setText(QLatin1Char('@') + ui->label_me_name->text());

    connect(ui->label_head, &ClickLabel::sigClicked, this, &AboutDlg::playLogoAnimation);
    // QLabel derives from QFrame, so the search returns labels too, and the name prefix picks out
    // the separators. These all end up named "line", the exact name updateTheme() searches for.
    for (QFrame* line : findChildren<QFrame*>()) {
        if (line->objectName().startsWith(QLatin1String("line"))) {
            line->setObjectName(QStringLiteral("line"));
            line->setFixedHeight(1);
        }
    }
    // Any other label on the info page becomes a link unless its name marks it as a dot. A new
    // plain label must be listed here, or a click on it would try to open its tooltip.
    const QList<QLabel*> skip{ui->label_head, ui->label_head_text, ui->label_title_links, ui->label_title_me};
    for (QLabel* label : ui->page_info->findChildren<QLabel*>()) {
        if (skip.contains(label))
            continue;
        if (label->objectName().contains(QLatin1String("label_dot"))) {
            label->setObjectName(QStringLiteral("label_dot"));
            continue;
        }
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        clickableLabels << label;
        // The version line keeps its own name because updateTheme() gives it a different resting
        // colour from the "label_clickable" ones.
        if (label != ui->label_head_text_sub)
            label->setObjectName(QStringLiteral("label_clickable"));
    }
    ui->label_title_links->setObjectName(QStringLiteral("label_grp_title"));
    ui->label_title_me->setObjectName(QStringLiteral("label_grp_title"));
    updateTheme(app_theme::currentTheme());
    updateDPR(app_theme::getWidgetDpr(base));
}

void AboutDlg::showFossPage()
{
    QFile file(QStringLiteral("://foss.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcWnd) << "[abt_dlg]"
                         << "can't read the open-source notices:" << file.errorString();
        return;
    }
    // A fixed bound: the notices are a short build resource, never more than this.
    const QByteArray data = file.read(1 << 20);
    file.close();
    ui->textBrowser_foss->setHtml(QString::fromUtf8(data));
}

// Puts the links back to their resting look: no underline, and the colours animateLinkHover()
// fades to on leave (10 for the version line, 3 for the others). Change the numbers in both places
// together.
void AboutDlg::updateTheme(int theme)
{
    auto* base = qobject_cast<BaseDlg*>(frame());
    if (!base)
        return;
    base->setShadowColor(QColor(0xB3, 0xB3, 0xB3));
    QPalette pal = QGuiApplication::palette();
    base->setPalette(pal);
    pal.setColor(QPalette::WindowText, app_theme::getColorForTheme(10, theme));
    ui->label_head_text_sub->setPalette(pal);
    QFont f = ui->label_head_text_sub->font();
    f.setUnderline(false);
    ui->label_head_text_sub->setFont(f);
    pal.setColor(QPalette::WindowText, app_theme::getColorForTheme(3, theme));
    ui->label_head_text->setPalette(pal);
    for (QLabel* label : ui->page_info->findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name.startsWith(QLatin1String("label_grp_title")))
            label->setPalette(pal);
        if (name.startsWith(QLatin1String("label_clickable"))) {
            label->setPalette(pal);
            QFont lf = label->font();
            lf.setUnderline(false);
            label->setFont(lf);
        }
    }
    pal.setColor(QPalette::WindowText, app_theme::getColorForTheme(26, theme));
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("line")))
        line->setPalette(pal);
    for (QLabel* label : ui->page_info->findChildren<QLabel*>())
        if (label->objectName().startsWith(QLatin1String("label_dot")))
            label->setPalette(pal);
}

// Turns sizes meant for a ratio of 1 into pixels at r; at 1.25 the frame is 650 by 725. The label
// fonts are set before the column widths further down, which are measured from them.
void AboutDlg::updateDPR(qreal r)
{
    auto* base = qobject_cast<BaseDlg*>(frame());
    if (!base)
        return;
    base->setFixedSize(px(520 * r), px(580 * r));
    base->setShadowLen(ushort(px(30 * r)));
    base->setShadowLenInactive(ushort(px(12 * r)));
    base->setShadowOffsetY(ushort(px(1 * r)));
    base->setShadowOffsetYInactive(0);
    for (QPushButton* b : {ui->pushButton_return_from_foss, ui->pushButton_close}) {
        b->setFont(app_theme::iconFont(qMax(1, px(14 * r))));
        b->setFixedSize(px(30 * r), px(30 * r));
    }
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(12 * r)));
    for (QLabel* label : ui->page_info->findChildren<QLabel*>())
        label->setFont(font);
    font.setPixelSize(qMax(1, px(18 * r)));
    ui->label_title_text->setFont(font);
    font.setPixelSize(qMax(1, px(16 * r)));
    ui->label_head_text->setFont(font);
    ui->label_head->setPixmap(
        QPixmap(QStringLiteral("://icons/256.png")).scaledToWidth(qMax(1, px(150 * r)), Qt::SmoothTransformation));

    // The three labels share the width of the longest text plus two average characters: texts of
    // 60, 80 and 120 pixels with an average of 7 give 134.
    int w = 0;
    for (QLabel* l : {ui->label_designer, ui->label_translator, ui->label_foss})
        w = qMax(w, l->fontMetrics().horizontalAdvance(l->text()));
    w += 2 * ui->label_designer->fontMetrics().averageCharWidth();
    for (QLabel* l : {ui->label_designer, ui->label_translator, ui->label_foss})
        l->setFixedWidth(w);
    const QFontMetrics tm = ui->label_title_links->fontMetrics();
    const int w2 =
        qMax(tm.horizontalAdvance(ui->label_title_links->text()), tm.horizontalAdvance(ui->label_title_me->text())) +
        2 * tm.averageCharWidth();
    ui->label_title_links->setFixedWidth(w2);
    ui->label_title_me->setFixedWidth(w2);

    const double u = 17 * r;
    ui->wnd_title_x->layout()->setContentsMargins(px(1.2 * u), px(1.2 * u), px(1.2 * u), 0);
    ui->scrollAreaContainer->layout()->setSpacing(px(2 * u));
    ui->Layout_logo_container->setSpacing(px(0.7 * u));
    ui->Layout_links_container->setSpacing(px(1.2 * u));
    ui->Layout_me_container->setSpacing(px(1.2 * u));
    ui->wnd_links_content->setSpacing(px(0.7 * u));
    ui->Layout_me_title->setContentsMargins(px(1.2 * u), 0, px(1.2 * u), 0);
    ui->Layout_links_title->setContentsMargins(px(1.2 * u), 0, px(1.2 * u), 0);
    ui->page_foss->setContentsMargins(12, 12, 12, 12);
    QFont browser = QApplication::font();
    browser.setPixelSize(12);
    ui->textBrowser_foss->setFont(browser);
}

// Label clicks and the notices' anchors both end here. A refused link is only logged, by its
// scheme and not its full address; sigOpenUrlFailed means that a permitted link could not be
// opened.
void AboutDlg::openLink(const QUrl& url)
{
    if (!glim_web::isOpenableLink(url)) {
        qCWarning(lcWnd) << "[abt_dlg]"
                         << "link refused" << url.scheme();
        return;
    }
    if (!openUrlWithDefaultApp(url))
        emit sigOpenUrlFailed();
}

bool AboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !clickableLabels.contains(label))
        return false;
    if (event->type() == QEvent::Enter)
        animateLinkHover(label, true);
    else if (event->type() == QEvent::Leave)
        animateLinkHover(label, false);
    else if (event->type() == QEvent::MouseButtonRelease) {
        // The address is the label's own text, so an empty one gives "mailto:", which is refused.
        // The open-source label only switches the page; the currentChanged handler then loads the
        // notices.
        if (label == ui->label_me_email)
            openLink(QUrl(QStringLiteral("mailto:") + label->text(), QUrl::TolerantMode));
        else if (label == ui->label_foss)
            ui->stackedWidget->setCurrentWidget(ui->page_foss);
        else
            openLink(QUrl(label->toolTip(), QUrl::TolerantMode));
    }
    return false;
}

void AboutDlg::mousePressEvent(QMouseEvent* event)
{
    // No drag starts during the logo's flight: its path is made of screen positions fixed at
    // take-off, and a moved frame would leave the logo landing beside its place.
    if (logoIdle && event->button() == Qt::LeftButton) {
        const QPoint global = event->globalPosition().toPoint();
        const QPoint local = ui->wnd_title_x->mapFromGlobal(global);
        QWidget* f = frame();
        if (ui->wnd_title_x->rect().contains(local) && f) {
            // The cursor relative to the frame's corner: a frame at (100, 80) pressed at (130, 95)
            // gives (30, 15), and a manual move to (200, 150) then puts the frame at (170, 135).
            dragOffset = global - f->frameGeometry().topLeft();
            dragging = true;
            manualMove = false;
        }
    }
    QWidget::mousePressEvent(event);
}

void AboutDlg::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* f = frame();
    if (dragging && f) {
        // The window manager moves the frame when there is one; otherwise the frame follows by hand.
        if (!manualMove && f->windowHandle() && f->windowHandle()->startSystemMove())
            dragging = false;
        else {
            // Keeps startSystemMove() from being tried again at each move event of this drag; the
            // next press clears it.
            manualMove = true;
            f->move(event->globalPosition().toPoint() - dragOffset);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void AboutDlg::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}
