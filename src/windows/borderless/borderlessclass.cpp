/*
 * Answers the messages sent to preview windows, works out which part of a frame the mouse is on,
 * and applies the theme's background colour. wndProc takes a message for one content and host pair
 * and passes copy-data commands to handleCopyDataMsg, which decodes the payload, emits a signal on
 * the content widget and leaves a number for the sender. Replies from helper processes and file
 * managers are matched with process ids noted beforehand, so the expect calls must run before the
 * reply arrives. These tables, the repeat guard and the class name are process-wide and have no
 * locks, so they belong to one thread. Making the single instance fixes the class name and starts
 * the watcher for resume and unlock.
 */
#include "windows/borderless/borderlessclass.h"

#include "platform/core/sharedmapping.h"
#include "windows/borderless/borderlessbtm.h"
#include "windows/borderless/borderlessclass_p.h"
#include "windows/borderless/borderlessmid.h"
#include "uikit/themes/apptheme.h"
#include "windows/wndoptions.h"
#include "utilities/utilitieslog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The name lives in a function-local static, built at the first call, so it can be used whatever
// the order in which other statics are initialised. The reference lets setClassName replace it in
// place.
QString& classNameStore()
{
    static QString name = QStringLiteral("GlimWindowClass");
    return name;
}

// Goes from false to true once, in the constructor of the single instance, and is not reset; from
// then on the class name is fixed.
bool g_registered = false;
BorderlessClass::SystemResumedCallback& resumedCallback()
{
    static BorderlessClass::SystemResumedCallback callback;
    return callback;
}

// The 5009 repeat guard: the last accepted request and when it was accepted.
struct StandaloneGuard {
    // The sender is the wParam of the accepted message, compared together with the path. A
    // negative acceptedAt means nothing has been accepted yet, and an empty clock means the steady
    // timer in guardNow is used.
    quint64 sender = 0;
    QString path;
    qint64 acceptedAt = -1;
    BorderlessClass::MonotonicClock clock;
};
StandaloneGuard& standaloneGuard()
{
    static StandaloneGuard guard;
    return guard;
}
// Milliseconds from an arbitrary start, so only differences between two readings of the same clock
// mean anything.
qint64 guardNow()
{
    const StandaloneGuard& guard = standaloneGuard();
    if (guard.clock)
        return guard.clock();
    // Started by the first call, which therefore reads about 0. That is a valid time of
    // acceptance, which is why "none yet" is -1 and not 0.
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

// Window index to the process id of the helper whose answer that window is waiting for; one helper
// per index.
QHash<quint16, qint64>& propertyHelpers()
{
    static QHash<quint16, qint64> helpers;
    return helpers;
}

// Helpers whose request was replaced or dropped: a reply they sent just before they were ended may still be queued.
// The last few are known, so such a reply is dropped quietly; anything else unasked is an error.
constexpr qsizetype kRetiredHelpersKept = 16;
QList<qint64>& retiredPropertyHelpers()
{
    static QList<qint64> pids;
    return pids;
}

// Only copies the current pid to the retired list. The entry itself stays in propertyHelpers, so
// the caller must overwrite or remove it afterwards.
void retirePropertyHelper(quint16 wndIndex)
{
    const qint64 old = propertyHelpers().value(wndIndex, 0);
    if (old <= 0)
        return;
    QList<qint64>& retired = retiredPropertyHelpers();
    // Removing before appending keeps a pid in the list once and makes it the newest. With 16
    // kept, a 17th pid pushes out the one retired longest ago.
    retired.removeAll(old);
    retired.append(old);
    while (retired.size() > kRetiredHelpersKept)
        retired.removeFirst();
}

// The process that was asked and the function that takes its text.
struct FileManagerExpectation {
    qint64 pid = 0;
    BorderlessClass::ReplySink sink;
};
// Keyed by the copy-data command of the reply, so there can be one outstanding request per kind of
// file manager.
QHash<quint64, FileManagerExpectation>& fileManagerReplies()
{
    static QHash<quint64, FileManagerExpectation> replies;
    return replies;
}

// Counted in UTF-16 units, and 50 itself is allowed. The prefix takes 12, which leaves 38 for the
// two numbers and the underscore between them.
constexpr int kMaxMappingName = 50;
constexpr int kStandaloneRepeatMs = 200;

// UTF-16 code units up to the first NUL, at most bytes / 2 of them.
QString utf16UpToNul(const QByteArray& data)
{
    // A trailing odd byte is ignored: 7 bytes give 3 units.
    const qsizetype units = data.size() / 2;
    QString out;
    out.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        // Low byte first. The casts to quint8 matter where char is signed: without them a low byte
        // of 0xE9 would be sign-extended and overwrite the high byte.
        char16_t c = char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8));
        if (c == 0)
            break;
        out.append(QChar(c));
    }
    return out;
}

