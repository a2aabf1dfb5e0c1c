/*
 * Collects the property rows of the shown file into sections and renders them as text for a
 * floating window above a dimmed backdrop. The file's own facts are computed by asyncLoad on a
 * pool thread and come back through the event loop, while the append methods take rows straight
 * from their callers. Accepted rows end in publish, which refreshes the label and emits
 * sigDocumentChanged. initWindow has to run before showWindow can show anything, but sections are
 * kept without a window too. A load token and path comparisons keep late results for an earlier
 * file out of the document.
 */
#include "ui/inspector/inspectorcontroller.h"

#include "settings/settingshelper.h"
#include "ui/wndoptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// The dimmed layer between the preview and the property window.
class DimBackdrop : public QWidget {
public:
    // Showing the backdrop must not take the activation: the property window closes itself as soon
    // as it loses it.
    DimBackdrop() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("inspector_backdrop"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    // The fill's alpha and the window opacity set in showWindow multiply: 80/255 is about 0.31,
    // times 0.42 leaves roughly 13 % black over the preview.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 80)); }
};

// Without a settings instance the text is empty, which updateShortcuts treats as "no shortcut".
QString settingText(const char* key)
{
    const SettingsHelper* s = SettingsHelper::instance();
    return s ? s->getIni(QLatin1String(key)).toString() : QString();
}

} // namespace

namespace inspector {

// Uses only its arguments and no controller state, which is what lets asyncLoad run it on a pool
// thread. An entry /tmp/a.txt with the container /data/x.zip gets a Source row naming the archive;
// a container equal to the path adds none unless copyOfSource is set.
Rows fileFacts(const QString& path, const QString& containerPath, bool copyOfSource, bool onCloud)
{
    const QFileInfo fi(path);
    Rows rows;
    rows.append(
        {QCoreApplication::translate("InspectorController", "Path"), QDir::toNativeSeparators(fi.absoluteFilePath())});
    // The shown file stands for another one (an extracted archive entry, a copy): name the source too.
    if (copyOfSource || (!containerPath.isEmpty() && containerPath != path))
        rows.append({QCoreApplication::translate("InspectorController", "Source"),
                     QDir::toNativeSeparators(containerPath.isEmpty() ? path : containerPath)});
    // Folders get no Size row.
    if (fi.isFile())
        rows.append({QCoreApplication::translate("InspectorController", "Size"),
                     QLocale::system().formattedDataSize(fi.size())});
    QString type;
    if (fi.isDir())
        type = QCoreApplication::translate("InspectorController", "Folder");
    else if (onCloud) // by name only: reading the content would download it
        type = QMimeDatabase().mimeTypeForFile(fi, QMimeDatabase::MatchExtension).comment();
    else
        type = QMimeDatabase().mimeTypeForFile(fi).comment();
    rows.append({QCoreApplication::translate("InspectorController", "Type"), type});
    rows.append({QCoreApplication::translate("InspectorController", "Modified"),
                 QLocale::system().toString(fi.lastModified(), QLocale::ShortFormat)});
    if (onCloud)
        rows.append({QCoreApplication::translate("InspectorController", "Availability"),
                     QCoreApplication::translate("InspectorController", "Online only")});
    return rows;
}

} // namespace inspector

InspectorController::InspectorController(WndOptions* options, QObject* parent) : QObject(parent), m_options(options) {}

// Both windows are created without a parent, so the controller owns them. They are held in
// QPointers, so one that is already gone reads as null and the delete does nothing.
InspectorController::~InspectorController()
{
    delete m_backdrop;
    delete m_window;
}

// Builds the window once; further calls return at once while it exists. Everything starts hidden,
// and showWindow fills and places it.
void InspectorController::initWindow()
{
    if (m_window)
        return;
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    m_window->setObjectName(QStringLiteral("inspector_wnd"));
    // m_windowText is a raw pointer and would dangle if the window were destroyed before the
    // controller; the QPointer members clear themselves anyway.
    connect(m_window, &QObject::destroyed, this, [this] {
        m_toggleAction = nullptr;
        m_pinButton = nullptr;
        m_windowText = nullptr;
    });
    auto* layout = new QVBoxLayout(m_window);
    // The area over the preview bounds the window, even below what its content would like.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* top = new QHBoxLayout;
    top->addStretch();
    m_pinButton = new QPushButton(tr("Pin"), m_window);
    m_pinButton->setObjectName(QStringLiteral("inspector_pin"));
    m_pinButton->setCheckable(true);
    m_pinButton->setFlat(true);
    m_pinButton->setToolTip(tr("Keep the properties open for the next file"));
    // Only the main preview window's property window can be pinned.
    m_pinButton->setVisible(m_options && m_options->isMainWnd());
    top->addWidget(m_pinButton);
    layout->addLayout(top);
    m_windowText = new QLabel(m_window);
    m_windowText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_windowText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_windowText, 1);

    m_toggleAction = new QAction(m_window);
    m_toggleAction->setObjectName(QStringLiteral("inspector_toggle"));
    connect(m_toggleAction, &QAction::triggered, this, &InspectorController::closeWindow);
    // The action's shortcut works through the window it is added to, so it fires while the
    // property window is active and closes it.
    m_window->addAction(m_toggleAction);
    m_window->installEventFilter(this);
    // Has to follow the creation of m_toggleAction, because updateShortcuts returns early without
    // one.
    updateShortcuts();
    m_backdrop = new DimBackdrop;
}

