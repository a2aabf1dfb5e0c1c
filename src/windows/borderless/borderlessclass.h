#pragma once
// The process-wide class of the preview windows: its name (by which other programs find a running preview window),
// its background colour, the system-resumed callback, the hit test of the borderless frame and the handler of the
// messages that reach a preview window's message window (WM_COPYDATA commands, WM_CLOSE, the installer's quit).

#include "platform/qtmessagewindow.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class BorderlessBtm;
class BorderlessMid;

// Hit codes of the borderless frame.
enum HitCode : int {
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};

// The WM_COPYDATA command ids of the preview window.
enum copydata_command_type : quint64 {
    CDC_DopusReply = 22,
    CDC_TxzmzlReply = 2022,
    CDC_ExtraExplorerReply = 4001,
    CDC_NewPath = 5000,
    CDC_NewPathSeparated = 5001,
    CDC_IsPreviewVisible = 5004,
    CDC_HidePreviewWnd = 5005,
    CDC_GetCurPath = 5006,
    CDC_GetVersion = 5007,
    CDC_IsTrackingEnabled = 5008,
    CDC_NewPathStandalone = 5009,
    CDC_NewPathPinned = 5010,
    CDC_NewInstance = 5183,
    CDC_PropertyData = 6600,
    CDC_QuitRequest = 6601,
    CDC_ThunderRT6Reply = 0x400002,
};

class BorderlessClass {
public:
    using SystemResumedCallback = std::function<void(const char* reason)>;
    using ReplySink = std::function<void(const QString& text)>;

    static constexpr quint32 kInstallerQuitMsg = 0x0401; // WM_USER + 1
    static constexpr int kInstallerQuitExitCode = 1025;

    // Set once by each program's start-up, before the first preview window exists; later calls are refused.
    static void setClassName(const QString& name);
    static QString className();
    static bool isRegistered();

    // The process-wide object; the first call registers the class.
    static BorderlessClass* instance();

    static void setSystemResumedCallback(SystemResumedCallback callback);
    // The clock (milliseconds, monotonic) of the repeat guard of standalone-path requests; an empty function restores
    // the steady clock. Tests step it instead of waiting the guard out.
    using MonotonicClock = std::function<qint64()>;
    static void setRepeatGuardClock(MonotonicClock clock);
    // Called with "unlock" (session unlocked or logged on) or "power" (resumed from suspend).
    static void notifySystemResumed(const char* reason);

    // The window background of the current theme (theme colour 2), applied to every preview window.
    static QColor backgroundColor();
    static void updateBackgroundBrush(BorderlessMid* host);
    // Dark-mode frame hint: the colour's lightness is below 128.
    static bool isDarkColor(const QColor& color);

    // The frame's hit test. rect is the window rectangle and point the cursor, both in screen pixels; the resize band
    // is 8 x ratio wide and the corners twice that. Full screen answers HTCLIENT everywhere; a maximised window has
    // no resize edges. onDragArea says whether the point is over one of the window's caption widgets.
    static int hitTest(const QRect& rect, const QPoint& point, double ratio, bool fullScreen, bool maximized,
                       bool onDragArea);
    // The host's share: HTTRANSPARENT where the frame decides (resize band, caption widgets), else HTCLIENT.
    static int childHitTest(const QRect& rect, const QPoint& point, double ratio, bool maximized, bool onDragArea);
    static Qt::Edges edgesForHitCode(int code);

    // The window procedure of a preview window's message window.
    static qint64 wndProc(const glim::platform::QtWindowMessage& message, BorderlessBtm* content, BorderlessMid* host);

    // Decodes one WM_COPYDATA command; false when the message was not answered (the result is then 0).
    static bool handleCopyDataMsg(const glim::platform::QtWindowMessage& message, BorderlessBtm* content,
                                  BorderlessMid* host, qint64& result);

    // 5007's answer: major * 10000 + minor * 100 + patch of a dotted version (missing or non-numeric parts count 0).
    static qint64 versionNumber(const QString& version);
    // 5006's name check: "GlimCurFile_<digits>_<digits>", at most 50 code units.
    static bool isValidMappingName(const QString& name, QString* error = nullptr);

    // Property replies (6600) are accepted only from the helper process that the window of that index started for
    // its current request. A late reply of a helper whose request was replaced or forgotten is dropped without an
    // error line.
    static void expectPropertyReply(quint16 wndIndex, qint64 helperPid);
    static void forgetPropertyReply(quint16 wndIndex);
    static qint64 expectedPropertyHelper(quint16 wndIndex);

    // A file manager's reply (22, 2022, 4001, 0x400002) is accepted only from the process that was asked; the
    // selection reader names it before it sends its query and gets the decoded text through the sink.
    static void expectFileManagerReply(quint64 replyId, qint64 peerPid, ReplySink sink);
    static void forgetFileManagerReply(quint64 replyId);

    ~BorderlessClass();
    BorderlessClass(const BorderlessClass&) = delete;
    BorderlessClass& operator=(const BorderlessClass&) = delete;

private:
    BorderlessClass();
    QColor m_color;
};
