#pragma once
// The one application style: a proxy over Fusion that installs the themed palette and draws every standard
// control of the program in the theme's colours. Elements it does not name are left to the base style.

#include <QColor>
#include <QPainterPath>
#include <QProxyStyle>

#include <functional>

class QAbstractItemView;
class QCheckBox;
class QFrame;
class QLineEdit;
class QRadioButton;
class QStyleOptionButton;
class QStyleOptionComboBox;
class QStyleOptionHeader;
class QStyleOptionMenuItem;
class QStyleOptionProgressBar;
class QStyleOptionSlider;
class QStyleOptionSpinBox;
class QStyleOptionGroupBox;
class QStyleOptionTab;
class QStyleOptionViewItem;
class QTimer;

// Set once at start: true on Windows versions older than Windows 11, where every rounded shape is drawn square.
// Never true on other systems; tests may switch it to check the square look.
extern bool isPreWindows11;

class MaterialStyle : public QProxyStyle {
    Q_OBJECT
public:
    enum Theme { Light = 0, Dark = 1 };
    Q_ENUM(Theme)

    explicit MaterialStyle(QStyle* base = nullptr);
    ~MaterialStyle() override;

    void applyTheme(Theme theme);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Buttons
    struct ButtonColors {
        QColor background;
        QColor text;
        QColor border;
    };
    void drawButton(const QRect& rect, const QString& text, const QStyleOption* option, QPainter* painter,
                    const QWidget* widget) const;
    static ButtonColors buttonColors(const QStyleOption& option);
    static void hoverStep(QWidget* widget, QTimer* timer);

    // Check box and radio indicators: border, accent and fill for the state (disabled, hovered, at rest); as the check
    // animates in (t from 0 to 1) the border moves towards the accent.
    struct IndicatorColors {
        QColor border;
        QColor accent;
        QColor fill;
        QColor borderTowardsAccent(double t) const;
    };
    static IndicatorColors indicatorColors(State state);
    // The label font of check boxes and radio buttons, and where their indicator (a 16 px square 2 px in, centred
    // vertically) and label (8 px after it) go.
    static QFont indicatorLabelFont(const QWidget* widget, double dpr);
    static QRect indicatorRect(const QRect& rect, double dpr);
    static QRect indicatorLabelRect(const QRect& rect, const QRect& indicator, const QString& text,
                                    const QWidget* widget, double dpr);
    static QColor scaledAlpha(QColor color, double factor);
    // What the check box and the radio button share: the painter saved and scaled to the ratio with the indicator's
    // square in unscaled pixels; one animation step towards a target (true when the value moved); the widget's
    // animation timer started while it moves and stopped when it rests; the control (indicator, then label); and the
    // rectangles of indicator, label and (none) focus frame.
    static QRect beginIndicatorPaint(QPainter* painter, const QRect& indicator, double dpr);
    static bool stepTowards(double& value, double target, double step);
    static void runIndicatorTimer(QWidget* widget, const QString& name, bool moving,
                                  const std::function<void(QTimer*)>& tick);
    bool drawIndicatorControl(PrimitiveElement indicator, SubElement contents, const QStyleOptionButton* option,
                              QPainter* painter, const QWidget* widget) const;
    QRect indicatorSubElementRect(SubElement element, SubElement indicator, SubElement contents, SubElement focus,
                                  const QStyleOption* option, const QWidget* widget) const;