// Unlike utf16UpToNul this does not stop at a NUL, so text after an embedded NUL is kept.
QString utf16Whole(const QByteArray& data)
{
    const qsizetype units = data.size() / 2;
    // The characters start out undefined; the loop below has to write every one of them.
    QString out(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        out[i] = QChar(char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8)));
    return out;
}

// For log lines only; it copes with a null host and with a host that has no options.
QString windowIdentity(const BorderlessMid* host)
{
    const WndOptions* o = host ? host->wndOptions() : nullptr;
    if (!o)
        return QStringLiteral("(no options)");
    return QStringLiteral("owner %1 main %2").arg(o->owner()).arg(o->isMainWnd());
}

// The message data has two roles here: its text is the name of the mapping, and its size is the
// number of bytes the mapping must offer. Returns 1 once the path is written and 0 on any failure.
qint64 writeCurrentPath(const glim::platform::QtWindowMessage& m, BorderlessBtm* content)
{
    const QByteArray& data = m.data;
    // The size test comes first so that the two bytes may be read. A leading NUL unit counts as no
    // name.
    if (data.size() < 2 || (data[0] == 0 && data[1] == 0)) {
        GLIM_ERROR(lcWnd) << "GetCurPath: no mapping name";
        return 0;
    }
    const QString name = utf16UpToNul(data);
    QString why;
    // Checked before opening, so that a sender cannot make this process open a shared object with
    // a name of some other form.
    if (!BorderlessClass::isValidMappingName(name, &why)) {
        GLIM_ERROR(lcWnd) << logQuote(why) << logQuote(name);
        return 0;
    }
    // The sender creates and owns the mapping; only one of this user's, at least as large as what is written, will do.
    const std::size_t viewSize = std::size_t(data.size());
    std::uint32_t error = 0;
    std::string reason;
    auto mapping = glim::platform::SharedMapping::open(
        name.toStdString(), viewSize, glim::platform::SharedMapping::Access::ReadWrite, &error, &reason);
    if (!mapping) {
        GLIM_ERROR(lcWnd) << "OpenFileMapping failed" << logQuote(name) << error << QString::fromStdString(reason);
        return 0;
    }
    QString path;
    // The slot fills the path through the reference, so it must run before emit returns, as a
    // direct connection does. If nobody fills it, an empty string is written and the request still
    // succeeds.
    emit content->sigGetCurPath(path);
    // The sender can shrink the mapping while this side writes; the guarded write turns that into a failed request.
    const qsizetype capacity = qsizetype(viewSize / 2);
    // One unit is reserved for the terminator. With 520 bytes of data the capacity is 260 units,
    // so at most 259 of the path are copied; a longer path is cut, not refused.
    const qsizetype n = qMin(path.size(), capacity - 1);
    // Zero-filled and one longer than the text, so the last unit is already the terminating NUL.
    std::vector<char16_t> units(size_t(n) + 1, 0);
    if (n > 0)
        std::memcpy(units.data(), path.utf16(), size_t(n) * sizeof(char16_t));
    if (!mapping->write(0, units.data(), units.size() * sizeof(char16_t))) {
        GLIM_ERROR(lcWnd) << "GetCurPath: mapping shrank while written" << logQuote(name);
        return 0;
    }
    if (n > 0)
        qCDebug(lcWnd) << "+++++++++++++++++++++++" << logQuote(path.left(n));
    return 1;
}

} // namespace

