#include "updater/updatewnd.h"
#include "updater/updaterlog.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
const QSize kCompact(300, 120);
const QSize kRelease(600, 550);

QString trUpdater(const char* text)
{
    return QCoreApplication::translate("AppUpdater", text);
}
QString trObject(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The release notes come from the network: nothing they name is fetched or read, least of all a local file (a FIFO
// would block the window for ever, a device such as /dev/zero never end). An empty, non-null answer keeps a
// document from reading the file itself; pictures go, because Qt's picture handler reads a named file on its own.
QVariant noResource()
{
    return QVariant(QByteArray());
}

class NotesDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return noResource(); }
};

class NotesBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return noResource(); }
};

// The deepest nesting of frames (tables) below `root`, counted without recursion and only up to just past `limit`.
int frameDepth(QTextFrame* root, int limit)
{
    int deepest = 0;
    QList<std::pair<QTextFrame*, int>> open{{root, 0}};
    while (!open.isEmpty() && deepest <= limit) {
        const auto [frame, depth] = open.takeLast();
        deepest = std::max(deepest, depth);
        for (QTextFrame* child : frame->childFrames())
            open.append({child, depth + 1});
    }
    return deepest;
}

// How deep the container elements of the text nest, counted from their tags in one pass and only up to just past
// `limit`; unclosed ones count as open.
int containerNesting(const QString& text, int limit)
{
    static const QLatin1String names[] = {QLatin1String("table"), QLatin1String("ul"),         QLatin1String("ol"),
                                          QLatin1String("dl"),    QLatin1String("blockquote"), QLatin1String("div")};
    const auto isName = [](QStringView rest, QLatin1String name) {
        return rest.startsWith(name, Qt::CaseInsensitive) &&
               (rest.size() == name.size() || !rest.at(name.size()).isLetterOrNumber());
    };
    int depth = 0;
    int deepest = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('<')); at >= 0 && deepest <= limit;
         at = text.indexOf(QLatin1Char('<'), at + 1)) {
        QStringView rest = QStringView(text).mid(at + 1);
        const bool closing = rest.startsWith(QLatin1Char('/'));
        if (closing)
            rest = rest.mid(1);
        if (std::none_of(std::begin(names), std::end(names), [&](QLatin1String n) { return isName(rest, n); }))
            continue;
        depth = closing ? std::max(0, depth - 1) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// The notes as a document for the browser: HTML without their pictures, or their plain text when tables, lists or
// quotes nest deeper than any notes need (Qt imports nested ones with work growing faster than their number, and
// writes and lays out tables recursively: thousands of levels take minutes or overflow the stack). The scratch
// document is never laid out, so nothing in it asks for a picture.
struct ShownNotes {
    QString text;
    bool html = true;
};

ShownNotes notesWithoutPictures(const QString& notes, bool html)
{
    constexpr int kMaxNesting = 16;
    if (containerNesting(notes, kMaxNesting) > kMaxNesting)
        return {notes, false};
    NotesDocument doc;
    doc.setUndoRedoEnabled(false);
    {
        // Imported inside one edit block: else every piece of Markdown text inserted lays its whole paragraph out
        // again, and a long paragraph of many spans costs its length squared.
        QTextCursor batch(&doc);
        batch.beginEditBlock();
        if (html)
            doc.setHtml(notes);
        else
            doc.setMarkdown(notes);
        batch.endEditBlock();
    }
    if (frameDepth(doc.rootFrame(), kMaxNesting) > kMaxNesting)
        return {doc.toPlainText(), false};
    QList<std::pair<int, int>> pictures;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append({fragment.position(), fragment.length()});
        }
    }
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    return {doc.toHtml(), true};
}
} // namespace