    // Check box and combo box
    bool drawPrimitive_checkbox_indicator(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawControl_checkbox(const QStyleOptionButton* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_checkbox(SubElement element, const QStyleOption* option, const QWidget* widget) const;
    QSize sizeFromContents_checkbox(const QStyleOptionButton* option, const QWidget* widget) const;
    bool drawComplexControl_combobox(const QStyleOptionComboBox* option, QPainter* painter,
                                     const QWidget* widget) const;
    bool drawControl_combobox_label(const QStyleOptionComboBox* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_combobox(const QStyleOptionComboBox* option, SubControl sc, const QWidget* widget) const;
    QSize sizeFromContents_combobox(const QStyleOptionComboBox* option, const QWidget* widget) const;
    void polish_combobox_lineedit(QLineEdit* lineEdit) const;
    static void stepCheckBoxAnimation(QCheckBox* box, QTimer* timer);

    // Item views and headers
    bool drawControl_itemview_item(const QStyleOptionViewItem* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_itemview_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_itemview_branch(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_itemview(SubElement element, const QStyleOption* option, const QWidget* widget) const;
    int pixelMetric_itemview(const QWidget* widget) const;
    QSize sizeFromContents_itemview_item(const QStyleOptionViewItem* option, const QWidget* widget) const;
    bool drawControl_itemview_headerSection(const QStyleOptionHeader* option, QPainter* painter,
                                            const QWidget* widget) const;
    bool drawControl_itemview_headerLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawControl_itemview_headerEmptyArea(const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const;
    bool drawPrimitive_itemview_headerArrow(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_itemview_headerSection(const QStyleOptionHeader* option, const QSize& size,
                                                  const QWidget* widget) const;

    // Line edits, menus, frames
    bool drawPrimitive_lineedit_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_lineedit(const QStyleOption* option, const QWidget* widget) const;
    QIcon standardIcon_lineedit_clear(const QWidget* widget) const;
    static QPixmap clearGlyphPixmap(const QSize& size, double dpr, const QColor& color);
    bool drawPrimitive_textedit_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_menu_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_menu_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_menu_item(const QStyleOptionMenuItem* option, const QSize& size,
                                     const QWidget* widget) const;
    bool drawControl_menu_item(const QStyleOptionMenuItem* option, QPainter* painter, const QWidget* widget) const;
    void polish_popup(QWidget* widget) const;
    bool drawPrimitive_scrollarea_corner(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    static void drawFieldBox(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& border,
                             double radius, double dpr);

    // Progress bar, splitter, spin box, group box
    bool drawControl_progressbar(const QStyleOptionProgressBar* option, ControlElement element, QPainter* painter,
                                 const QWidget* widget) const;
    static double progressBarRadius(const QWidget* widget);
    bool drawControl_splitter(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawComplexControl_spinbox(const QStyleOptionSpinBox* option, QPainter* painter, const QWidget* widget) const;
    bool drawComplexControl_groupbox(const QStyleOptionGroupBox* option, QPainter* painter,
                                     const QWidget* widget) const;

    // Radio button, scroll bar, slider
    bool drawControl_radiobutton(const QStyleOptionButton* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_radiobutton(const QStyleOptionButton* option, const QWidget* widget) const;
    bool drawPrimitive_radiobutton_indicator(const QStyleOption* option, QPainter* painter,
                                             const QWidget* widget) const;
    QRect subElementRect_radiobutton(SubElement element, const QStyleOption* option, const QWidget* widget) const;
    bool drawComplexControl_scrollbar(const QStyleOptionSlider* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_scrollbar(const QStyleOptionSlider* option, SubControl sc, const QWidget* widget) const;
    bool drawComplexControl_slider(const QStyleOptionSlider* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_slider(const QStyleOptionSlider* option, SubControl sc, const QWidget* widget) const;
    static void stepRadioAnimation(QRadioButton* button, QTimer* timer);

    // Tab bar. The underline glide reads the wall clock in milliseconds; tests may set another time source (an
    // empty function restores the wall clock).
    static void setTabGlideClock(std::function<qint64()> clock);
    bool drawControl_tabbar_tab(const QStyleOptionTab* option, ControlElement element, QPainter* painter,
                                const QWidget* widget) const;
    bool drawPrimitive_tabwidget_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_tabbar_base(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
};

// Shared by the item view and header drawing.
QPainterPath roundedCornerPath(const QRectF& rect, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft,
                               double radius);
void updateItemViewMask(const QWidget* widget);
QColor itemBackgroundColor(const QStyleOptionViewItem& option);
float itemOpacity(const QStyleOptionViewItem& option);

// The animation timer named name among the widget's children (searched recursively), or null.
QTimer* findNamedTimer(const QWidget* widget, const QString& name);
