#pragma once
// The title bar of a preview window: the shown file's name, elided in the middle between two equal side areas, and
// the separate/pin, property, minimise, maximise and close buttons. It lays itself out; what the buttons do is the
// window's business.

#include <QFont>
#include <QWidget>

class InspectorButton;
class QLabel;
class QPushButton;

class MainWndTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit MainWndTitleBar(QWidget* parent = nullptr);

    QPushButton* sepButton() const { return m_btn_sep; }
    InspectorButton* infoButton() const { return m_btn_info; }
    QPushButton* minButton() const { return m_btn_min; }
    QPushButton* maxButton() const { return m_btn_max; }
    QPushButton* closeButton() const { return m_btn_close; }
    QLabel* label() const { return m_label; }
    QWidget* leftArea() const { return m_left; }
    QWidget* rightArea() const { return m_right; }

    // Shows name elided to what the buttons leave; a no-op while hidden.
    void setShownName(const QString& name, double dpr);
    // The maximise button's glyph and tip for the window's state.
    void updateMaxButton(bool maximized);
    static QString maxButtonToolTip(bool maximized);

signals:
    // The maximise button is hovered or asks for its tip: the window's state may have changed meanwhile.
    void sigMaxButtonHovered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_left = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_right = nullptr;
    QPushButton* m_btn_sep = nullptr;
    InspectorButton* m_btn_info = nullptr;
    QPushButton* m_btn_min = nullptr;
    QPushButton* m_btn_max = nullptr;
    QPushButton* m_btn_close = nullptr;
    // What the label's text was elided from: a load sets the same name at the same width more than once.
    QString m_elidedName;
    int m_elidedWidth = -1;
    QFont m_elidedFont;
};
