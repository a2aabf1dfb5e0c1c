/*
 * Routes the drawing, geometry and size requests of Qt to helper objects, one for each family of
 * widgets, and leaves the rest to the wrapped base style. In the draw methods a return means the
 * element is done, while a break, taken when the option has another type or a helper returns
 * false, leads to the QProxyStyle call at the end. Helpers ask proxy() for rectangles and metrics,
 * so those requests come back through the overrides here. applyTheme selects the theme and
 * rebuilds the application palette from the same colour ids the helpers use.
 */
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/themelog.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/commonstyleicons.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCommonStyle>
#include <QDebug>
#include <QLineEdit>
#include <QOperatingSystemVersion>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>

namespace {

// Versions are compared only when both are Windows versions. On another system the types differ
// and the result is false, so the rounded shapes are used there too.
bool computePreWindows11()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    const QOperatingSystemVersion win11 = QOperatingSystemVersion::Windows11;
    if (current.type() != win11.type())
        return false;
    return current < win11;
}

// The result is cut off, not rounded: 5 at a ratio of 1.5 gives 7.
int scaled(double value, const QWidget* widget)
{
    return int(value * app_theme::getWidgetDpr(widget));
}

} // namespace

// Set during static initialisation. A static object in another source file must not read it in its
// constructor, because the order between files is not fixed.
bool isPreWindows11 = computePreWindows11();

// Searches the whole tree below the widget, not just its direct children. The result is null when
// the widget is null or no timer has that name, and the timer still belongs to its parent.
QTimer* findNamedTimer(const QWidget* widget, const QString& name)
{
    if (!widget)
        return nullptr;
    return widget->findChild<QTimer*>(name, Qt::FindChildrenRecursively);
}

// Multiplies the existing alpha, so a translucent theme colour stays in proportion: 0.5 with a
// factor of 0.55 becomes 0.275. The factor should lie between 0 and 1 to keep the alpha in range.
QColor MaterialStyle::scaledAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

MaterialStyle::MaterialStyle(QStyle* base) : QProxyStyle(base)
{
    // A base passed in is used as it is. Otherwise the styles are tried in turn, and QCommonStyle,
    // which needs no plugin or factory key, is the last resort, so there is a base style in each
    // case.
    if (!base) {
        QStyle* created = QStyleFactory::create(QStringLiteral("windows11"));
        if (!created)
            created = QStyleFactory::create(QStringLiteral("Fusion")); // Qt 6.4 has no "windows11" style
        if (!created) {
            qCDebug(lcTheme) << "[theme]"
                             << "error" << QStyleFactory::keys();
            created = new QCommonStyle;
        }
        // setBaseStyle takes ownership, so the created style must not be deleted here.
        setBaseStyle(created);
    }
    baseStyle()->setObjectName(QStringLiteral("MaterialStyle"));
    qCDebug(lcTheme) << "[theme]" << this << (isPreWindows11 ? "win10." : "win11.");
}

MaterialStyle::~MaterialStyle()
{
    qCDebug(lcTheme) << "[theme]"
                     << "~" << this;
}

void MaterialStyle::applyTheme(Theme theme)
{
    // The theme has to be switched before the palette is built, because the getColor calls below
    // name an id but no theme.
    app_theme::setCurrentTheme(int(theme));
    using app_theme::getColor;
    // Starting from the current application palette keeps the roles that are not set below.
    QPalette pal = QGuiApplication::palette();
    auto all = [&pal](QPalette::ColorRole role, int id) { pal.setColor(QPalette::All, role, getColor(id)); };
    // Sets a role for a single colour group. These calls must follow the ones through all, which
    // write the active, inactive and disabled groups together and would overwrite them.
    auto group = [&pal](QPalette::ColorGroup g, QPalette::ColorRole role, int id) {
        pal.setColor(g, role, getColor(id));
    };
    // QPalette::Accent (id 1) does not exist before Qt 6.6; the style reads id 1 directly wherever it needs it.
    all(QPalette::Window, 2);
    all(QPalette::WindowText, 3);
    all(QPalette::Base, 5);
    all(QPalette::AlternateBase, 6);
    all(QPalette::ToolTipBase, 7);
    all(QPalette::ToolTipText, 8);
    all(QPalette::Text, 3);
    all(QPalette::Button, 34);
    all(QPalette::ButtonText, 30);
    all(QPalette::BrightText, 9);
    all(QPalette::Link, 10);
    all(QPalette::Highlight, 11);
    all(QPalette::HighlightedText, 12);
    all(QPalette::PlaceholderText, 15);
    // Highlight shows how the two steps combine: id 11 goes to all three groups first, then
    // inactive is changed to 13 and disabled to 22, which leaves 11 for active. Roles without an
    // override, such as the tool tip colours, look the same in each group.
    group(QPalette::Inactive, QPalette::Highlight, 13);
    group(QPalette::Inactive, QPalette::HighlightedText, 14);
    group(QPalette::Disabled, QPalette::Window, 16);
    group(QPalette::Disabled, QPalette::WindowText, 17);
    group(QPalette::Disabled, QPalette::Base, 18);
    group(QPalette::Disabled, QPalette::AlternateBase, 19);
    group(QPalette::Disabled, QPalette::Text, 17);
    group(QPalette::Disabled, QPalette::Button, 37);
    group(QPalette::Disabled, QPalette::ButtonText, 33);
    group(QPalette::Disabled, QPalette::BrightText, 20);
    group(QPalette::Disabled, QPalette::Link, 21);
    group(QPalette::Disabled, QPalette::Highlight, 22);
    group(QPalette::Disabled, QPalette::HighlightedText, 23);
    // The palette is handed over once, when it is complete, so widgets do not go through
    // half-changed colours.
    QApplication::setPalette(pal);
}

