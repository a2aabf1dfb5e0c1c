/*
 * Shows one item's details as rows of text, or a preview of it on a second page. updateInfo is the
 * way in: it stores the index, decides on visibility and page, fills the rows at once and starts a
 * debouncer whose signal loads the preview later. The flags and the index in `state` are shared
 * with the owning view. `previewAllowed` also separates files on disk from archive entries, whose
 * data comes from the path text and the model's cells. A remark being edited is committed before
 * the panel moves to another item.
 */
#include "viewers/dirs/dircolumnviewinfownd.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/scalebydpr.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/dirs/dirremarkrow.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/hovercopychips.h"
#include "viewers/dirs/nodes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString trProp(const char* text)
{
    // The first argument is the translation context: texts are looked up under that name, so it
    // has to match the one in the translation files.
    return QCoreApplication::translate("FilePropertyController", text);
}

// The six value rows in the order of the copy chips and of the height fit.
struct RowDef {
    // The key is the tail of object names: "size" finds the row "wnd_container_size" and its value
    // label "label_r_size".
    const char* key;
    const char* chip;
};
// The keys have to match those given to addRow in initUi, since the copy chips and the height fit
// look the widgets up by name.
constexpr RowDef kRows[] = {{"name", "btn_copy_name"},     {"path", "btn_copy_path"},
                            {"size", "btn_copy_size"},     {"create", "btn_copy_create"},
                            {"modify", "btn_copy_modify"}, {"access", "btn_copy_access"}};

QString shortDateTime(const QDateTime& t)
{
    // Some file systems record no creation time, which arrives here as an invalid date and gives
    // an empty text.
    if (!t.isValid())
        return {};
    const QLocale loc = QLocale::system();
    return loc.toString(t, loc.dateTimeFormat(QLocale::ShortFormat));
}

} // namespace

DirColumnViewInfoWnd::DirColumnViewInfoWnd(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DirColumnViewInfoWnd"));
    resize(608, 703);
    initUi();
}

DirColumnViewInfoWnd::~DirColumnViewInfoWnd()
{
    // Saves a pending remark here because the child widgets are still alive in this body; the base
    // class deletes them afterwards.
    remark->commitRemark();
}

// Builds one row with the caption on the left and an empty value label on the right. Other methods
// find both through the names made from `key`, so no pointers are kept.
QWidget* DirColumnViewInfoWnd::addRow(QVBoxLayout* layout, const char* key, const char* label)
{
    auto* row = new QWidget(contents);
    row->setObjectName(QStringLiteral("wnd_container_") + QLatin1String(key));
    auto* grid = new QGridLayout(row);
    auto* l = new QLabel(row);
    l->setObjectName(QStringLiteral("label_l_") + QLatin1String(key));
    l->setText(trProp(label));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* r = new QLabel(row);
    r->setObjectName(QStringLiteral("label_r_") + QLatin1String(key));
    r->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(l, 0, 0);
    grid->addWidget(r, 0, 1);
    layout->addWidget(row);
    return row;
}

