#include "ui/inspector/inspectorcontroller.h"

#include "ui/wndoptions.h"
#include "utilities/utilitiesprj.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimer>
#include <QVBoxLayout>

InspectorController::InspectorController(WndOptions* options, QObject* parent) : QObject(parent), m_options(options) {}

InspectorController::~InspectorController()
{
    delete m_window;
}

void InspectorController::initWindow()
{
    if (m_window)
        return;
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    m_window->setObjectName(QStringLiteral("inspector_wnd"));
    auto* layout = new QVBoxLayout(m_window);
    m_windowText = new QLabel(m_window);
    m_windowText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_windowText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_windowText);
}

void InspectorController::initPropertyCapability(QObject* extensionState)
{
    m_extensionState = extensionState;
}

bool InspectorController::showWindow(const QRect& area)
{
    if (!m_window)
        initWindow();
    m_buttonChecked = true;
    m_windowText->setText(documentText());
    const QSize hint = m_window->sizeHint().boundedTo(area.size());
    m_window->setGeometry(QRect(area.topLeft(), hint));
    m_window->show();
    return true;
}

void InspectorController::hideAndClear()
{
    if (m_window)
        m_window->hide();
    ++m_loadToken;
    m_fileRows.clear();
    m_viewerRows.clear();
    m_extendedRows.clear();
    m_loadedPath.clear();
    publish();
}

void InspectorController::asyncLoad()
{
    if (!m_options)
        return;
    const quint64 token = ++m_loadToken;
    const QString path = m_options->path();
    // Off the current call stack; a newer load or a clear makes this one obsolete.
    QTimer::singleShot(0, this, [this, token, path] {
        if (token != m_loadToken)
            return;
        const QFileInfo fi(path);
        inspector::Rows rows;
        rows.append({tr("Path"), QDir::toNativeSeparators(fi.absoluteFilePath())});
        if (fi.isFile())
            rows.append({tr("Size"), QLocale::system().formattedDataSize(fi.size())});
        rows.append({tr("Type"), fi.isDir() ? tr("Folder") : QMimeDatabase().mimeTypeForFile(fi).comment()});
        rows.append({tr("Modified"), QLocale::system().toString(fi.lastModified(), QLocale::ShortFormat)});
        m_fileRows = rows;
        m_loadedPath = path;
        publish();
    });
}

void InspectorController::appendFileProperty4Viewer(const QString& path, const inspector::Rows& rows)
{
    if (m_options && !path.isEmpty() && path != m_options->path())
        return;
    m_viewerRows.append(rows);
    publish();
}

void InspectorController::appendExtendedProperties(const QString& path, const inspector::Rows& rows,
                                                   inspector::ItemKind kind)
{
    Q_UNUSED(kind);
    const QString shown = m_options ? m_options->path() : QString();
    if (!path.isEmpty() && path != shown) {
        qDebug() << "[wnd]"
                 << "[property]"
                 << "extended: stale result ignored" << path << shown;
        return;
    }
    if (rows.isEmpty())
        return;
    m_extendedRows.append(rows);
    publish();
}

QString InspectorController::documentText() const
{
    QStringList lines;
    for (const auto* section : {&m_fileRows, &m_viewerRows, &m_extendedRows})
        for (const auto& row : *section)
            lines << row.first + QStringLiteral(": ") + row.second;
    return lines.join(QLatin1Char('\n'));
}

bool InspectorController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void InspectorController::publish()
{
    if (m_window && m_windowText)
        m_windowText->setText(documentText());
    emit sigDocumentChanged();
}
