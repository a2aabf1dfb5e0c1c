#pragma once
// One named text format (an itemData of a definition), resolved against a theme on demand.

#include "syntax/theme.h"

#include <QColor>
#include <QString>

namespace glim_syntax {

class FormatData;

// A Format is a light handle; it stays valid as long as its Definition (or the Repository) is alive.
class Format {
public:
    Format();

    bool isValid() const;
    QString name() const;
    // Unique within one repository; invalid formats have id 0.
    int id() const;
    QString definitionName() const;
    Theme::TextStyle textStyle() const;

    // True when nothing but the default text style decides the look under this theme.
    bool isDefaultTextStyle(const Theme& theme) const;
    bool hasTextColor(const Theme& theme) const;
    QColor textColor(const Theme& theme) const;
    // The same as an ARGB value, 0 when there is none: no Qt Gui needed.
    QRgb textRgb(const Theme& theme) const;
    QColor selectedTextColor(const Theme& theme) const;
    bool hasBackgroundColor(const Theme& theme) const;
    QColor backgroundColor(const Theme& theme) const;
    QRgb backgroundRgb(const Theme& theme) const;
    QColor selectedBackgroundColor(const Theme& theme) const;
    bool isBold(const Theme& theme) const;
    bool isItalic(const Theme& theme) const;
    bool isUnderline(const Theme& theme) const;
    bool isStrikeThrough(const Theme& theme) const;
    bool spellCheck() const;

    bool operator==(const Format& other) const { return d == other.d; }
    bool operator!=(const Format& other) const { return d != other.d; }

private:
    friend class FormatData;
    friend class DefinitionLoader;
    explicit Format(const FormatData* data) : d(data) {}
    const FormatData* d;
};

} // namespace glim_syntax