void DirColumnViewInfoWnd::initUi()
{
    auto* outer = new QGridLayout(this);
    frameBg = new QFrame(this);
    frameBg->setObjectName(QStringLiteral("frame_bg"));
    frameBg->setFrameShape(QFrame::StyledPanel);
    frameBg->setFrameShadow(QFrame::Raised);
    outer->addWidget(frameBg, 0, 0);
    auto* frameGrid = new QGridLayout(frameBg);
    frameGrid->setObjectName(QStringLiteral("gridLayout_11"));

    widgetTop = new QWidget(frameBg);
    widgetTop->setObjectName(QStringLiteral("widget_top"));
    auto* topLayout = new QHBoxLayout(widgetTop);
    switcher = new QPushButton(widgetTop);
    switcher->setObjectName(QStringLiteral("pushButton_switcher"));
    topLayout->addWidget(switcher);
    topLayout->addStretch(1);
    frameGrid->addWidget(widgetTop, 0, 0);

    stackedWidget = new QStackedWidget(frameBg);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    frameGrid->addWidget(stackedWidget, 1, 0);
    pageProperty = new QWidget;
    pageProperty->setObjectName(QStringLiteral("page_property"));
    // In the stack before its rows: the stack's first page is made visible at once, which lays it out, rows and all.
    stackedWidget->addWidget(pageProperty);
    auto* propGrid = new QGridLayout(pageProperty);
    scrollArea = new QScrollArea(pageProperty);
    scrollArea->setObjectName(QStringLiteral("scrollArea_property"));
    scrollArea->setWidgetResizable(true);
    propGrid->addWidget(scrollArea, 0, 0);
    // Needs no parent, as setWidget passes it to the scroll area.
    contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollArea->setWidget(contents);
    auto* vl = new QVBoxLayout(contents);
    vl->setObjectName(QStringLiteral("verticalLayout"));
    // This stretch and the one added at the end centre the rows vertically while there is room to
    // spare.
    vl->addStretch(1);
    iconContainer = new QWidget(contents);
    iconContainer->setObjectName(QStringLiteral("wnd_container_icon"));
    iconContainer->setMinimumSize(50, 50);
    auto* iconRow = new QHBoxLayout(iconContainer);
    iconRow->addStretch(1);
    labelIcon = new QLabel(iconContainer);
    labelIcon->setObjectName(QStringLiteral("label_icon"));
    iconRow->addWidget(labelIcon);
    iconRow->addStretch(1);
    vl->addWidget(iconContainer);
    remark = new DirRemarkRow(contents);
    remark->setObjectName(QStringLiteral("wnd_remark_row"));
    // Adds an empty label as a gap and remembers it, so that updateDPR can set its height.
    auto spacer = [&](const char* name) {
        auto* s = new QLabel(contents);
        s->setObjectName(QLatin1String(name));
        vl->addWidget(s);
        spacers.append(s);
    };
    spacer("label_icon_spacer");
    addRow(vl, "name", "Name");
    addRow(vl, "path", "Location");
    addRow(vl, "size", "Size");
    remark->hide();
    spacer("label_time_spacer");
    addRow(vl, "create", "Created");
    addRow(vl, "modify", "Modified");
    addRow(vl, "access", "Accessed");
    spacer("label_remark_spacer");
    vl->addWidget(remark);
    vl->addStretch(1);
    pagePreview = new QWidget;
    pagePreview->setObjectName(QStringLiteral("page_preview"));
    auto* previewGrid = new QGridLayout(pagePreview);
    previewGrid->setObjectName(QStringLiteral("gridLayout_10"));
    stackedWidget->addWidget(pagePreview);

    widgetTop->hide();
    // A checkable button flips its state before it emits clicked, so onSwitcherClicked reads the
    // state the user has just asked for.
    switcher->setCheckable(true);
    switcher->setProperty("btn_no_bg", true);
    switcher->setFocusPolicy(Qt::NoFocus);
    // A private-use character, which shows as a symbol in the icon font that updateDPR sets on the
    // button.
    switcher->setText(QString(QChar(0xE92E)));
    connect(switcher, &QPushButton::clicked, this, [this] { onSwitcherClicked(); });
    stackedWidget->setFocusPolicy(Qt::NoFocus);
    stackedWidget->setCurrentWidget(pageProperty);
    pageProperty->setFocusPolicy(Qt::NoFocus);
    scrollArea->setFrameStyle(0);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->verticalScrollBar()->setProperty("is_readonly", true);
    scrollArea->setFocusPolicy(Qt::NoFocus);
    labelIcon->setAlignment(Qt::AlignCenter);
    // The pixmap is stretched to the label's fixed size, whatever size the icon provides.
    labelIcon->setScaledContents(true);
    const auto labels = pageProperty->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (!l->objectName().startsWith(QLatin1String("label_r_")))
            continue;
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        l->setWordWrap(true);
        // Value labels take rich text, so text from outside has to be escaped before it is set, as
        // update4Property does for an archive's cells.
        l->setTextFormat(Qt::RichText);
    }
    // Names and locations are shown as they are, never as markup.
    contents->findChild<QLabel*>(QStringLiteral("label_r_name"))->setTextFormat(Qt::PlainText);
    contents->findChild<QLabel*>(QStringLiteral("label_r_path"))->setTextFormat(Qt::PlainText);
    // Watches for a change of width, which alters how the values wrap and so the height of their
    // rows.
    contents->installEventFilter(this);
    // Has to follow the addRow calls, because it looks the rows up by name.
    initCopyChips();
    // The index is read when the signal arrives, not when the timer starts, so after a quick run
    // through several items the last one is previewed.
    connect(&debouncer, &PreviewDebouncer::sigRequested, this, [this] { update4Preview(state.currentIndex); });
    pagePreview->setFocusPolicy(Qt::NoFocus);
    previewPane = new DirPreviewPane(false, pagePreview);
    previewGrid->setContentsMargins(0, 0, 0, 0);
    previewGrid->setSpacing(0);
    previewGrid->addWidget(previewPane, 0, 0);
    // A picture read on the pane's task thread that turned out unreadable: as a refused request.
    connect(previewPane, &DirPreviewPane::sigPreviewFailed, this, [this](const QString& path) {
        // The failure can arrive after the user has moved on. It counts only while the preview
        // page is up and the failed path is still the current one; otherwise it would close
        // another item's preview.
        if (stackedWidget->currentWidget() != pagePreview || !state.currentIndex.isValid() ||
            getNodePath(state.currentIndex) != path)
            return;
        stackedWidget->setCurrentWidget(pageProperty);
        updateSwitcher(isPreviewable(path));
    });
    updateSwitcher(false);
}