bool InspectorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    // Returning true consumes the key, so neither the window nor the base class sees it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            emit sigClosePreview();
            return true;
        }
        if (key == Qt::Key_Space) {
            closeWindow();
            return true;
        }
    } else if (event->type() == QEvent::ActivationChange && m_window->isVisible() && !m_window->isActiveWindow()) {
        // A click outside the window, on the dimmed preview included, takes the activation away.
        closeWindow();
    }
    return QObject::eventFilter(watched, event);
}

void InspectorController::initPropertyCapability(QObject* extensionState)
{
    m_extensionState = extensionState;
}

// Reads the setting afresh on each call, so it has to be called again after the setting changes. A
// text such as "Ctrl+I" replaces the previous shortcut; an empty one removes it.
void InspectorController::updateShortcuts()
{
    if (!m_toggleAction)
        return;
    const QString keys = settingText("Keyboard/property");
    if (keys.isEmpty())
        m_toggleAction->setShortcuts({});
    else
        m_toggleAction->setShortcut(QKeySequence(keys, QKeySequence::NativeText));
}

bool InspectorController::isPropertyButtonChecked() const
{
    // isHidden reports only an explicit hide of the button itself. isVisible would also be false
    // while the property window is closed, and the pin would seem unchecked between two files.
    return m_window && m_pinButton && !m_pinButton->isHidden() && m_pinButton->isChecked();
}

// Returns false when initWindow has not run; the area is remembered even then.
bool InspectorController::showWindow(const QRect& area)
{
    m_area = area;
    if (!m_window)
        return false;
    // The text is set before placing, because the window's size hint depends on it.
    if (m_windowText)
        m_windowText->setText(documentText());
    placeWindow();
    m_backdrop->setWindowOpacity(0.42);
    m_backdrop->show();
    m_window->show();
    // The order of the two raise calls puts the property window above its backdrop.
    m_backdrop->raise();
    m_window->raise();
    // Key presses reach the event filter only while the window has the focus, and closing on a
    // click elsewhere relies on it having been active.
    m_window->activateWindow();
    return true;
}

void InspectorController::placeWindow()
{
    if (!m_window)
        return;
    // The window takes its size hint within the area, centred in it; the backdrop covers the whole area.
    const QSize size = m_window->sizeHint().boundedTo(m_area.size());
    // An 800x600 area at the origin and a size hint of 300x900 give a 300x600 window at (250, 0).
    QRect r(QPoint(0, 0), size);
    r.moveCenter(m_area.center());
    m_window->setGeometry(r);
    if (m_backdrop)
        m_backdrop->setGeometry(m_area);
}

// Only puts the windows away: the sections stay, so the next showWindow presents the same
// document. hideAndClear is the variant that drops them.
void InspectorController::closeWindow()
{
    flushRemarks();
    if (m_window)
        m_window->hide();
    if (m_backdrop)
        m_backdrop->hide();
}

// Hides first, so the emptied text is not seen, and then publishes the empty document so that
// listeners clear their copy.
void InspectorController::hideAndClear()
{
    if (m_window)
        m_window->hide();
    if (m_backdrop)
        m_backdrop->hide();
    flushRemarks();
    // Makes a fact load that is still running fail its token check, so it cannot fill the cleared
    // document.
    ++m_loadToken;
    ++m_pluginToken;
    m_sections.clear();
    publish();
}

void InspectorController::asyncLoad()
{
    if (!m_options)
        return;
    // Everything the worker needs is copied here, on the calling thread; the worker itself touches
    // neither the controller nor the options.
    const quint64 token = ++m_loadToken;
    const QString path = m_options->path();
    const QString container = m_options->containerPath();
    const bool copy = m_options->isCopyOfSource();
    const bool onCloud = m_options->isOnCloud();
    QPointer<InspectorController> self(this);
    // Stat and type detection can block on slow or network drives: off the UI thread, back through the event loop.
    QThreadPool::globalInstance()->start([self, token, path, container, copy, onCloud] {
        inspector::Rows rows = inspector::fileFacts(path, container, copy, onCloud);
        // The application object is the context because the controller may be gone by now. That
        // also makes the lambda run on the application's thread, where testing self and changing
        // the sections cannot race with UI code.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, path, rows = std::move(rows)] {
                // Two quick loads of one path take tokens 1 and 2; the first result finds 2 and is
                // dropped. The path test covers a file that changed without a new load.
                if (!self || token != self->m_loadToken || !self->m_options || self->m_options->path() != path)
                    return;
                // Replaces the earlier facts instead of adding to them, so reloading a file does
                // not double its rows.
                self->clearSection(inspector::SectionKind::File);
                self->m_sections.prepend({inspector::SectionKind::File, inspector::ItemKind::Plain, {}, rows});
                self->publish();
            },
            Qt::QueuedConnection);
    });
}