UpdateWnd::UpdateWnd(QWidget* parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)), m_animation(new QPropertyAnimation(this, "geometry", this))
{
    qCDebug(lcUpdaterUi) << "[updater.ui]" << this;
    setWindowTitle(trUpdater("Update"));

    m_checkingPage = new QWidget;
    m_checkingBar = new QProgressBar(m_checkingPage);
    m_checkingBar->setRange(0, 0);
    m_checkingBar->setTextVisible(false);
    m_checkingLabel = new QLabel(m_checkingPage);
    m_checkingCancel = new QPushButton(trObject("Cancel"), m_checkingPage);
    auto* checking = new QVBoxLayout(m_checkingPage);
    checking->addWidget(m_checkingLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    checking->addWidget(m_checkingBar);
    checking->addWidget(m_checkingCancel, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_checkingCancel, &QPushButton::clicked, this, &UpdateWnd::sigCancelClicked);

    m_downloadingPage = new QWidget;
    m_downloadLabel = new QLabel(m_downloadingPage);
    m_downloadBar = new QProgressBar(m_downloadingPage);
    m_downloadBar->setRange(0, 100);
    m_downloadBar->setTextVisible(false);
    m_downloadCancel = new QPushButton(trObject("Cancel"), m_downloadingPage);
    auto* downloading = new QVBoxLayout(m_downloadingPage);
    downloading->addWidget(m_downloadLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    downloading->addWidget(m_downloadBar);
    downloading->addWidget(m_downloadCancel, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_downloadCancel, &QPushButton::clicked, this, &UpdateWnd::sigCancelClicked);

    m_availablePage = new QWidget;
    m_headline = new QLabel(m_availablePage);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    m_notes = new NotesBrowser(m_availablePage);
    // Links of the notes go through openLink: a feed's notes may name any scheme.
    m_notes->setOpenLinks(false);
    m_notes->setOpenExternalLinks(false);
    connect(m_notes, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openLink(url); });
    m_installUpdate = new QPushButton(trUpdater("Install Update"), m_availablePage);
    m_skip = new QPushButton(trUpdater("Skip This Version"), m_availablePage);
    m_remind = new QPushButton(trUpdater("Remind Me Later"), m_availablePage);
    auto* available = new QVBoxLayout(m_availablePage);
    available->addWidget(m_headline);
    available->addWidget(m_notes);
    auto* offerRow = new QHBoxLayout;
    offerRow->addWidget(m_skip);
    offerRow->addStretch();
    offerRow->addWidget(m_remind);
    offerRow->addWidget(m_installUpdate);
    available->addLayout(offerRow);
    connect(m_installUpdate, &QPushButton::clicked, this, &UpdateWnd::sigDownloadClicked);
    connect(m_skip, &QPushButton::clicked, this, &UpdateWnd::sigSkipClicked);
    connect(m_remind, &QPushButton::clicked, this, &UpdateWnd::sigRemindClicked);

    m_resultPage = new QWidget;
    m_message = new QLabel(m_resultPage);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::RichText);
    m_message->setOpenExternalLinks(false);
    m_message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(m_message, &QLabel::linkActivated, this, [](const QString& link) { openLink(QUrl(link)); });
    m_close = new QPushButton(trObject("Close"), m_resultPage);
    m_install = new QPushButton(m_installUpdate->text(), m_resultPage);
    m_installManually = new QPushButton(trUpdater("Install Manually"), m_resultPage);
    auto* result = new QVBoxLayout(m_resultPage);
    result->addWidget(m_message);
    auto* resultRow = new QHBoxLayout;
    resultRow->addStretch();
    resultRow->addWidget(m_installManually);
    resultRow->addWidget(m_install);
    resultRow->addWidget(m_close);
    result->addLayout(resultRow);
    connect(m_close, &QPushButton::clicked, this, &UpdateWnd::sigCancelClicked);
    connect(m_install, &QPushButton::clicked, this, &UpdateWnd::sigInstallClicked);
    connect(m_installManually, &QPushButton::clicked, this, &UpdateWnd::sigInstallManualClicked);

    for (QWidget* page : {m_checkingPage, m_downloadingPage, m_availablePage, m_resultPage})
        m_stack->addWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->setCurrentIndex(CheckingPage);
    resize(kCompact);
    m_ratioTimer = new QTimer(this);
    m_ratioTimer->setSingleShot(true);
    m_ratioTimer->setInterval(500);
    connect(m_ratioTimer, &QTimer::timeout, this, [this] { updateDPR(app_theme::getWidgetDpr(this)); });
    updateDPR(app_theme::getWidgetDpr(this));
}