void DirColumnViewInfoWnd::initCopyChips()
{
    copyChips = new HoverCopyChips(this);
    connect(copyChips, &HoverCopyChips::sigCopyValue, this, &DirColumnViewInfoWnd::sigCopyValue);
    QList<HoverCopyChips::Target> targets;
    // Builds one chip target per row in the order of kRows, pairing the row's container with the
    // label that holds the value.
    for (const RowDef& row : kRows) {
        HoverCopyChips::Target t;
        t.container = contents->findChild<QWidget*>(QStringLiteral("wnd_container_") + QLatin1String(row.key));
        t.valueWidget = contents->findChild<QLabel*>(QStringLiteral("label_r_") + QLatin1String(row.key));
        t.chipName = QLatin1String(row.chip);
        targets.append(t);
    }
    copyChips->attach(targets, trProp("Copy"));
}

QString DirColumnViewInfoWnd::currentPath() const
{
    return state.currentIndex.isValid() ? getNodePath(state.currentIndex) : QString();
}

bool DirColumnViewInfoWnd::isPreviewPageShown() const
{
    return stackedWidget->currentWidget() == pagePreview;
}

void DirColumnViewInfoWnd::setPropertyOnly(bool on)
{
    // Switching this on moves to the details page and hides the switcher at once. Switching it off
    // changes just the flag, and the next item shown decides the page and the switcher again.
    state.propertyOnly = on;
    if (on) {
        stackedWidget->setCurrentWidget(pageProperty);
        widgetTop->hide();
        state.isProperty = true;
    }
}

void DirColumnViewInfoWnd::updateInfo(const QModelIndex& index)
{
    // Copied before the member is overwritten, to tell below whether the item has changed.
    const QPersistentModelIndex old = state.currentIndex;
    // Stored even when the panel stays hidden, because the column view takes its current item from
    // here.
    state.currentIndex = index;
    const QString path = index.isValid() ? getNodePath(index) : QString();
    if (!state.enabled || !index.isValid() || path.isEmpty()) {
        // Records that the item changed while the panel could not show it. If the selection goes
        // from A to B with the panel off, switching it on passes B again, which equals the stored
        // index; this flag makes the rows refill all the same.
        needsRefresh = needsRefresh || (QPersistentModelIndex(index) != old);
        remark->commitRemark();
        hide();
        return;
    }
    show();
    // The same item again needs no work, which avoids reading the file's details and its preview a
    // second time.
    if (QPersistentModelIndex(index) == old && !needsRefresh)
        return;
    needsRefresh = false;
    // Must come before update4Property, which points the remark row at the new path.
    remark->commitRemark();
    const bool previewable = state.previewAllowed && isPreviewable(path);
    if (state.propertyOnly) {
        stackedWidget->setCurrentWidget(pageProperty);
        widgetTop->hide();
        state.isProperty = true;
    } else if (!state.previewAllowed) {
        stackedWidget->setCurrentWidget(pageProperty);
        widgetTop->hide();
    } else {
        // `isProperty` holds the user's choice and is not changed here. An item that cannot be
        // previewed therefore shows its details, and the next one that can returns to the preview
        // page.
        stackedWidget->setCurrentWidget(!state.isProperty && previewable ? pagePreview : pageProperty);
        widgetTop->setVisible(previewable);
    }
    updateSwitcher(previewable);
    // Filled even when the preview page is up, so the details are ready when the user switches or
    // a preview fails.
    update4Property(index);
    debouncer.start();
}

