#pragma once
// The parts of a drawing's style that refer to other elements: the url() of the properties the SVG renderer follows,
// in attributes, style attributes and style sheets, and which elements a style rule may select.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace glim_image::svg {

// The properties whose url() references the renderer follows; the first five are inherited.
enum StyleProp : quint8 { Fill, Stroke, MarkerStart, MarkerMid, MarkerEnd, ClipPath, Mask, Filter, kPropCount };
inline constexpr quint8 kPaintProps = (1 << Fill) | (1 << Stroke);
inline constexpr quint8 kMarkerProps = (1 << MarkerStart) | (1 << MarkerMid) | (1 << MarkerEnd);
inline constexpr quint8 kInheritedProps = kPaintProps | kMarkerProps;

// The properties a name sets, as bits of StyleProp ("marker" sets all three markers); 0 for any other name.
quint8 propertyMask(QStringView name);
// Each url(...) of a value, without its quotes.
void forEachUrl(QStringView value, const std::function<void(QStringView)>& f);
// Each "name: value" of a declaration block (a style attribute, or a rule's body).
void forEachDeclaration(QStringView block, const std::function<void(QStringView name, QStringView value)>& f);
// Each rule of a style sheet, also inside the blocks of at-rules, and the address of each @import.
void forEachRule(QStringView sheet, const std::function<void(QStringView selectors, QStringView declarations)>& rule,
                 const std::function<void(const QString& href)>& import);

// The last compound of a selector, whose element the rule styles: its type, id and classes, when it names them.
struct StyleSubject {
    QString type;
    QString id;
    QStringList classes;
};
// Each selector's subject. Whatever else a selector says only narrows what it selects.
void forEachSubject(QStringView selectors, const std::function<void(const StyleSubject&)>& f);

// The bytes of a "data:" address; empty when it holds none.
QByteArray decodeDataUrl(QStringView url);

} // namespace glim_image::svg
