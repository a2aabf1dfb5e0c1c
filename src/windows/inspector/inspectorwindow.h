#pragma once
// The property window: a frameless, always-on-top rounded card with the inspector's card column, floating over the
// preview above a dimmed backdrop; and the presenter that places and fades both.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class InspectorWidget;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;

class InspectorWindow : public QWidget {
    Q_OBJECT
public:
    explicit InspectorWindow(QWidget* parent = nullptr);

    InspectorWidget* inspectorWidget() const { return m_widget; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* pinButton() const { return m_pin; }
    void showPinButton();
    bool isPinned() const;
    void updateDPR(double dpr);
    void updateTheme(int theme);
    int shadowMargin() const { return qRound(18 * m_dpr); }
    // What lies beneath the window, painted first where the window system cannot blend its translucent margins.
    void setUnderlay(const QPixmap& picture)
    {
        m_underlay = picture;
        update();
    }
    bool hasUnderlay() const { return !m_underlay.isNull(); }

signals:
    void sigOverlayHidden();
    void sigHideParent();
    void sigClosePreview();
    void sigCopyValue(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void refreshPinPalette();
    void applyScrollMask();
    void placePin();

    InspectorWidget* m_widget = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_pin = nullptr;
    double m_dpr = 1.0;
    QPixmap m_underlay;
};

class DimBackdrop;

class PropertyOverlayPresenter : public QObject {
    Q_OBJECT
public:
    explicit PropertyOverlayPresenter(QObject* parent = nullptr);
    ~PropertyOverlayPresenter() override;

    void setWindow(InspectorWindow* window) { m_window = window; }
    bool showOverlay(const QRect& area, double dpr, const QSize& hint);
    void hideOverlay();
    void relayout(const QRect& area, double dpr, const QSize& hint);
    InspectorWindow* stopAnimations();
    void hideBackdrop();
    bool isBackdropVisible() const;
    QWidget* backdrop() const;

    // The window's rectangle over an area (global coordinates) for a content hint.
    static QRect overlayGeometry(const QRect& area, double dpr, const QSize& hint);
    // Where a notice of that height goes over the area while the window covers `overlay`: centred in the larger
    // band beside the window (below, else above) when one holds it, else the whole area.
    static QRect noticeArea(const QRect& area, const QRect& overlay, int noticeHeight);

private:
    void onWindowFadeFinished();

    QPointer<InspectorWindow> m_window;
    DimBackdrop* m_backdrop = nullptr;
    QPointer<QPropertyAnimation> m_windowFade;
    QPointer<QPropertyAnimation> m_backdropFade;
};