// Call it after the page has been chosen, since the checked state and the tooltip are read from
// the page shown. The tooltip names the page a click leads to.
void DirColumnViewInfoWnd::updateSwitcher(bool previewable)
{
    switcher->setEnabled(previewable);
    const bool checked = stackedWidget->currentWidget() == pagePreview;
    switcher->setChecked(checked);
    switcher->setToolTip(checked ? trDirViewer("Details View") : trDirViewer("Preview"));
}

void DirColumnViewInfoWnd::onSwitcherClicked()
{
    if (state.propertyOnly)
        return;
    remark->commitRemark();
    if (switcher->isChecked()) {
        stackedWidget->setCurrentWidget(pagePreview);
        // Loaded directly, without the debouncer, as a click asks for one item.
        update4Preview(state.currentIndex);
    } else {
        stackedWidget->setCurrentWidget(pageProperty);
    }
    // Taken from the page and not from the button, because update4Preview may have fallen back to
    // the details. The choice stored and the signal sent then match what is on screen.
    state.isProperty = stackedWidget->currentWidget() == pageProperty;
    updateSwitcher(isPreviewable(getNodePath(state.currentIndex)));
    emit sigTypeChanged(state.isProperty);
}

void DirColumnViewInfoWnd::update4Preview(const QModelIndex& index)
{
    // The debouncer also fires while the details are shown; no preview is loaded then.
    if (stackedWidget->currentWidget() != pagePreview || !state.previewAllowed)
        return;
    // Counts as failed until showPath accepts the path, so an empty path or an unsupported type
    // ends on the details page too.
    bool failed = true;
    const QString path = index.isValid() ? getNodePath(index) : QString();
    if (path.isEmpty())
        GLIM_ERROR(lcDir);
    else if (isPreviewable(path))
        failed = !previewPane->showPath(path);
    if (failed) {
        stackedWidget->setCurrentWidget(pageProperty);
        updateSwitcher(index.isValid() && isPreviewable(getNodePath(index)));
    }
}

bool DirColumnViewInfoWnd::isPreviewable(const QString& path) const
{
    return previewPane && previewPane->isPreviewable(path);
}