UpdateWnd::~UpdateWnd()
{
    qCDebug(lcUpdaterUi) << "[updater.ui]"
                         << "~" << this;
}

QSize UpdateWnd::scaled(const QSize& base) const
{
    return QSize(int(std::lround(base.width() * m_ratio)), int(std::lround(base.height() * m_ratio)));
}

void UpdateWnd::switchPage(QWidget* page, const QSize& baseSize)
{
    const QSize target = scaled(baseSize);
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
    if (isVisible()) {
        const double threshold = 4.0 * m_ratio;
        const QRect current = geometry();
        if (std::abs(target.width() - current.width()) > threshold ||
            std::abs(target.height() - current.height()) > threshold) {
            const QPoint c = current.center();
            const QRect end(c.x() - target.width() / 2, c.y() - target.height() / 2, target.width(), target.height());
            m_animation->setDuration(200);
            m_animation->setStartValue(current);
            m_animation->setEndValue(end);
            m_animation->start();
        } else {
            resize(target);
        }
    } else {
        resize(target);
    }
    m_stack->setCurrentWidget(page);
}

void UpdateWnd::showChecking()
{
    switchPage(m_checkingPage, kCompact);
    m_checkingLabel->setText(trUpdater("Checking for updates..."));
    m_checkingBar->setRange(0, 0);
}

void UpdateWnd::showDownloading()
{
    switchPage(m_downloadingPage, kCompact);
    m_downloadLabel->setText(trUpdater("Downloading..."));
    m_downloadBar->setValue(0);
}

void UpdateWnd::showUpdateAvailable(const QString& version, const QString& notes, bool notesAreHtml,
                                    const QUrl& packageUrl)
{
    switchPage(m_availablePage, kRelease);
    m_packageUrl = packageUrl;
    m_headline->setText(trUpdater("%1 %2 is now available (you have %3).")
                            .arg(QGuiApplication::applicationDisplayName(), version, m_currentVersion));
    const ShownNotes shown = notesWithoutPictures(notes, notesAreHtml);
    if (shown.html)
        m_notes->setHtml(shown.text);
    else
        m_notes->setPlainText(shown.text);
}

void UpdateWnd::showUpToDate()
{
    m_install->hide();
    m_installManually->hide();
    m_close->show();
    showResult(trUpdater("You're up to date!"), trUpdater("%1 %2 is currently the newest version available.")
                                                    .arg(QGuiApplication::applicationDisplayName(), m_currentVersion)
                                                    .toHtmlEscaped());
}

void UpdateWnd::showUpdateError(const QString& message)
{
    m_install->hide();
    m_installManually->setVisible(m_manualOffered);
    m_close->show();
    // The message may carry a server's or a file's text: it is shown, never interpreted.
    showResult(trUpdater("Update Error"), message.toHtmlEscaped());
}

void UpdateWnd::showReadyToInstall()
{
    m_install->show();
    m_installManually->hide();
    m_close->hide();
    showResult(trUpdater("The update package has been downloaded."), trUpdater("Ready to install."));
}

void UpdateWnd::showResult(const QString& title, const QString& detailHtml)
{
    // The title line in bold, so the outcome reads first.
    m_message->setText(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br/>") + detailHtml);
    switchPage(m_resultPage, resultBaseSize());
}

QSize UpdateWnd::resultBaseSize() const
{
    // The compact size, wider when the button row needs it and taller when the message needs more rows than it has (a
    // server's error naming an address), counting the stack's frame around the page: the window is never so small
    // that the text or the buttons are cut.
    QLayout* layout = m_resultPage->layout();
    layout->activate();
    const int frame = 2 * m_stack->frameWidth();
    const int width = std::max(int(std::lround(kCompact.width() * m_ratio)), layout->minimumSize().width() + frame);
    const int needed = std::max(layout->totalHeightForWidth(width - frame), layout->minimumSize().height()) + frame;
    return {std::max(kCompact.width(), int(std::ceil(width / m_ratio))),
            std::max(kCompact.height(), int(std::ceil(needed / m_ratio)))};
}

void UpdateWnd::setInstallOffered(bool installUpdate, bool installManually)
{
    m_manualOffered = installManually;
    m_installUpdate->setVisible(installUpdate);
    if (!installManually)
        m_installManually->hide();
}

void UpdateWnd::updateProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    qCDebug(lcUpdaterUi) << "[updater.ui]"
                         << "updateProgress" << bytesReceived << bytesTotal;
    if (bytesTotal > 0) {
        m_downloadBar->setRange(0, 100);
        const int percent = int(bytesReceived * 100 / bytesTotal);
        m_downloadBar->setValue(percent);
        m_downloadLabel->setText(trUpdater("Downloading...") + QLatin1Char(' ') + QString::number(percent) +
                                 QLatin1Char('%'));
    } else {
        m_downloadBar->setRange(0, 0);
        m_downloadLabel->setText(trUpdater("Downloading..."));
    }
}

