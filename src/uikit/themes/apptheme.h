#pragma once
// The theme colour table (light and dark), the process-wide current theme, the icon font and its glyph pixmaps,
// the interface font families by language, and the item-text painting shared by the item views.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPainter;
class QStyleOptionViewItem;
class QWidget;
class QComboBox;

namespace app_theme {

// One highlighted run of an item's display text, in UTF-16 code units.
struct TextRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const TextRange& a, const TextRange& b) = default;
};

// Number of colour ids (0 .. colorCount - 1).
inline constexpr int colorCount = 69;

QColor getColorForTheme(int id, int theme);
QColor getColor(int id);
void setCurrentTheme(int theme);
int currentTheme();

QString iconFontPath();
// The icon font is registered once per process, on whichever thread claims it: claimIconFontRegistration() is true
// for that one caller, which then calls registerIconFont() (the font database's id, -1 when the font can't be
// loaded). From the claim on, iconFont() waits for the registration to end, so no glyph is drawn without the font.
bool claimIconFontRegistration();
int registerIconFont();
// The one shared icon font, set to that pixel size; use it before the next call changes the size again.
QFont& iconFont(int pixelSize);
QChar iconChar(int codePoint);
QPixmap iconPixmap(int codePoint, int pixelSize, const QColor& color);
QPixmap iconPixmap(int codePoint, int pixelSize, const QColor& color, QRectF& glyphRect);
QChar indexGlyph(quint16 index);

QStringList uiFontFamilies(const QString& languageCode);
// The same with the system locale's name given explicitly (the one-argument form passes QLocale::system()).
QStringList uiFontFamilies(const QString& languageCode, const QString& systemLocaleName);
QString markdownCssPath(bool dark);

double getWidgetDpr(const QWidget* widget);
bool isInComboPopup(QWidget* widget);
QComboBox* comboBoxAncestor(QWidget* widget);

QColor highlightColor();
QColor itemTextColor(const QStyleOptionViewItem& option);
void drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget, double left,
                  double rightMargin, const QList<TextRange>& ranges);
// What the caller already knows of the cell: whether it is in a combo box's popup, the widget's ratio and the
// item's opacity role, so the text painting doesn't look them up again.
struct ItemTextContext {
    bool popup = false;
    double ratio = 1;
    QVariant opacity;
};
void drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget, double left,
                  double rightMargin, const QList<TextRange>& ranges, const ItemTextContext& context);

} // namespace app_theme

Q_DECLARE_METATYPE(app_theme::TextRange)