// An empty path skips the staleness check, and so does a controller without options.
void InspectorController::appendFileProperty4Viewer(const QString& path, const inspector::Rows& rows)
{
    if (m_options && !path.isEmpty() && path != m_options->path())
        return;
    appendDocumentProperties(inspector::SectionKind::Viewer, inspector::ItemKind::Plain, rows, {}, {});
}

void InspectorController::appendExtendedProperties(const QString& path, const inspector::Rows& rows,
                                                   inspector::ItemKind kind)
{
    // Without options the shown path counts as empty, so rows that name a path are dropped here,
    // unlike in appendFileProperty4Viewer.
    const QString shown = m_options ? m_options->path() : QString();
    if (!path.isEmpty() && path != shown) {
        qDebug() << "[wnd]"
                 << "[property]"
                 << "extended: stale result ignored" << path << shown;
        return;
    }
    if (rows.isEmpty())
        return;
    appendDocumentProperties(inspector::SectionKind::Extended, kind, rows, QString(), {});
}

void InspectorController::appendDocumentProperties(inspector::SectionKind section, inspector::ItemKind kind,
                                                   const inspector::Rows& rows, const QString& title,
                                                   const QVariantList& charts)
{
    Q_UNUSED(charts); // charts are drawn by the inspector's card widgets
    // Empty input neither creates a section nor notifies listeners.
    if (rows.isEmpty())
        return;
    // Rows of the same section and kind join the section that is already there.
    for (inspector::Section& s : m_sections) {
        // The title is part of the match, so differently titled groups stay apart. Rows are
        // appended as they come: a name reported twice appears twice.
        if (s.section == section && s.kind == kind && s.title == title) {
            s.rows.append(rows);
            publish();
            // Leaving right after publish matters: a listener may change m_sections, which would
            // invalidate this loop.
            return;
        }
    }
    m_sections.append({section, kind, title, rows});
    publish();
}

void InspectorController::resetPluginProperties()
{
    // A plug-in answer still on its way carries the old token and is dropped.
    ++m_pluginToken;
    clearSection(inspector::SectionKind::Plugin);
    publish();
}

// A ratio of zero or less counts as 1.0. Hidden windows are not moved here, since showWindow
// places them anyway.
void InspectorController::updateDPR(double ratio)
{
    m_ratio = ratio > 0 ? ratio : 1.0;
    if (!m_window)
        return;
    m_window->setProperty("dpr", m_ratio);
    if (m_window->isVisible() || isBackdropVisible())
        placeWindow();
}

void InspectorController::updateTheme(int theme)
{
    m_theme = theme;
    if (m_window)
        m_window->setProperty("theme", theme);
}

// Joins the rows of all matching sections in stored order; titles and item kinds are lost, so
// plain and digest rows of the extended section come out as one list.
inspector::Rows InspectorController::rowsOf(inspector::SectionKind section) const
{
    inspector::Rows rows;
    for (const inspector::Section& s : m_sections)
        if (s.section == section)
            rows.append(s.rows);
    return rows;
}

// Does not publish, so a caller can remove and refill a section with a single notification; the
// caller has to publish afterwards.
void InspectorController::clearSection(inspector::SectionKind section)
{
    m_sections.removeIf([section](const inspector::Section& s) { return s.section == section; });
}

QString InspectorController::documentText() const
{
    // File facts first, then the viewer's rows, the extended rows and the plug-ins' rows.
    QStringList lines;
    // The order is spelled out because the enum values differ from it: Extended is 1 and Viewer is
    // 2.
    for (auto kind : {inspector::SectionKind::File, inspector::SectionKind::Viewer, inspector::SectionKind::Extended,
                      inspector::SectionKind::Plugin}) {
        for (const inspector::Section& s : m_sections) {
            if (s.section != kind)
                continue;
            if (!s.title.isEmpty())
                lines << s.title;
            for (const auto& row : s.rows)
                lines << row.first + QStringLiteral(": ") + row.second;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool InspectorController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

bool InspectorController::isBackdropVisible() const
{
    return m_backdrop && m_backdrop->isVisible();
}

// Has to follow each change to m_sections. The signal goes out even without a property window,
// because UnknownViewer shows the same text in its page.
void InspectorController::publish()
{
    if (m_window && m_windowText)
        m_windowText->setText(documentText());
    emit sigDocumentChanged();
}