void DirColumnViewInfoWnd::update4Property(const QModelIndex& index)
{
    const QString path = getNodePath(index);
    const QFileInfo info(path);
    QIcon icon;
    // A file on disk gets its own icon. An archive entry has no file to ask about, so it gets the
    // general folder icon or one chosen by suffix: an entry ending in ".pdf" is looked up as
    // "dummy.pdf".
    if (state.previewAllowed)
        icon = iconProvider.icon(info);
    else if (isNodeDirectory(index))
        icon = iconProvider.icon(QAbstractFileIconProvider::Folder);
    else
        icon = iconProvider.icon(QFileInfo(QStringLiteral("dummy.") + info.suffix()));
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    if (icon.isNull() || sizes.isEmpty()) {
        GLIM_ERROR(lcDir);
        iconContainer->hide();
    } else {
        iconContainer->show();
        // Takes the last size the icon lists; the label scales it to its own size.
        labelIcon->setPixmap(icon.pixmap(sizes.last(), QIcon::Normal, QIcon::Off));
    }
    auto label = [this](const char* key) {
        return contents->findChild<QLabel*>(QStringLiteral("label_r_") + QLatin1String(key));
    };
    auto row = [this](const char* key) {
        return contents->findChild<QWidget*>(QStringLiteral("wnd_container_") + QLatin1String(key));
    };
    QString name = info.fileName();
    QString location;
    if (state.previewAllowed) {
        location = info.absolutePath();
        row("create")->show();
        row("access")->show();
        // Binary units with two decimals: 1536 bytes reads "1.50 KiB" in an English locale.
        label("size")->setText(QLocale::system().formattedDataSize(info.size(), 2, QLocale::DataSizeIecFormat));
        row("size")->setVisible(!info.isDir());
        label("create")->setText(shortDateTime(info.birthTime()));
        label("modify")->setText(shortDateTime(info.lastModified()));
        label("access")->setText(shortDateTime(info.lastRead()));
    } else {
        // Archive entries: "\dir\name" inside the archive; the location is the folder part with "/".
        QString p = path;
        p.replace(u'\\', u'/');
        // "\docs\img\a.png" gives the name "a.png" and the location "/docs/img". For "\a.png" the
        // folder part is empty and becomes "/". Without a separator lastIndexOf gives -1, so the
        // name is the whole text and qMax keeps the length at 0.
        name = p.mid(p.lastIndexOf(u'/') + 1);
        location = p.left(qMax(0, p.lastIndexOf(u'/')));
        if (location.isEmpty())
            location = QStringLiteral("/");
        // Hidden first, then the size and modified rows return if the model has text for them, so
        // values of the item shown before do not linger.
        row("size")->hide();
        row("create")->hide();
        row("access")->hide();
        const QModelIndex sizeCell = index.siblingAtColumn(1);
        if (sizeCell.isValid() && !sizeCell.data().toString().isEmpty()) {
            row("size")->show();
            // The label reads rich text, so characters such as "<" are escaped to appear as they
            // are.
            label("size")->setText(sizeCell.data().toString().toHtmlEscaped());
        }
        row("modify")->hide();
        const QModelIndex modCell = index.siblingAtColumn(4);
        if (modCell.isValid() && !modCell.data().toString().isEmpty()) {
            row("modify")->show();
            label("modify")->setText(modCell.data().toString().toHtmlEscaped());
        }
    }
    // Zero-width spaces give the word wrap places to break a long name or path that has no blanks.
    label("name")->setText(insertZeroWidthSpaces(name));
    label("path")->setText(insertZeroWidthSpaces(location));
    // Comes after the texts are set, since the heights follow from how they wrap.
    fitValueRowHeights();
    remark->setPath(path, state.previewAllowed);
}

void DirColumnViewInfoWnd::fitValueRowHeights()
{
    const int base = scaleByDpr(24, dpr);
    for (const RowDef& r : kRows) {
        auto* value = contents->findChild<QLabel*>(QStringLiteral("label_r_") + QLatin1String(r.key));
        auto* row = contents->findChild<QWidget*>(QStringLiteral("wnd_container_") + QLatin1String(r.key));
        if (!value || !row)
            continue;
        const int fh = value->fontMetrics().height();
        const int w = value->width();
        // A label that has not been laid out has no width to wrap in, so one line of text is
        // assumed until a resize brings a new fit.
        const int h = w < 1 ? fh : value->heightForWidth(w);
        // The row is as high as the wrapped text but not below the base. With a base of 24 and
        // lines of 16 pixels, one line gives 24 and three lines give 48.
        row->setFixedHeight(qMax(base, qMax(fh, h)));
    }
}

void DirColumnViewInfoWnd::scheduleRowHeightFit()
{
    // Several resizes in one pass of the event loop lead to a single fit.
    if (rowFitPending)
        return;
    rowFitPending = true;
    // Deferred because the filter sees the resize before the contents widget handles it, when the
    // labels still have their old widths. The flag is cleared before the fit, so a resize caused
    // by the fit can schedule another.
    QTimer::singleShot(0, this, [this] {
        rowFitPending = false;
        fitValueRowHeights();
    });
}

