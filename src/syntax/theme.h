/*
 * Offers a theme as a small value: copies share one constant ThemeData, so passing a theme around
 * costs a reference count. A default-constructed theme has no data and answers with empty strings,
 * colour 0 and false. The two enums are more than labels, since their values index the arrays in
 * the theme data and their names are looked up in the file.
 */
#pragma once
// A colour theme for syntax highlighting, read from a JSON ".theme" file.

#include "syntax/syntaxnamespace.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtGui/qrgb.h>

#include <memory>

namespace glim_syntax {

class ThemeData;

class Theme {
    Q_GADGET
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString translatedName READ translatedName)
    Q_PROPERTY(bool readOnly READ isReadOnly)
public:
    // Same order as the "text-styles" keys and the ds* names of the definition files.
    enum TextStyle {
        Normal = 0,
        Keyword,
        Function,
        Variable,
        ControlFlow,
        Operator,
        BuiltIn,
        Extension,
        Preprocessor,
        Attribute,
        Char,
        SpecialChar,
        String,
        VerbatimString,
        SpecialString,
        Import,
        DataType,
        DecVal,
        BaseN,
        Float,
        Constant,
        Comment,
        Documentation,
        Annotation,
        CommentVar,
        RegionMarker,
        Information,
        Warning,
        Alert,
        Others,
        // Has to stay last with the values contiguous: the style array has Error + 1 = 31 entries,
        // and the range check ends here.
        Error
    };
    // Makes the enumerator names available at run time, which the theme reader depends on.
    Q_ENUM(TextStyle)

    enum EditorColorRole {
        BackgroundColor = 0,
        TextSelection,
        CurrentLine,
        SearchHighlight,
        ReplaceHighlight,
        BracketMatching,
        TabMarker,
        SpellChecking,
        IndentationLine,
        IconBorder,
        CodeFolding,
        LineNumbers,
        CurrentLineNumber,
        WordWrapMarker,
        ModifiedLines,
        SavedLines,
        Separator,
        MarkBookmark,
        MarkBreakpointActive,
        MarkBreakpointReached,
        MarkBreakpointDisabled,
        MarkExecution,
        MarkWarning,
        MarkError,
        TemplateBackground,
        TemplatePlaceholder,
        TemplateFocusedPlaceholder,
        // Last for the same reason; the colour array has 28 entries.
        TemplateReadOnlyPlaceholder
    };
    Q_ENUM(EditorColorRole)

    Theme();
    // Declaring the copy operations leaves the class without move operations, so std::move on a
    // theme copies it and the source stays valid.
    Theme(const Theme&);
    Theme& operator=(const Theme&);
    ~Theme();

    bool isValid() const;
    QString name() const;
    QString translatedName() const;
    bool isReadOnly() const;
    QString filePath() const;

    // Colours are 0 (fully transparent) when the theme leaves them unset.
    QRgb textColor(TextStyle style) const;
    QRgb selectedTextColor(TextStyle style) const;
    QRgb backgroundColor(TextStyle style) const;
    QRgb selectedBackgroundColor(TextStyle style) const;
    // These flags cannot tell "off" from "not set".
    bool isBold(TextStyle style) const;
    bool isItalic(TextStyle style) const;
    bool isUnderline(TextStyle style) const;
    bool isStrikeThrough(TextStyle style) const;
    QRgb editorColor(EditorColorRole role) const;

private:
    friend class ThemeData;
    friend class Format;
    friend class FormatData;
    // Private, so outside code obtains a filled theme through ThemeData::handle.
    explicit Theme(std::shared_ptr<const ThemeData> data);
    std::shared_ptr<const ThemeData> m_data;
};

} // namespace glim_syntax

// Allows a Theme to be stored in a QVariant.
Q_DECLARE_METATYPE(glim_syntax::Theme)
