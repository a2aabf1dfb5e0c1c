#pragma once
// The one application style: a proxy over Fusion that installs the themed palette and draws every standard
// control of the program in the theme's colours. Elements it does not name are left to the base style.

#include "uikit/themes/materialbuttonstyle.h"
#include "uikit/themes/materialcomboboxstyle.h"
#include "uikit/themes/materialgroupboxstyle.h"
#include "uikit/themes/materialheaderstyle.h"
#include "uikit/themes/materialindicatorstyle.h"
#include "uikit/themes/materialitemviewstyle.h"
#include "uikit/themes/materialpanelstyle.h"
#include "uikit/themes/materialprogressbarstyle.h"
#include "uikit/themes/materialsliderstyle.h"
#include "uikit/themes/materialspinboxstyle.h"
#include "uikit/themes/materialsplitterstyle.h"
#include "uikit/themes/materialtabbarstyle.h"

#include <QColor>
#include <QProxyStyle>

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

    // Shared by the families: the colour with its alpha scaled by factor.
    static QColor scaledAlpha(QColor color, double factor);

private:
    // The families of controls the overrides hand their elements to.
    const MaterialIndicatorStyle m_indicators{*this};
    const MaterialComboBoxStyle m_comboBoxes{*this};
    const MaterialItemViewStyle m_itemViews{*this};
    const MaterialHeaderStyle m_headers{*this};
    const MaterialPanelStyle m_panels{*this};
    const MaterialSpinBoxStyle m_spinBoxes{*this};
    const MaterialSliderStyle m_sliders{*this};
};

// The animation timer named name among the widget's children (searched recursively), or null.
QTimer* findNamedTimer(const QWidget* widget, const QString& name);