void UpdateWnd::updateDPR(double ratio)
{
    qCDebug(lcUpdaterUi) << "[updater.ui]"
                         << "updateDPR" << m_ratio << "=>" << ratio;
    m_ratio = ratio > 0 ? ratio : 1.0;
    setMinimumSize(scaled(kCompact));
    QFont font = QApplication::font();
    font.setPixelSize(int(12 * m_ratio));
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setFont(font);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setFont(font);
            const QFontMetrics fm(font);
            int width = int(fm.horizontalAdvance(button->text()) + 2 * 12 * m_ratio);
            if (!button->icon().isNull())
                width = int(width + button->iconSize().width() + 4 * m_ratio);
            button->setFixedSize(width, int(fm.height() + 2 * 7 * m_ratio));
        } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            bar->setFixedHeight(int(24 * m_ratio));
        }
    }
    // The release notes in the window's text size: the headings of their Markdown grow from it.
    m_notes->setFont(font);
    m_notes->document()->setDefaultFont(font);
    font.setPixelSize(int(14 * m_ratio));
    m_headline->setFont(font);
    if (m_stack->currentWidget())
        resize(scaled(pageBaseSize()));
}

bool UpdateWnd::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool UpdateWnd::isResultButtonShown(int which) const
{
    const QPushButton* b = which == 0 ? m_install : which == 1 ? m_installManually : m_close;
    return !b->isHidden();
}

bool UpdateWnd::openLink(const QUrl& url)
{
    if (!isOpenableLink(url)) {
        qCDebug(lcUpdaterUi) << "[updater.ui]"
                             << "link refused" << url;
        return false;
    }
    return QDesktopServices::openUrl(url);
}

QSize UpdateWnd::pageBaseSize() const
{
    if (m_stack->currentWidget() == m_availablePage)
        return kRelease;
    return m_stack->currentWidget() == m_resultPage ? resultBaseSize() : kCompact;
}

void UpdateWnd::scheduleRatioCheck()
{
    if (m_ratioTimer)
        m_ratioTimer->start();
}

void UpdateWnd::centreOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

bool UpdateWnd::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
        scheduleRatioCheck();
        break;
    case QEvent::Show:
        // Sent before the window is mapped: it opens centred (nothing else places a window without a parent).
        if (!m_placed) {
            m_placed = true;
            centreOnScreen();
        }
        // The ratio of the screen the window is on may change while it stays there.
        if (QScreen* screen = this->screen())
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &UpdateWnd::scheduleRatioCheck,
                    Qt::UniqueConnection);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void UpdateWnd::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit sigClosed();
}

int UpdateWnd::currentPage() const
{
    return m_stack->currentIndex();
}

QString UpdateWnd::messageText() const
{
    return m_message->text();
}

QString UpdateWnd::headlineText() const
{
    return m_headline->text();
}

QString UpdateWnd::notesText() const
{
    return m_notes->toPlainText();
}

QString UpdateWnd::downloadText() const
{
    return m_downloadLabel->text();
}

int UpdateWnd::downloadValue() const
{
    return m_downloadBar->value();
}

bool UpdateWnd::isDownloadBusy() const
{
    return m_downloadBar->minimum() == 0 && m_downloadBar->maximum() == 0;
}
