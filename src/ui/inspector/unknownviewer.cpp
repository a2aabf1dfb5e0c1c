/*
 * Shows a file's name, the inspector's document text and, for text files, the beginning of the
 * content. loadImpl builds the two labels and fills them through refresh, which runs again on each
 * sigDocumentChanged of the bound controller, so facts that arrive late still appear.
 */
#include "ui/inspector/unknownviewer.h"

#include "core/viewercontext.h"
#include "ui/inspector/inspectorcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {
constexpr qint64 kTextPeekBytes = 4096;

// The start of a small plain-text file, so the page says what the file holds; empty for anything else.
QString textPeek(const QString& path)
{
    // A longer file contributes just its first 4096 bytes. A zero byte among them marks the
    // content as not plain text, which also rules out most UTF-16 files.
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(kTextPeekBytes);
    if (bytes.contains('\0'))
        return {};
    return QString::fromUtf8(bytes);
}
} // namespace

UnknownViewer::UnknownViewer(QWidget* parent) : ViewerBase(parent) {}

UnknownViewer::~UnknownViewer() = default;

// Does not refresh by itself: the text appears with loadImpl or the next document change. A null
// controller leaves the page with the path and the peek.
void UnknownViewer::bindController(InspectorController* controller)
{
    m_controller = controller;
    if (controller)
        connect(controller, &InspectorController::sigDocumentChanged, this, &UnknownViewer::refresh);
}

void UnknownViewer::loadImpl(QBoxLayout* content, QHBoxLayout*)
{
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("unknown_name"));
    m_name->setAlignment(Qt::AlignCenter);
    QFont f = m_name->font();
    f.setBold(true);
    m_name->setFont(f);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("unknown_text"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setContentsMargins(12, 8, 12, 8);
    content->addWidget(m_name);
    content->addWidget(m_text, 1);
    refresh();
    // Reports the load only after loadImpl has returned to its caller; the timer is dropped if the
    // viewer is destroyed first.
    QTimer::singleShot(0, this, [this] { emit sigCommand(VCT_StateChange, int(VCV_Loaded)); });
}

QString UnknownViewer::shownText() const
{
    return (m_name ? m_name->text() + QLatin1Char('\n') : QString()) + (m_text ? m_text->text() : QString());
}

void UnknownViewer::refresh()
{
    // A document change can arrive before loadImpl has created the labels.
    if (!m_text)
        return;
    const QString path = context() ? context()->path() : QString();
    // A path ending in a slash, such as /data/, has no file name and is shown whole.
    m_name->setText(QFileInfo(path).fileName().isEmpty() ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName());
    QString body = m_controller ? m_controller->documentText() : QString();
    const QString peek = textPeek(path);
    if (!peek.isEmpty())
        body += (body.isEmpty() ? QString() : QStringLiteral("\n\n")) + peek;
    m_text->setText(body.isEmpty() ? QDir::toNativeSeparators(path) : body);
}
