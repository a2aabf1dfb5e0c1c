#pragma once
// Shortcut texts drawn as rows of key caps on labels. A label keeps its shown text in "glim_key_display_text", so it
// can be drawn again for another theme or pixel ratio; the page may pin its size with "glim_key_display_width" and
// "glim_key_display_height" (logical pixels).

#include <QList>
#include <QPixmap>
#include <QString>

class QLabel;
class QObject;
class QWidget;
struct KeyCapLayout;

namespace KeyCapDisplay {

inline constexpr char kTextProperty[] = "glim_key_display_text";
inline constexpr char kWidthProperty[] = "glim_key_display_width";
inline constexpr char kHeightProperty[] = "glim_key_display_height";

// Trimmed; "+" without blanks around it, "/" with exactly one on each side.
QString normalizeText(const QString& text);
QPixmap render(const KeyCapLayout& layout, double dpr, bool dark);
void apply(QLabel* label, const QString& text, bool dark, bool animate, bool keepStoredSize);
void refresh(QLabel* label, bool dark);
// Labels named "label_right..." (any case) inside the contents of the scroll areas below root.
QList<QLabel*> findFixedLabels(QObject* root);
// The drop-in: the widget fades in while rising into place; afterwards it carries no effect.
void animate(QWidget* widget);

} // namespace KeyCapDisplay