bool DirColumnViewInfoWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == contents && event->type() == QEvent::Resize)
        scheduleRowHeightFit();
    return QWidget::eventFilter(watched, event);
}

void DirColumnViewInfoWnd::updateDPR(double ratio)
{
    dpr = ratio;
    // Truncates: at a ratio of 1.25, 256 becomes 320 and 22 becomes 27.
    auto px = [ratio](int v) { return int(v * ratio); };
    setFixedWidth(px(256));
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    frameBg->layout()->setContentsMargins(px(12), px(12), 0, px(12));
    frameBg->layout()->setSpacing(px(8));
    widgetTop->layout()->setContentsMargins(0, 0, 0, 0);
    widgetTop->layout()->setSpacing(0);
    // The size goes in with the font, so the symbol grows with the button.
    switcher->setFont(app_theme::iconFont(px(22)));
    switcher->setFixedSize(px(30), px(30));
    pageProperty->layout()->setContentsMargins(0, 0, 0, 0);
    contents->layout()->setContentsMargins(0, 0, px(12), 0);
    contents->layout()->setSpacing(px(4));
    labelIcon->setFixedSize(px(104), px(104));
    for (QLabel* s : std::as_const(spacers))
        s->setFixedHeight(px(12));
    const QFontMetricsF fm(QApplication::font());
    // The first pass finds the widest caption and the second gives that width to each, so the
    // values start on one vertical line. A widest caption of 58.3 at ratio 1 gives 62 pixels, with
    // 4 of slack.
    double keyWidth = 0;
    const auto labels = contents->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (l->objectName().startsWith(QLatin1String("label_l_")))
            keyWidth = qMax(keyWidth, fm.horizontalAdvance(l->text()));
    }
    for (QLabel* l : labels) {
        if (l->objectName().startsWith(QLatin1String("label_l_")))
            l->setFixedWidth(int(keyWidth + 4 * ratio));
    }
    const auto rows = contents->findChildren<QWidget*>();
    for (QWidget* w : rows) {
        // The prefix also matches the icon's container, so its margins are cleared along with
        // those of the rows.
        if (w->objectName().startsWith(QLatin1String("wnd_container_")) && w->layout()) {
            w->layout()->setSpacing(px(8));
            w->layout()->setContentsMargins(0, 0, 0, 0);
        }
    }
    // Has to follow the new widths and margins, which change where the values wrap.
    fitValueRowHeights();
    copyChips->setDpr(ratio);
    remark->updateDPR(ratio);
    pagePreview->layout()->setContentsMargins(0, 0, px(12), 0);
    previewPane->updateDPR(ratio);
    if (stackedWidget->currentWidget() == pagePreview)
        update4Preview(state.currentIndex);
}

void DirColumnViewInfoWnd::updateTheme(int theme)
{
    frameBg->setProperty("theme_background_color", app_theme::getColor(24));
    frameBg->setProperty("theme_border_color", app_theme::getColor(25));
    scrollArea->verticalScrollBar()->setProperty("theme_background_color", app_theme::getColor(24));
    // Captions and values get separate palettes and are told apart by name prefix. The icon and
    // the spacers match neither and keep theirs.
    QPalette keyPal = QApplication::palette();
    keyPal.setColor(QPalette::WindowText, app_theme::getColor(4));
    QPalette valPal = QApplication::palette();
    valPal.setColor(QPalette::WindowText, app_theme::getColor(3));
    valPal.setColor(QPalette::Text, app_theme::getColor(3));
    valPal.setColor(QPalette::Base, Qt::transparent);
    remark->updateTheme(theme);
    copyChips->updateTheme();
    previewPane->updateTheme(theme);
    const auto labels = contents->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (l->objectName().startsWith(QLatin1String("label_l_")))
            l->setPalette(keyPal);
        else if (l->objectName().startsWith(QLatin1String("label_r_")))
            l->setPalette(valPal);
    }
    // Setting a dynamic property does not repaint a widget by itself, so the frame is asked to.
    frameBg->update();
}
