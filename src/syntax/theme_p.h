#pragma once
// Internal data of a colour theme.

#include "syntax/theme.h"

#include <QHash>
#include <QString>

#include <array>
#include <mutex>

namespace glim_syntax {

struct TextStyleData {
    QRgb textColor = 0;
    QRgb selectedTextColor = 0;
    QRgb backgroundColor = 0;
    QRgb selectedBackgroundColor = 0;
    qint8 bold = -1; // -1: not set
    qint8 italic = -1;
    qint8 underline = -1;
    qint8 strikeThrough = -1;
};

// The styles and colours of a theme.
struct ThemeStyles {
    std::array<TextStyleData, Theme::Error + 1> textStyles{};
    std::array<QRgb, Theme::TemplateReadOnlyPlaceholder + 1> editorColors{};
    // definition name -> format name -> overrides
    QHash<QString, QHash<QString, TextStyleData>> customStyles;
};

class ThemeData {
public:
    // Reads a JSON theme; false (with a log line) when the file is unreadable or not a theme.
    bool load(const QString& filePath);
    // A theme known by name and revision from the built-in index: its file is read when its styles are first asked
    // for, on whichever thread asks.
    void setIndexed(const QString& filePath, const QString& name, int revision);

    QString name;
    QString filePath;
    int revision = 0;
    bool readOnly = true;

    const ThemeStyles& styles() const;
    const TextStyleData* customStyle(const QString& definitionName, const QString& formatName) const;

    static Theme handle(std::shared_ptr<const ThemeData> data) { return Theme(std::move(data)); }

private:
    mutable ThemeStyles m_styles;
    mutable std::once_flag m_stylesRead;
    bool m_indexed = false; // set before the theme is shared, never after
};

} // namespace glim_syntax