// ---- the class ------------------------------------------------------------------------------------------------

void BorderlessClass::setClassName(const QString& name)
{
    // Has to be called before the first instance(); a later call is logged and leaves the name as
    // it was.
    if (g_registered) {
        GLIM_ERROR(lcWnd) << "setClassName rejected, window class already registered";
        return;
    }
    classNameStore() = name;
}

QString BorderlessClass::className()
{
    return classNameStore();
}

bool BorderlessClass::isRegistered()
{
    return g_registered;
}

BorderlessClass* BorderlessClass::instance()
{
    // The first call constructs the object, and with it come the registered flag and the resume
    // watcher.
    static BorderlessClass object;
    return &object;
}

BorderlessClass::BorderlessClass()
{
    // Runs once per process. The watcher is a child of the application object, which deletes it,
    // so the application must exist before the first instance() call for there to be a watcher.
    m_color = backgroundColor();
    g_registered = true;
    // Session unlock and resume reach the callback for as long as the program runs.
    if (QCoreApplication::instance())
        new SystemResumeWatcher(QCoreApplication::instance());
}

BorderlessClass::~BorderlessClass() = default;

void BorderlessClass::setRepeatGuardClock(MonotonicClock clock)
{
    StandaloneGuard& guard = standaloneGuard();
    guard.clock = std::move(clock);
    // Times from two clocks cannot be compared, so the last acceptance is forgotten. The next
    // standalone request is then processed even if it repeats the previous one.
    guard.acceptedAt = -1;
}

void BorderlessClass::setSystemResumedCallback(SystemResumedCallback callback)
{
    resumedCallback() = std::move(callback);
}

void BorderlessClass::notifySystemResumed(const char* reason)
{
    // Without a callback the event is dropped, not kept for one set later. The reasons passed from
    // here are "power" and "unlock".
    if (resumedCallback())
        resumedCallback()(reason);
}

QColor BorderlessClass::backgroundColor()
{
    return app_theme::getColor(2);
}

bool BorderlessClass::isDarkColor(const QColor& color)
{
    // HSL lightness runs from 0 to 255, so 127 still counts as dark and 128 does not.
    return color.toHsl().lightness() < 128;
}

void BorderlessClass::updateBackgroundBrush(BorderlessMid* host)
{
    if (!host)
        return;
    BorderlessClass* self = instance();
    const QColor color = backgroundColor();
    // m_color is shared by all windows. After a theme change the first host updates it, and a
    // second host would then see no difference; comparing the host's own palette makes sure that
    // one is repainted too.
    if (color != self->m_color || host->palette().color(QPalette::Window) != color) {
        self->m_color = color;
        QPalette p = host->palette();
        p.setColor(QPalette::Window, color);
        host->setPalette(p);
        host->setAutoFillBackground(true);
        host->update();
    }
    // The frame hint window managers use for dark decorations of their own (switchers, previews).
    host->setProperty("_glim_dark_frame", isDarkColor(color));
}

// ---- hit testing ---------------------------------------------------------------------------------------------

