/*
 * Answers questions about one named format by reading its FormatData record and, for colours and
 * flags, weighing that record against the Theme the caller passes in. Nothing is cached, so one
 * handle can be asked about several themes in turn. The colour getters and flagOf stop at the
 * first level that sets a value: 0 means unset for a colour, a negative number means unset for a
 * flag. A default-constructed handle points at a shared empty record, so its getters need no null
 * check.
 */
#include "syntax/format.h"
#include "syntax/definition_p.h"
#include "syntax/theme_p.h"

namespace glim_syntax {

// Look-up order for every property: the theme's override for this definition's format, then the definition's
// own itemData value, then the theme's default text style.

static const FormatData& emptyFormat()
{
    // The address of this one record, not its contents, marks an invalid format, so
    // default-constructed handles compare equal to each other.
    static const FormatData empty;
    return empty;
}

Format::Format() : d(&emptyFormat()) {}

bool Format::isValid() const
{
    return d != &emptyFormat();
}

QString Format::name() const
{
    return d->name;
}

int Format::id() const
{
    return d->id;
}

QString Format::definitionName() const
{
    return d->definitionName;
}

Theme::TextStyle Format::textStyle() const
{
    return d->defaultStyle;
}

const TextStyleData* FormatData::themeOverride(const FormatData* d, const Theme& theme)
{
    // A theme with no data gives null, which callers read as "no override" before they go on to
    // the definition's own values.
    return theme.m_data ? theme.m_data->customStyle(d->definitionName, d->name) : nullptr;
}

static const TextStyleData* overrideOf(const FormatData* d, const Theme& theme)
{
    return FormatData::themeOverride(d, theme);
}

// Unset colours are 0 (fully transparent); they become invalid colours, never transparent black.
static QColor toColor(QRgb value)
{
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would ignore it.
    return value ? QColor::fromRgba(value) : QColor();
}

bool Format::isDefaultTextStyle(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    // Flags are tested with >= 0 because 0 is a real setting: an override that turns bold off
    // still makes the format differ from the default style.
    const bool overridden =
        o && (o->textColor || o->backgroundColor || o->selectedTextColor || o->selectedBackgroundColor ||
              o->bold >= 0 || o->italic >= 0 || o->underline >= 0 || o->strikeThrough >= 0);
    return !overridden && !d->textColor && !d->backgroundColor && !d->selectedTextColor &&
           !d->selectedBackgroundColor && d->bold < 0 && d->italic < 0 && d->underline < 0 && d->strikeThrough < 0;
}

bool Format::hasTextColor(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    return (o && o->textColor) || d->textColor || theme.textColor(d->defaultStyle);
}

QRgb Format::textRgb(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    // With an override of 0 and an own colour of 0xffcc0000, the first test falls through and the
    // second returns 0xffcc0000.
    if (o && o->textColor)
        return o->textColor;
    if (d->textColor)
        return d->textColor;
    return theme.textColor(d->defaultStyle);
}

QColor Format::textColor(const Theme& theme) const
{
    return toColor(textRgb(theme));
}

QColor Format::selectedTextColor(const Theme& theme) const
{
    // An unset selected colour falls back to the theme's selected colour, not to this format's
    // normal text colour.
    const TextStyleData* o = overrideOf(d, theme);
    if (o && o->selectedTextColor)
        return toColor(o->selectedTextColor);
    if (d->selectedTextColor)
        return toColor(d->selectedTextColor);
    return toColor(theme.selectedTextColor(d->defaultStyle));
}

bool Format::hasBackgroundColor(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    return (o && o->backgroundColor) || d->backgroundColor || theme.backgroundColor(d->defaultStyle);
}

QRgb Format::backgroundRgb(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    if (o && o->backgroundColor)
        return o->backgroundColor;
    if (d->backgroundColor)
        return d->backgroundColor;
    return theme.backgroundColor(d->defaultStyle);
}

QColor Format::backgroundColor(const Theme& theme) const
{
    return toColor(backgroundRgb(theme));
}

QColor Format::selectedBackgroundColor(const Theme& theme) const
{
    const TextStyleData* o = overrideOf(d, theme);
    if (o && o->selectedBackgroundColor)
        return toColor(o->selectedBackgroundColor);
    if (d->selectedBackgroundColor)
        return toColor(d->selectedBackgroundColor);
    return toColor(theme.selectedBackgroundColor(d->defaultStyle));
}

// The member pointer picks the flag in the override, and fallback is the Theme getter for the same
// flag; callers must pass a matching pair. With override -1, own value 0 and a bold default style,
// isBold gives false.
template <typename Member>
static bool flagOf(const FormatData* d, const Theme& theme, Member member, bool (Theme::*fallback)(Theme::TextStyle) const)
{
    const TextStyleData* o = overrideOf(d, theme);
    if (o && o->*member >= 0)
        return o->*member == 1;
    // FormatData is not read through the TextStyleData pointer, so the flag is mapped by hand.
    // Whatever is not one of the first three counts as strikeThrough, so a new flag needs its own
    // branch.
    const qint8 own = member == &TextStyleData::bold            ? d->bold
                      : member == &TextStyleData::italic        ? d->italic
                      : member == &TextStyleData::underline     ? d->underline
                                                                : d->strikeThrough;
    if (own >= 0)
        return own == 1;
    return (theme.*fallback)(d->defaultStyle);
}

bool Format::isBold(const Theme& theme) const
{
    return flagOf(d, theme, &TextStyleData::bold, &Theme::isBold);
}

bool Format::isItalic(const Theme& theme) const
{
    return flagOf(d, theme, &TextStyleData::italic, &Theme::isItalic);
}

bool Format::isUnderline(const Theme& theme) const
{
    return flagOf(d, theme, &TextStyleData::underline, &Theme::isUnderline);
}

bool Format::isStrikeThrough(const Theme& theme) const
{
    return flagOf(d, theme, &TextStyleData::strikeThrough, &Theme::isStrikeThrough);
}

bool Format::spellCheck() const
{
    return d->spellCheck;
}

} // namespace glim_syntax
