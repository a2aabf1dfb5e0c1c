#pragma once
// Internal data of a colour theme.

#include "syntax/theme.h"

#include <QHash>
#include <QString>

#include <array>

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

class ThemeData {
public:
    // Reads a JSON theme; false (with a log line) when the file is unreadable or not a theme.
    bool load(const QString& filePath);

    QString name;
    QString filePath;
    int revision = 0;
    bool readOnly = true;
    std::array<TextStyleData, Theme::Error + 1> textStyles{};
    std::array<QRgb, Theme::TemplateReadOnlyPlaceholder + 1> editorColors{};
    // definition name -> format name -> overrides
    QHash<QString, QHash<QString, TextStyleData>> customStyles;

    const TextStyleData* customStyle(const QString& definitionName, const QString& formatName) const;

    static Theme handle(std::shared_ptr<const ThemeData> data) { return Theme(std::move(data)); }
};

} // namespace glim_syntax