int BorderlessClass::hitTest(const QRect& rect, const QPoint& point, double ratio, bool fullScreen, bool maximized,
                             bool onDragArea)
{
    // A full-screen window has neither borders nor a caption, so even a drag area is plain client
    // area. A maximized one can still be dragged but not resized.
    if (fullScreen)
        return HTCLIENT;
    if (maximized)
        return onDragArea ? HTCAPTION : HTCLIENT;
    // Borders are 8 units wide at ratio 1 and corners twice that: at ratio 1.5 the edge strip is
    // 12 and the corner square 24.
    const double b = 8.0 * ratio;
    const double c = 2.0 * b;
    const double x = point.x(), y = point.y();
    const double left = rect.x(), top = rect.y();
    // One past the last pixel, unlike QRect::right(). For x 100 and width 800 this is 900, and 899
    // is the last column inside.
    const double right = double(rect.x()) + rect.width(), bottom = double(rect.y()) + rect.height();
    const bool nearLeftC = x >= left && x < left + c;
    const bool nearRightC = x < right && x >= right - c;
    const bool nearTopC = y >= top && y < top + c;
    const bool nearBottomC = y < bottom && y >= bottom - c;
    // Corners are tested before edges because they overlap them. At ratio 1, with the window at
    // 0,0, the point (3,12) lies in the left strip but gives HTTOPLEFT; tested the other way
    // round, the corners would shrink to what the strips leave over.
    if (nearLeftC && nearBottomC)
        return HTBOTTOMLEFT;
    if (nearRightC && nearBottomC)
        return HTBOTTOMRIGHT;
    if (nearLeftC && nearTopC)
        return HTTOPLEFT;
    if (nearRightC && nearTopC)
        return HTTOPRIGHT;
    if (x >= left && x < left + b)
        return HTLEFT;
    if (x < right && x >= right - b)
        return HTRIGHT;
    if (y < bottom && y >= bottom - b)
        return HTBOTTOM;
    if (y >= top && y < top + b)
        return HTTOP;
    // Comes after the borders, so the outermost strip of a title area resizes the window and the
    // rest of it moves it.
    if (onDragArea)
        return HTCAPTION;
    return HTCLIENT;
}

// The same question for a child widget covering the frame. HTTRANSPARENT passes the point on to
// the window beneath, whose own hitTest then picks the edge or caption; HTCLIENT keeps it for the
// child.
int BorderlessClass::childHitTest(const QRect& rect, const QPoint& point, double ratio, bool maximized, bool onDragArea)
{
    if (maximized)
        return onDragArea ? HTTRANSPARENT : HTCLIENT;
    const double b = 8.0 * ratio;
    const double x = point.x(), y = point.y();
    const double left = rect.x(), top = rect.y();
    const double right = double(rect.x()) + rect.width(), bottom = double(rect.y()) + rect.height();
    // The strips are as wide as the edges in hitTest, 8 times the ratio, and have to change
    // together with them. No separate corner test is made here.
    if ((x >= left && x < left + b) || (x < right && x >= right - b) || (y < bottom && y >= bottom - b) ||
        (y >= top && y < top + b) || onDragArea)
        return HTTRANSPARENT;
    return HTCLIENT;
}

