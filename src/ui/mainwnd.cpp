/*
 * Hosts a preview with a title strip and a text body that shows the beginning of a text file or,
 * failing that, its path. init builds the widgets and has to run before load, which uses them
 * directly. load stores the paths in the window options, emits sig2ExBe4Load, fills the labels and
 * reports sig2ExAfterLoaded from the event loop. A generation counter shared with cleanWnd
 * silences reports of loads that have been replaced or cleared.
 */
#include "ui/mainwnd.h"

#include "ui/themes/apptheme.h"
#include "ui/viewevent.h"
#include "ui/wndoptions.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTitleHeight = 32;
constexpr qint64 kTextPeekBytes = 4096;

// The start of a small text file, or an empty string for anything that is not plain text.
QString textPeek(const QString& path)
{
    // Folders and special files are turned away before anything is read. A zero byte in the first
    // 4096 bytes marks the content as binary; an empty file gives an empty string, so load shows
    // the path instead.
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(kTextPeekBytes);
    if (bytes.contains('\0'))
        return {};
    return QString::fromUtf8(bytes);
}

} // namespace

MainWnd::MainWnd(WndOptions* options, QWidget* parent) : QWidget(parent), m_options(options) {}

MainWnd::~MainWnd() = default;

void MainWnd::init()
{
    m_title = new QWidget(this);
    m_title->setObjectName(QStringLiteral("wnd_title"));
    m_title->setAttribute(Qt::WA_StyledBackground, true);
    m_titleLabel = new QLabel(m_title);
    // Mouse presses on the text have to reach m_title, the widget registered as the caption.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* titleLayout = new QHBoxLayout(m_title);
    titleLayout->setContentsMargins(12, 0, 12, 0);
    titleLayout->addWidget(m_titleLabel);

    m_body = new QLabel(this);
    m_body->setObjectName(QStringLiteral("wnd_body"));
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->setContentsMargins(12, 8, 12, 8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addWidget(m_body, 1);

    // The title bar is the window's caption.
    if (m_options)
        m_options->addWndWidget(m_title);
    // Sizes and colours are applied last, once the widgets they act on exist.
    updateDPR(m_options ? m_options->devicePixelRatio() : 1.0);
    applyStyle();
}

void MainWnd::load(const ResolvedPath& resolved)
{
    if (!m_options)
        return;
    const QFileInfo info(resolved.localFilePath);
    WndOptions::Paths paths;
    paths.path = info.absoluteFilePath();
    // Callers that give no request text get the absolute path as the requested one.
    paths.requestedPath = resolved.requestText.isEmpty() ? paths.path : resolved.requestText;
    paths.containerPath = resolved.containerPath;
    // Only the last extension counts, in lower case: A.TAR.GZ gives "gz".
    paths.suffix = info.suffix().toLower();
    paths.viewerType = info.isDir() ? QStringLiteral("Folder") : QStringLiteral("Unknown");
    m_options->setPaths(paths);
    // Emitted after setPaths, so that receivers already read the new file's paths from the
    // options.
    emit sig2ExBe4Load();

    const QString name = resolved.displayName.isEmpty() ? info.fileName() : resolved.displayName;
    // A root folder has no file name, so its path serves as the title.
    m_titleLabel->setText(name.isEmpty() ? paths.path : name);
    const QString peek = textPeek(paths.path);
    m_body->setText(peek.isEmpty() ? QDir::toNativeSeparators(paths.path) : peek);

    // A viewer reports its load from the event loop; so does this host.
    const quint64 generation = ++m_loadGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_loadGeneration)
            emit sig2ExAfterLoaded();
    });
}

// Scales the default size by the options' current ratio; the loaded content has no influence.
QSize MainWnd::getLoadedWindowSize() const
{
    const double r = m_options ? m_options->devicePixelRatio() : 1.0;
    return QSize(qRound(kDefaultWndSize.width() * r), qRound(kDefaultWndSize.height() * r));
}

QSize MainWnd::viewerAreaSize() const
{
    return m_title ? m_title->size() : QSize();
}

// At a ratio of 1.5 the title is 48 pixels high and the font 19 pixels, as 19.5 is cut off. A
// ratio of zero or less counts as 1.0.
void MainWnd::updateDPR(double ratio)
{
    m_dpr = ratio > 0 ? ratio : 1.0;
    if (m_title)
        m_title->setFixedHeight(int(kTitleHeight * m_dpr));
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, int(13 * m_dpr)));
    if (m_titleLabel)
        m_titleLabel->setFont(f);
    if (m_body)
        m_body->setFont(f);
}

// The argument is not needed, because applyStyle asks app_theme for the current colours.
void MainWnd::updateTheme(int theme)
{
    Q_UNUSED(theme);
    applyStyle();
}

void MainWnd::updateFont()
{
    qDebug() << "[wnd]"
             << "updateFont";
    // Setting the same ratio again fetches QApplication::font() anew, which picks up a changed
    // application font.
    updateDPR(m_dpr);
}

void MainWnd::flushRemarks() {}

void MainWnd::cleanWnd()
{
    // Cancels the pending sig2ExAfterLoaded of a load that is being cleared away.
    ++m_loadGeneration;
    if (m_options)
        m_options->resetPaths();
    if (m_titleLabel)
        m_titleLabel->clear();
    if (m_body)
        m_body->clear();
}

void MainWnd::setPinned(bool pinned)
{
    m_pinned = pinned;
}

void MainWnd::openWithDefaultApp(const QString& path)
{
    // The target is settled now rather than in the timer, so a load or cleanWnd in between cannot
    // change which file is opened.
    const QString target = path.isEmpty() && m_options ? m_options->path() : path;
    QTimer::singleShot(0, this, [target] { openFileWithDefaultApp(target); });
}

QString MainWnd::shownText() const
{
    return m_body ? m_body->text() : QString();
}

QString MainWnd::titleText() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

void MainWnd::customEvent(QEvent* event)
{
    // The cast below is valid only for this event type; other events go to the base class.
    if (event->type() != ViewEvent::kType)
        return QWidget::customEvent(event);
    const auto* e = static_cast<ViewEvent*>(event);
    const QVariantList list = e->data().toList();
    // The expected payload has kind 1 and exactly two entries, a path and a JSON array. Anything
    // else is logged and dropped.
    if (e->kind() != 1 || list.size() != 2) {
        qDebug() << "[wnd]"
                 << "data error";
        return;
    }
    // The inspector takes these once it is in place.
    qDebug() << "[wnd]"
             << "property data for" << list.at(0).toString() << list.at(1).toJsonArray().size();
}

void MainWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is only reported; what happens to the window is up to the receiver.
        emit sig2ExEscPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWnd::applyStyle()
{
    // Colour 2 is the body background, and its lightness on the 0 to 255 scale picks the rest: at
    // 40 the text is light on a dark bar, at 128 or more it is dark on a light bar.
    const QString bg = app_theme::getColor(2).name();
    const QString fg = app_theme::getColor(2).lightness() < 128 ? QStringLiteral("#E8E8E8") : QStringLiteral("#202020");
    const QString bar =
        app_theme::getColor(2).lightness() < 128 ? QStringLiteral("#1E1E1E") : QStringLiteral("#F2F2F2");
    setStyleSheet(
        QStringLiteral("#wnd_title{background:%1;} QLabel{color:%2;} #wnd_body{background:%3;}").arg(bar, fg, bg));
}
