#pragma once
// The frame of the application's dialogs: a frameless, translucent dialog whose visible part is an inner
// background widget with a one-pixel border and rounded corners, a soft shadow painted into the transparent margin
// around it, a title bar to drag by, resizing through the margin, Esc and fade-out closing, and a fade-in when run
// modally. The real content goes in with setContentWidget.

#include "uikit/widgets/wndshadowhelper.h"

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <memory>

namespace Ui {
class BaseDlg;
}
class QLabel;

class BaseDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(ushort shadow_len READ shadowLen WRITE setShadowLen)
    Q_PROPERTY(ushort shadow_len_inactive READ shadowLenInactive WRITE setShadowLenInactive)
    // Qt 6 needs a READ accessor for a property to be valid; the offsets are therefore readable too.
    Q_PROPERTY(ushort shadow_offset_y READ shadowOffsetY WRITE setShadowOffsetY)
    Q_PROPERTY(ushort shadow_offset_y_inactive READ shadowOffsetYInactive WRITE setShadowOffsetYInactive)
    Q_PROPERTY(QColor shadow_color READ shadowColor WRITE setShadowColor)
public:
    // Hit-test results, with the values of the Windows codes they stand for.
    enum HitTest { HtClient = 0, HtLeft = 10, HtRight = 11, HtTop = 12, HtTopLeft = 13, HtTopRight = 14,
                   HtBottom = 15, HtBottomLeft = 16, HtBottomRight = 17 };

    explicit BaseDlg(QWidget* parent = nullptr);
    BaseDlg(const QString& title, QWidget* parent = nullptr);
    ~BaseDlg() override;

    void setTitle(const QString& text);
    void setContentWidget(QWidget* widget);
    QWidget* contentWidget() const { return currentContent; }
    QWidget* backgroundWidget() const;
    QLabel* titleLabel() const;
    void setCloseOnEsc(bool on) { closeOnEsc = on; }
    void setTitleBarVisible(bool visible);
    void setCloseBtnVisible(bool visible);
    void hideTitleLeft();
    void setTitleBarHeight(ushort height);
    int titleBarHeight() const;
    void setTitleMargins(const QMargins& margins);
    void setTitleObjectName(const QString& name);

    ushort shadowLen() const { return shadow_len; }
    ushort shadowLenInactive() const { return shadow_len_inactive; }
    QColor shadowColor() const { return shadow_color; }
    ushort shadowOffsetY() const { return shadow_offset_y; }
    ushort shadowOffsetYInactive() const { return shadow_offset_y_inactive; }
    void setShadowLen(ushort length);
    void setShadowLenInactive(ushort length);
    void setShadowOffsetY(ushort offset) { shadow_offset_y = offset; }
    void setShadowOffsetYInactive(ushort offset) { shadow_offset_y_inactive = offset; }
    void setShadowColor(const QColor& color) { shadow_color = color; }
    double cornerRadius() const;
    const WndShadowHelper& shadowHelper() const { return shadow; }

    void closeWithFade();

    // Which resize zone of the window rectangle the point lies in. e is the zone width, s the active shadow length.
    static int hitTest(const QRect& windowRect, const QPoint& cursor, int e, int s, bool widthResizable,
                       bool heightResizable);

public slots:
    int exec() override;

signals:
    void sigCloseClicked();
    void sigDPIChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int hitTestAt(const QPoint& globalPos) const;
    void paintBackground();

    bool dragging = false;
    std::unique_ptr<Ui::BaseDlg> ui;
    QWidget* currentContent = nullptr;
    bool closeOnEsc = true;
    QColor shadow_color = QColor(0x80, 0x80, 0x80);
    ushort shadow_len = 24;
    ushort shadow_len_inactive = 9;
    ushort shadow_offset_y = 3;
    ushort shadow_offset_y_inactive = 0;
    WndShadowHelper shadow;

    // Fallback move and resize when no window manager takes them over.
    int pressZone = HtClient;
    QPoint pressGlobal;
    QRect pressGeometry;
    bool systemHandled = false;
    bool screenHooked = false;
};

Q_DECLARE_METATYPE(BaseDlg*)
