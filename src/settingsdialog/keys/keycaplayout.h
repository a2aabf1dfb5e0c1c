#pragma once
// A shortcut text ("Esc / Ctrl+W") split into key caps and the "+" and "/" between them, measured for one font.
// Built for one rendering or one measurement only.

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QSize>
#include <QString>

struct KeyCapToken {
    QString text;       // a key name, or the separator "+" or "/"
    bool isKey = false; // drawn as a cap; a separator is plain text
};

struct KeyCapLayout {
    KeyCapLayout(const QString& text, const QFont& font);

    QSize size{-1, -1}; // natural size in logical pixels
    QList<KeyCapToken> tokens;
    double maxHeight = 0;
    double keyMarginH = 0;
    double keyMarginV = 0;
    double cornerRadius = 0;
    double tokenGap = 0;
    double borderWidth = 0;
    double depth = 0;
    QFont textFont;
    QFont keyFont;
    QFontMetricsF keyMetrics;
    QFontMetricsF textMetrics;
    bool invalid = false; // the translated "Invalid": plain italic text, no caps

    // Width and full height of a key cap for `text`.
    double keyWidth(const QString& text) const;
    double keyHeight() const;
};