void MaterialStyle::polish(QWidget* widget)
{
    // Menus and combo box popups are set up by polish_popup alone; the base style's polish is
    // skipped for them. The popup container is a private class of Qt with no public header, so it
    // is recognised by name.
    if (widget && (widget->inherits("QMenu") || widget->inherits("QComboBoxPrivateContainer"))) {
        m_panels.polish_popup(widget);
        return;
    }
    QProxyStyle::polish(widget);
    if (!widget)
        return;
    // With WA_Hover Qt repaints the widget when the mouse enters or leaves, which a frame that
    // shows a hover state depends on.
    if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
        widget->setAttribute(Qt::WA_Hover);
    // An editable combo box holds its line edit as a direct child, and only such an edit is
    // adjusted. This runs after the base polish, so the adjustments are not overwritten by it.
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && qobject_cast<QComboBox*>(edit->parentWidget()))
        m_comboBoxes.polish_combobox_lineedit(edit);
}

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    switch (element) {
    case PE_Frame:
        // The text edit frame is tried first; the general frame gets its turn only when that one
        // declines. CE_ShapedFrame in drawControl uses the same order, so a frame looks the same
        // whichever way it is requested.
        if (m_panels.drawPrimitive_textedit_frame(option, painter, widget) ||
            m_panels.drawPrimitive_frame(option, painter, widget))
            return;
        break;
    case PE_FrameMenu:
        m_panels.drawPrimitive_menu_frame(option, painter, widget);
        return;
    case PE_FrameTabWidget:
        if (auto* o = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option)) {
            if (MaterialTabBarStyle::drawPrimitive_tabwidget_frame(option, painter, widget))
                return;
            // The base style fills the pane with the Button colour, which is fully transparent in our palette;
            // hand it the window colour instead so the pane is not painted black.
            QStyleOptionTabWidgetFrame pane = *o;
            // The change is made on a copy because the caller's option is const.
            pane.palette.setColor(QPalette::Button, pane.palette.color(QPalette::Window));
            QProxyStyle::drawPrimitive(element, &pane, painter, widget);
            return;
        }
        break;
    case PE_FrameTabBarBase:
        MaterialTabBarStyle::drawPrimitive_tabbar_base(option, painter, widget);
        return;
    case PE_PanelLineEdit:
        // The spin box has already painted the field with its border, so a panel from the inner
        // line edit would cover it. Returning here without drawing is intended.
        if (auto* edit = qobject_cast<const QLineEdit*>(widget);
            edit && qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()))
            return;
        if (m_panels.drawPrimitive_lineedit_panel(option, painter, widget))
            return;
        break;
    case PE_IndicatorBranch:
        m_itemViews.drawPrimitive_itemview_branch(option, painter, widget);
        return;
    case PE_IndicatorCheckBox:
        if (m_indicators.drawPrimitive_checkbox_indicator(option, painter, widget))
            return;
        break;
    case PE_IndicatorHeaderArrow:
        if (m_headers.drawPrimitive_itemview_headerArrow(option, painter, widget))
            return;
        break;
    case PE_IndicatorRadioButton:
        if (m_indicators.drawPrimitive_radiobutton_indicator(option, painter, widget))
            return;
        break;
    case PE_PanelScrollAreaCorner:
        if (m_panels.drawPrimitive_scrollarea_corner(option, painter, widget))
            return;
        break;
    case PE_PanelItemViewRow:
        // The item drawing paints the translucent selection tint itself; the base style would put the solid
        // palette highlight under it and hide it (and the dark item text on it).
        if (option && (option->state & State_Selected))
            return;
        break;
    case PE_PanelItemViewItem:
        // The panel is also drawn when the base style paints an item, so a false result hands the
        // background back to that style.
        if (m_itemViews.drawPrimitive_itemview_panel(option, painter, widget))
            return;
        break;
    case PE_PanelMenu:
        m_panels.drawPrimitive_menu_panel(option, painter, widget);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void MaterialStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    switch (element) {
    case CE_PushButton:
        if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // Push buttons and tool buttons share drawButton; drawComplexControl passes tool
            // buttons to it in the same way.
            MaterialButtonStyle::drawButton(o->rect, o->text, o, painter, widget);
            return;
        }
        break;
    case CE_CheckBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            m_indicators.drawControl_checkbox(o, painter, widget);
            return;
        }
        break;
    case CE_RadioButton:
        if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            m_indicators.drawControl_radiobutton(o, painter, widget);
            return;
        }
        break;
    case CE_TabBarTabShape:
    case CE_TabBarTabLabel:
        // Shape and label arrive as separate calls, and the element tells the helper which of the
        // two to paint. The progress bar cases below work alike for groove, contents and label.
        if (auto* o = qstyleoption_cast<const QStyleOptionTab*>(option);
            o && MaterialTabBarStyle::drawControl_tabbar_tab(o, element, painter, widget))
            return;
        break;
    case CE_ProgressBarGroove:
    case CE_ProgressBarContents:
    case CE_ProgressBarLabel:
        if (auto* o = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            o && MaterialProgressBarStyle::drawControl_progressbar(o, element, painter, widget))
            return;
        break;
    case CE_MenuItem:
        if (auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            m_panels.drawControl_menu_item(o, painter, widget);
            return;
        }
        break;
    case CE_HeaderSection:
        if (auto* o = qstyleoption_cast<const QStyleOptionHeader*>(option);
            o && m_headers.drawControl_itemview_headerSection(o, painter, widget))
            return;
        break;
    case CE_HeaderLabel:
        if (m_headers.drawControl_itemview_headerLabel(option, painter, widget))
            return;
        break;
    case CE_Splitter:
        // The result is false when the widget is not a splitter handle, and the base style then
        // draws the element.
        if (MaterialSplitterStyle::drawControl_splitter(option, painter, widget))
            return;
        break;
    case CE_ComboBoxLabel:
        if (auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            o && m_comboBoxes.drawControl_combobox_label(o, painter, widget))
            return;
        break;
    case CE_HeaderEmptyArea:
        if (m_headers.drawControl_itemview_headerEmptyArea(option, painter, widget))
            return;
        break;
    case CE_ItemViewItem:
        if (auto* o = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            m_itemViews.drawControl_itemview_item(o, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (m_panels.drawPrimitive_textedit_frame(option, painter, widget) ||
            m_panels.drawPrimitive_frame(option, painter, widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MaterialStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            // The returned bool is not needed: the spin box, scroll bar and slider painters return
            // true on each path, so the base style is not asked to paint over them.
            m_spinBoxes.drawComplexControl_spinbox(o, painter, widget);
            return;
        }
        break;
    case CC_ComboBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            m_comboBoxes.drawComplexControl_combobox(o, painter, widget);
            return;
        }
        break;
    case CC_ScrollBar:
        if (auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // The painter handles the whole bar, groove and slider, in one call. The base style's
            // arrows are thus not drawn.
            m_sliders.drawComplexControl_scrollbar(o, painter, widget);
            return;
        }
        break;
    case CC_Slider:
        if (auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            m_sliders.drawComplexControl_slider(o, painter, widget);
            return;
        }
        break;
    case CC_ToolButton:
        if (auto* o = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            MaterialButtonStyle::drawButton(o->rect, o->text, o, painter, widget);
            return;
        }
        break;
    case CC_GroupBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            MaterialGroupBoxStyle::drawComplexControl_groupbox(o, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect MaterialStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_CheckBoxIndicator:
    case SE_CheckBoxContents:
    case SE_CheckBoxFocusRect:
    case SE_CheckBoxClickRect:
        return m_indicators.subElementRect_checkbox(element, option, widget);
    case SE_RadioButtonIndicator:
    case SE_RadioButtonContents:
    case SE_RadioButtonFocusRect:
    case SE_RadioButtonClickRect:
        return m_indicators.subElementRect_radiobutton(element, option, widget);
    // The header arrow's rectangle comes from the item view helper, although m_headers paints the
    // arrow. A change to its size or place concerns both.
    case SE_HeaderArrow:
    case SE_TreeViewDisclosureItem:
    case SE_ItemViewItemDecoration:
    case SE_ItemViewItemText:
        return m_itemViews.subElementRect_itemview(element, option, widget);
    case SE_LineEditContents:
        return m_panels.subElementRect_lineedit(option, widget);
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

QRect MaterialStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                    const QWidget* widget) const
{
    switch (control) {
    case CC_ComboBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            return m_comboBoxes.subControlRect_combobox(o, sc, widget);
        break;
    case CC_ScrollBar:
        // Just the two parts that are painted here have their own geometry; requests for other
        // parts, such as the page areas, go to the base style.
        if (sc == SC_ScrollBarGroove || sc == SC_ScrollBarSlider) {
            if (auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option))
                return m_sliders.subControlRect_scrollbar(o, sc, widget);
        }
        break;
    case CC_Slider:
        // The handle rectangle is used both for painting and by Qt for finding what the mouse
        // hits, so the two stay in step. Tick marks keep the base geometry.
        if (sc == SC_SliderGroove || sc == SC_SliderHandle) {
            if (auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option))
                return m_sliders.subControlRect_slider(o, sc, widget);
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subControlRect(control, option, sc, widget);
}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        // A widget with the is_readonly property set gets a bar of half the usual thickness. The
        // painters get it from here through proxy(), so this is the one place to change it.
        return scaled(widget && widget->property("is_readonly").toBool() ? 8 : 16, widget);
    case PM_ScrollBarSliderMin:
        // On a groove shorter than this minimum, subControlRect_scrollbar cuts the slider down to
        // the groove's length.
        return scaled(80, widget);
    // Both match the handle square of 16 x ratio in MaterialSliderStyle::subControlRect_slider and
    // have to change together with it, or the handle no longer fits the room and travel the base
    // style works out.
    case PM_SliderControlThickness:
    case PM_SliderLength:
        return scaled(16, widget);
    case PM_SplitterWidth:
        return scaled(6, widget);
    case PM_TabBarTabHSpace:
        // The tab label keeps 12 x ratio free on each side; the tab must be sized for that.
        return scaled(24, widget);
    // Items reach the sides of the menu, while the vertical margin keeps some space above the
    // first and below the last one.
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return scaled(5, widget);
    case PM_MenuPanelWidth:
        return scaled(1, widget);
    case PM_TreeViewIndentation:
        return m_itemViews.pixelMetric_itemview(widget);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize MaterialStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const
{
    // The base style is asked only for what is not sized here: a header section's or an item's base size lays its
    // text out, which costs more than the rest of a first listing's fit.
    switch (type) {
    // Check boxes, radio buttons, combo boxes and view items are measured from the option alone;
    // menu items and header sections also receive the contents size that was passed in.
    case CT_CheckBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option))
            return m_indicators.sizeFromContents_checkbox(o, widget);
        break;
    case CT_RadioButton:
        if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option))
            return m_indicators.sizeFromContents_radiobutton(o, widget);
        break;
    case CT_ComboBox:
        if (auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            return m_comboBoxes.sizeFromContents_combobox(o, widget);
        break;
    case CT_MenuItem:
        if (auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            return m_panels.sizeFromContents_menu_item(o, size, widget);
        break;
    case CT_HeaderSection:
        if (auto* o = qstyleoption_cast<const QStyleOptionHeader*>(option))
            return m_headers.sizeFromContents_itemview_headerSection(o, size, widget);
        break;
    case CT_ItemViewItem:
        if (auto* o = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            return m_itemViews.sizeFromContents_itemview_item(o, widget);
        break;
    default:
        break;
    }
    // Reached by types without a case and by options of an unexpected type. Push buttons are among
    // them: they are painted by our own code but sized by the base style.
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    // The delay is in milliseconds, so a widget with the tooltip_instant property shows its tool
    // tip almost at once. A widget without the property keeps the base style's delay.
    if (hint == SH_ToolTip_WakeUpDelay && widget && widget->property("tooltip_instant").toBool())
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon MaterialStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // This icon is made for the given widget by the panel helper and returned directly, without
    // the null check that the others go through.
    if (standardIcon == SP_LineEditClearButton)
        return m_panels.standardIcon_lineedit_clear(widget);
    // Desktop settings are not followed, so the base style has no theme icon to offer for these either.
    QIcon icon;
    // Directory and file icons come from the built-in images. SP_DirIcon is the one request here
    // that names two images, a closed and an open folder; the other cases name one.
    switch (standardIcon) {
    case SP_DirIcon:
        icon = commonStylePngIcon("dirclosed", "diropen", true);
        break;
    case SP_DirClosedIcon:
        icon = commonStylePngIcon("dirclosed", nullptr, false);
        break;
    case SP_DirOpenIcon:
        icon = commonStylePngIcon("diropen", nullptr, false);
        break;
    case SP_DirLinkIcon:
        icon = commonStylePngIcon("dirlink", nullptr, false);
        break;
    case SP_FileIcon:
        icon = commonStylePngIcon("file", nullptr, true);
        break;
    case SP_FileLinkIcon:
        icon = commonStylePngIcon("filelink", nullptr, true);
        break;
    default:
        break;
    }
    // An icon stays null for a request without a case or when no image was found for it, and the
    // base style then supplies its own.
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}