// Translates the eight border codes of hitTest into the edges to be resized. Other codes,
// HTCAPTION and HTCLIENT among them, give an empty set.
Qt::Edges BorderlessClass::edgesForHitCode(int code)
{
    switch (code) {
    case HTLEFT:
        return Qt::LeftEdge;
    case HTRIGHT:
        return Qt::RightEdge;
    case HTTOP:
        return Qt::TopEdge;
    case HTBOTTOM:
        return Qt::BottomEdge;
    case HTTOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// ---- the window procedure ------------------------------------------------------------------------------------

qint64 BorderlessClass::wndProc(const glim::platform::QtWindowMessage& m, BorderlessBtm* content, BorderlessMid* host)
{
    if (!content || !host)
        return 0;
    switch (m.msg) {
    case glim::platform::WM_COPYDATA: {
        qint64 result = 0;
        // A command that was not handled answers 0, which the sender cannot tell from a handled
        // command whose result is 0.
        return handleCopyDataMsg(m, content, host, result) ? result : 0;
    }
    case glim::platform::WM_CLOSE:
        // Closing is turned into a request to hide; nothing is destroyed here.
        emit host->sigRequest2Hide();
        return 0;
    case kInstallerQuitMsg:
        qCDebug(lcWnd) << "+++++++++++++++++++++++"
                       << "installer_quit_msg";
        // Queued on the event loop, so this message is answered before the application begins to
        // exit.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(kInstallerQuitExitCode); });
        return 0;
    default:
        return 0;
    }
}

// Packs a dotted version into one comparable number: "2.13.4" gives 20000 + 1300 + 4 = 21304, and
// "3.1" gives 30100. Missing or non-numeric parts count as 0, and parts after the third are
// ignored. The order holds while the second and third parts stay below 100.
qint64 BorderlessClass::versionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    auto part = [&](int i) -> qint64 {
        if (i >= parts.size())
            return 0;
        bool ok = false;
        const qint64 v = parts.at(i).toLongLong(&ok, 10);
        return ok ? v : 0;
    };
    return part(0) * 10000 + part(1) * 100 + part(2);
}

bool BorderlessClass::isValidMappingName(const QString& name, QString* error)
{
    // Prefix and length are checked first, so the pattern only sees short strings. The error
    // pointer may be null; it is written only when the name is refused.
    if (!name.startsWith(QStringLiteral("GlimCurFile_")) || name.size() > kMaxMappingName) {
        if (error)
            *error = QStringLiteral("invalid mapping name format");
        return false;
    }
    static const QRegularExpression pattern(QStringLiteral("^GlimCurFile_[0-9]+_[0-9]+$"));
    if (!pattern.match(name).hasMatch()) {
        if (error)
            *error = QStringLiteral("invalid mapping name characters");
        return false;
    }
    return true;
}

void BorderlessClass::expectPropertyReply(quint16 wndIndex, qint64 helperPid)
{
    // Must come before the insert, which overwrites the pid it reads. If index 3 goes from pid 700
    // to 812, 700 ends up on the retired list and 812 is expected.
    retirePropertyHelper(wndIndex);
    // The new helper may have a pid that was retired earlier, since the system reuses them, or the
    // one just retired. It is expected again, so it must not stay on the list.
    retiredPropertyHelpers().removeAll(helperPid);
    propertyHelpers().insert(wndIndex, helperPid);
}

void BorderlessClass::forgetPropertyReply(quint16 wndIndex)
{
    // Retire first: once the entry is removed the pid is no longer known, and a late reply would
    // be logged as an error.
    retirePropertyHelper(wndIndex);
    propertyHelpers().remove(wndIndex);
}

qint64 BorderlessClass::expectedPropertyHelper(quint16 wndIndex)
{
    // 0 means no helper is expected for this index.
    return propertyHelpers().value(wndIndex, 0);
}

void BorderlessClass::expectFileManagerReply(quint64 replyId, qint64 peerPid, ReplySink sink)
{
    // A second call with the same id replaces both the process and the sink of the first.
    fileManagerReplies().insert(replyId, FileManagerExpectation{peerPid, std::move(sink)});
}

void BorderlessClass::forgetFileManagerReply(quint64 replyId)
{
    fileManagerReplies().remove(replyId);
}

namespace {

// Hands a file manager's reply to the reader that asked that very process; anything else is dropped.
void deliverFileManagerReply(quint64 id, qint64 senderPid, const QString& text)
{
    // The id alone is not enough: the sending process must be the one noted for it, and a noted
    // pid of 0 or less matches nobody.
    const auto it = fileManagerReplies().constFind(id);
    if (it == fileManagerReplies().constEnd() || it->pid <= 0 || it->pid != senderPid) {
        GLIM_ERROR(lcWnd) << "file manager reply from a process that was not asked" << id << senderPid;
        return;
    }
    // A copy, because the sink may itself forget or replace the expectation, which would destroy
    // the function while it runs. The entry is not removed here; that is left to
    // forgetFileManagerReply.
    const BorderlessClass::ReplySink sink = it->sink;
    if (sink)
        sink(text);
}

} // namespace

// The return value says whether the command was dealt with, and result is the number for the
// sender. False comes only from a standalone or pinned path that no slot took; malformed, unasked
// and unknown messages return true with result 0.
bool BorderlessClass::handleCopyDataMsg(const glim::platform::QtWindowMessage& m, BorderlessBtm* content,
                                        BorderlessMid* host, qint64& result)
{
    result = 0;
    const quint64 id = m.lParam;
    const QByteArray& data = m.data;
    switch (id) {
    case CDC_DopusReply: {
        const QString senderClass = QString::fromStdString(glim::platform::className(m.wParam));
        // Tested on top of the process check in deliverFileManagerReply; a reply from another
        // window class is dropped without a log entry.
        if (senderClass != QLatin1String("DOpus.ParentWindow"))
            return true;
        deliverFileManagerReply(id, m.senderPid, QString::fromUtf8(data));
        return true;
    }
    case CDC_NewInstance: {
        QDataStream in(data);
        QStringList args;
        in >> args;
        // A truncated payload can leave some arguments already read, so the list is used only if
        // the whole of it was read.
        if (in.status() != QDataStream::Ok) {
            GLIM_ERROR(lcWnd) << "WM_COPYDATA" << id << "unreadable argument list," << data.size() << "bytes";
            return true;
        }
        qCDebug(lcWnd) << "WM_COPYDATA" << id << windowIdentity(host) << logQuote(args);
        emit content->sigNewInstance(args);
        return true;
    }
    case CDC_TxzmzlReply:
    case CDC_ExtraExplorerReply:
    case CDC_NewPath:
    case CDC_NewPathSeparated: {
        const QString text = utf16UpToNul(data).trimmed();
        if (id == CDC_NewPath || id == CDC_NewPathSeparated)
            qCDebug(lcWnd) << "WM_COPYDATA" << id << windowIdentity(host) << logQuote(text);
        if (id == CDC_NewPath)
            emit content->sigNewPath(text);
        else if (id == CDC_NewPathSeparated)
            emit content->sigNewPathSeparated(text);
        else
            deliverFileManagerReply(id, m.senderPid, text);
        return true;
    }
    case CDC_IsPreviewVisible: {
        // Stays false if no slot answers, so the sender is told 0.
        bool visible = false;
        emit content->sigIsPreviewVisible(visible);
        result = visible ? 1 : 0;
        return true;
    }
    case CDC_HidePreviewWnd:
        emit content->sigHidePreviewWnd();
        return true;
    case CDC_GetCurPath:
        result = writeCurrentPath(m, content);
        return true;
    case CDC_GetVersion:
        result = versionNumber(QCoreApplication::applicationVersion());
        qCDebug(lcWnd) << "WM_COPYDATA GLIM_GET_VERSION" << result;
        return true;
    case CDC_IsTrackingEnabled: {
        bool tracking = false;
        emit content->sigIsTrackingEnabled(tracking);
        result = tracking ? 1 : 0;
        return true;
    }
    case CDC_NewPathStandalone:
    case CDC_NewPathPinned: {
        const QString path = utf16UpToNul(data).trimmed();
        qCDebug(lcWnd) << "WM_COPYDATA" << id << windowIdentity(host) << logQuote(path);
        StandaloneGuard& guard = standaloneGuard();
        // The same path from the same sender within 200 ms is answered with 1 but not opened
        // again. Accepted at 1000, a repeat at 1150 is swallowed and one at 1200 goes through. A
        // swallowed repeat does not extend the period, and pinned requests are not guarded.
        if (id == CDC_NewPathStandalone && guard.acceptedAt >= 0 && guard.sender == m.wParam && guard.path == path &&
            guardNow() - guard.acceptedAt < kStandaloneRepeatMs) {
            result = 1;
            return true;
        }
        bool handled = false;
        if (id == CDC_NewPathStandalone)
            emit content->sigNewPathStandalone(path, handled);
        else
            emit content->sigNewPathPinned(path, handled);
        // Leaves before the guard is updated, so a refused request can be retried at once.
        if (!handled)
            return false;
        if (id == CDC_NewPathStandalone) {
            guard.sender = m.wParam;
            guard.path = path;
            // Read after the slot has returned, so the time spent opening the window does not use
            // up the 200 ms.
            guard.acceptedAt = guardNow();
        }
        result = 1;
        return true;
    }
    case CDC_PropertyData: {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
        if (doc.isNull()) {
            GLIM_ERROR(lcWnd) << "property data:" << err.errorString();
            return true;
        }
        // If the document is an array and not an object, this is an empty object, and the message
        // is refused below for having no data.
        const QJsonObject obj = doc.object();
        const QJsonArray ja = obj.value(QStringLiteral("property_data")).toArray();
        if (ja.isEmpty()) {
            GLIM_ERROR(lcWnd) << "property data: empty" << logQuote(data);
            return true;
        }
        bool ok = false;
        // The index is expected as a JSON string. A missing value, a JSON number or text that is
        // not a number ends up as index 0.
        int index = obj.value(QStringLiteral("window_index")).toString().toInt(&ok, 10);
        if (!ok)
            index = 0;
        // Only the helper this window started for its current request may answer it.
        const qint64 expected = expectedPropertyHelper(quint16(index));
        // The first test matters when the sender's pid is unknown: with nothing expected, 0 would
        // otherwise equal 0 and be let through.
        if (expected <= 0 || expected != m.senderPid) {
            if (m.senderPid > 0 && retiredPropertyHelpers().contains(m.senderPid)) {
                qCDebug(lcWnd) << "[wnd]"
                               << "property data of a replaced request dropped, index" << index << "pid" << m.senderPid;
                return true;
            }
            GLIM_ERROR(lcWnd) << "property data from a process that was not asked, index" << index << "pid"
                              << m.senderPid;
            return true;
        }
        // The expectation stays in place, so the same helper may send more data until the request
        // is forgotten or replaced.
        emit content->sigPropertyData(index, obj.value(QStringLiteral("input")).toString(), ja);
        return true;
    }
    case CDC_QuitRequest: {
        // This text is UTF-8, while the path commands carry UTF-16.
        const QString reason = QString::fromUtf8(data);
        qCDebug(lcWnd) << "WM_COPYDATA" << id << logQuote(reason);
        emit content->sigQuitRequested(reason);
        result = 1;
        return true;
    }
    case CDC_ThunderRT6Reply:
        deliverFileManagerReply(id, m.senderPid, utf16Whole(data).trimmed());
        return true;
    default: {
        // The class name is looked up only to identify the sender in the log.
        const std::string cls = glim::platform::className(m.wParam);
        GLIM_ERROR(lcWnd) << "unknown WM_COPYDATA" << id << logQuote(QString::fromStdString(cls));
        return true;
    }
    }
}

// ---- system notifications ------------------------------------------------------------------------------------

SystemResumeWatcher::SystemResumeWatcher(QObject* parent) : QObject(parent)
{
    // The lambdas capture nothing, as onPrepareForSleep is called without an object. Passing this
    // as context ends the connections with the watcher.
    connect(&m_events, &glim::platform::SessionEvents::suspending, this, [] { onPrepareForSleep(true); });
    connect(&m_events, &glim::platform::SessionEvents::resumed, this, [] { onPrepareForSleep(false); });
    connect(&m_events, &glim::platform::SessionEvents::unlocked, this, &SystemResumeWatcher::onUnlock);
}

void SystemResumeWatcher::onPrepareForSleep(bool start)
{
    // Suspending is only logged; the callback runs on the way back.
    if (start) {
        qCDebug(lcWnd) << "+++++++++++++++++++++++"
                       << "WM_POWERBROADCAST: System is suspending";
        return;
    }
    qCDebug(lcWnd) << "+++++++++++++++++++++++"
                   << "WM_POWERBROADCAST: System has resumed from suspend";
    BorderlessClass::notifySystemResumed("power");
}

void SystemResumeWatcher::onUnlock()
{
    // Independent of the power event: a resume followed by an unlock calls the callback twice,
    // with different reasons.
    BorderlessClass::notifySystemResumed("unlock");
}
