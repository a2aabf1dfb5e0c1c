#include "uikit/themes/apptheme.h"
#include "uikit/themes/themelog.h"

#include "utilities/dpihelper.h"

#include <QApplication>
#include <QCache>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStaticText>
#include <QStyleOptionViewItem>
#include <QTextOption>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace app_theme {
namespace {

struct ColorRow {
    quint32 light;
    quint32 dark;
};

// Colour ids 0 .. 68: light value, dark value (#AARRGGBB).
constexpr ColorRow kColors[colorCount] = {
    {0x00000000, 0x00000000}, // 0 unused
    {0xFF0288D1, 0xFF0288D1}, // 1 accent
    {0xFFFFFFFF, 0xFF121212}, // 2 window background
    {0xFF212121, 0xFFECEFF1}, // 3 primary text
    {0xFF666666, 0xFF9E9E9E}, // 4 secondary text
    {0xFFFFFFFF, 0xFF161616}, // 5 field background
    {0xFFF5F5F5, 0xFF1A1A1A}, // 6 field background hovered
    {0xFFF5F5F5, 0xFF242424}, // 7 tooltip background
    {0xFF212121, 0xFFECEFF1}, // 8 tooltip text
    {0xFFFFFFFF, 0xFFFFFFFF}, // 9 text on accent
    {0xFF016BA5, 0xFF2AA8EF}, // 10 link
    {0xFF006FA8, 0xFF0077B6}, // 11 selection
    {0xFFFFFFFF, 0xFFFFFFFF}, // 12 selected text
    {0xFFE0E0E0, 0xFF262626}, // 13 inactive selection
    {0xFF212121, 0xFF9E9E9E}, // 14 inactive selected text
    {0xFF9E9E9E, 0xFF757575}, // 15 placeholder text
    {0xFFF5F5F5, 0xFF121212}, // 16 disabled window background
    {0xFF9E9E9E, 0xFF757575}, // 17 disabled text
    {0xFFF5F5F5, 0xFF161616}, // 18 disabled field background
    {0xFFECECEC, 0xFF1A1A1A}, // 19 disabled alternate background
    {0xFFBDBDBD, 0xFF646D74}, // 20 disabled text on accent
    {0xFF9E9E9E, 0xFF757575}, // 21 disabled link
    {0xFFE0E0E0, 0xFF202020}, // 22 disabled selection
    {0xFF9E9E9E, 0xFF757575}, // 23 disabled selected text
    {0xFFFAFAFA, 0xFF1E1E1E}, // 24 panel background
    {0x0D000000, 0x0DFFFFFF}, // 25 panel border
    {0x0A000000, 0x0BFFFFFF}, // 26 separator
    {0xFFF5F5F5, 0xFF242424}, // 27 floating background
    {0xFF333333, 0xFFECEFF1}, // 28 floating text
    {0x14000000, 0x14FFFFFF}, // 29 floating border
    {0xDE212121, 0xFFECEFF1}, // 30 button text
    {0xFF212121, 0xFFFFFFFF}, // 31 button text active
    {0xFF000000, 0xFFFFFFFF}, // 32 button text checked
    {0xFF9E9E9E, 0xFF757575}, // 33 button text disabled
    {0x00000000, 0x00000000}, // 34 button background
    {0x0F000000, 0x0FFFFFFF}, // 35 button background hovered
    {0x19000000, 0x19FFFFFF}, // 36 button background pressed
    {0x00000000, 0x00000000}, // 37 button background disabled
    {0x0F000000, 0x24FFFFFF}, // 38 track
    {0x09000000, 0x12FFFFFF}, // 39 track disabled
    {0xFF0288D1, 0xFF0288D1}, // 40 track fill
    {0x3F0288D1, 0x3F0288D1}, // 41 track fill disabled
    {0xFFFFFFFF, 0xFFFFFFFF}, // 42 slider handle centre
    {0xFF9E9E9E, 0xFF757575}, // 43 slider handle ring
    {0x00000000, 0x00000000}, // 44 unused
    {0x2E000000, 0x29FFFFFF}, // 45 scroll bar handle
    {0x52000000, 0x4DFFFFFF}, // 46 scroll bar handle hovered
    {0x75000000, 0x70FFFFFF}, // 47 scroll bar handle pressed
    {0xFF212121, 0xFFECEFF1}, // 48 item text
    {0xFF212121, 0xFFFFFFFF}, // 49 item text hovered
    {0xFF212121, 0xFFFFFFFF}, // 50 item text selected
    {0xFF212121, 0xFF9E9E9E}, // 51 item text selected inactive
    {0xFFFFFFFF, 0xFF121212}, // 52 item background
    {0x09000000, 0x0EFFFFFF}, // 53 item background hovered
    {0x120288D1, 0x1C0288D1}, // 54 item background selected
    {0x07000000, 0x0CFFFFFF}, // 55 item background selected inactive
    {0x00000000, 0x00000000}, // 56 unused
    {0xFFFAFAFA, 0xFF1A1A1A}, // 57 scroll corner
    {0x0D000000, 0x0DFFFFFF}, // 58 grid line
    {0xFFFFFFFF, 0xFF1E1E1E}, // 59 control bar background
    {0xFFFFFFFF, 0xFF242424}, // 60 popup background
    {0xFF212121, 0xFFECEFF1}, // 61 popup item text
    {0xFF212121, 0xFFFFFFFF}, // 62 popup item text active
    {0x0F000000, 0x0FFFFFFF}, // 63 popup item background active
    {0xFFF6F7F8, 0xFF1A1A1A}, // 64 inspector background
    {0x24000000, 0x29FFFFFF}, // 65 control border
    {0x3D000000, 0x44FFFFFF}, // 66 control border hovered
    {0x0F000000, 0x14FFFFFF}, // 67 control border disabled
    {0xFFD32F2F, 0xFFEF5350}, // 68 error
};

int g_currentTheme = 0;

} // namespace

QColor getColorForTheme(int id, int theme)
{
    if (id < 0 || id >= colorCount) {
        qCDebug(lcTheme) << "ERROR: Invalid theme color id:" << id << "!!!!!!!!!!!!!!!!!!";
        return {};
    }
    const ColorRow& row = kColors[id];
    return QColor::fromRgba(theme == 1 ? row.dark : row.light);
}

QColor getColor(int id)
{
    return getColorForTheme(id, g_currentTheme);
}

void setCurrentTheme(int theme)
{
    g_currentTheme = theme == 1 ? 1 : 0;
}

int currentTheme()
{
    return g_currentTheme;
}

QString iconFontPath()
{
    return QStringLiteral(":/glimfont/font/fonts/glimfont.ttf");
}

namespace {

struct IconFontRegistration {
    enum State { None, Claimed, Done };
    std::atomic<int> state{None}; // read without the lock on every iconFont()
    std::mutex mutex;
    std::condition_variable done;
};

IconFontRegistration& iconFontRegistration()
{
    static IconFontRegistration r;
    return r;
}

void awaitIconFont()
{
    IconFontRegistration& r = iconFontRegistration();
    if (r.state.load(std::memory_order_acquire) != IconFontRegistration::Claimed)
        return;
    std::unique_lock<std::mutex> lock(r.mutex);
    r.done.wait(lock, [&r] { return r.state.load(std::memory_order_acquire) != IconFontRegistration::Claimed; });
}

} // namespace

bool claimIconFontRegistration()
{
    int expected = IconFontRegistration::None;
    return iconFontRegistration().state.compare_exchange_strong(expected, IconFontRegistration::Claimed,
                                                                std::memory_order_acq_rel);
}

int registerIconFont()
{
    const int id = QFontDatabase::addApplicationFont(iconFontPath());
    IconFontRegistration& r = iconFontRegistration();
    {
        // Under the lock, so that a waiter between its check and its wait can't miss the wake-up.
        const std::lock_guard<std::mutex> lock(r.mutex);
        r.state.store(IconFontRegistration::Done, std::memory_order_release);
    }
    r.done.notify_all();
    return id;
}

QFont& iconFont(int pixelSize)
{
    awaitIconFont();
    // Built once and kept for the whole process; every caller sets its own pixel size.
    static QFont* font = [] {
        auto* f = new QFont(QStringLiteral("glimfont"));
        f->setItalic(false);
        f->setStyleStrategy(QFont::PreferQuality);
        f->setHintingPreference(QFont::PreferNoHinting);
        return f;
    }();
    font->setPixelSize(std::max(1, pixelSize));
    return *font;
}

QChar iconChar(int codePoint)
{
    return QChar(char16_t(codePoint));
}

QPixmap iconPixmap(int codePoint, int pixelSize, const QColor& color)
{
    QRectF unused;
    return iconPixmap(codePoint, pixelSize, color, unused);
}

QPixmap iconPixmap(int codePoint, int pixelSize, const QColor& color, QRectF& glyphRect)
{
    const QFont font = iconFont(pixelSize);
    const QString text(iconChar(codePoint));
    const QFontMetrics fm(font);
    QSize size = fm.size(Qt::TextSingleLine, text);
    size = size.expandedTo(QSize(1, 1));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);

    QPainterPath path;
    path.addText(0, fm.ascent(), font, text);
    const QRectF r = path.boundingRect();
    glyphRect = r;
    path.translate((pixmap.width() - r.width()) / 2 - r.x(), (pixmap.height() - r.height()) / 2 - r.y());

    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    return pixmap;
}

QChar indexGlyph(quint16 index)
{
    static constexpr char16_t glyphs[] = {0xE84F, 0xE84E, 0xE851, 0xE850, 0xE852, 0xE853};
    if (index >= 1 && index <= 6)
        return QChar(glyphs[index - 1]);
    return QChar(char16_t(0xE90B)); // 0 never asked for; 7 and above
}

QStringList uiFontFamilies(const QString& languageCode)
{
    const QLocale sys = QLocale::system();
    const QString sysName = QLocale::languageToCode(sys.language()) + QLatin1Char('_') +
                            QLocale::territoryToCode(sys.territory());
    return uiFontFamilies(languageCode, sysName);
}

QStringList uiFontFamilies(const QString& languageCode, const QString& systemLocaleName)
{
    static const std::pair<const char*, const char*> table[] = {
        {"ar", "Segoe UI"},   {"en", "Segoe UI"},        {"hi", "Nirmala UI"},         {"ja", "Meiryo"},
        {"ko", "Malgun Gothic"}, {"zh_CN", "Microsoft YaHei"}, {"zh_TW", "Microsoft JhengHei"},
    };
    auto familyFor = [](const QString& code) -> QString {
        for (const auto& [prefix, family] : table) {
            if (code.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
                return QString::fromLatin1(family);
        }
        return {};
    };
    QStringList list;
    auto add = [&list](const QString& family) {
        if (!family.isEmpty() && !list.contains(family))
            list << family;
    };
    add(familyFor(languageCode));
    add(familyFor(systemLocaleName));
    add(QStringLiteral("Segoe UI"));
    return list;
}

QString markdownCssPath(bool dark)
{
    return dark ? QStringLiteral(":/css/md_night.css") : QStringLiteral(":/css/md_github.css");
}

double getWidgetDpr(const QWidget* widget)
{
    if (!widget) {
        // The ratio helper writes the error line for a null widget.
        return DpiHelper::instance()->getRatio(nullptr);
    }
    return DpiHelper::instance()->getRatio(widget);
}

bool isInComboPopup(QWidget* widget)
{
    // The popup is always a window of its own, so only the window needs asking (asked for every cell painted).
    return widget && widget->window()->inherits("QComboBoxPrivateContainer");
}

QComboBox* comboBoxAncestor(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo;
    }
    return nullptr;
}

QColor highlightColor()
{
    QColor c = getColor(1);
    c.setAlpha(65);
    return c;
}

QColor itemTextColor(const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_Selected)
        return getColor(option.state & QStyle::State_Active ? 50 : 51);
    const QVariant fg = option.index.data(Qt::ForegroundRole);
    if (fg.isValid()) {
        if (fg.canConvert<QColor>()) {
            const QColor c = fg.value<QColor>();
            if (c.isValid())
                return c;
        }
        if (fg.canConvert<QBrush>()) {
            const QBrush b = fg.value<QBrush>();
            if (b.style() != Qt::NoBrush)
                return b.color();
        }
    }
    return getColor(option.state & QStyle::State_MouseOver ? 49 : 48);
}

namespace {
// Texts laid out once, kept per item font: a listing repeats its sizes, types and dates down every row, and laying
// each out again is most of a text's cost. The least recently drawn go first.
constexpr int kMaxKeptTexts = 512;

// A text laid out once, with its advance once a right or centred alignment needed it.
struct KeptText {
    QStaticText text;
    double advance = -1;
};

// The item font at its pixel size and its metrics, kept on the interface thread while the base font and the size stay
// the same: making them per cell is most of a first paint of a long listing.
struct ItemFont {
    QFont base;
    int pixelSize = 0;
    bool bold = false;
    QFont font;
    std::optional<QFontMetricsF> metrics;
    QCache<QString, KeptText> texts{kMaxKeptTexts};

    void reset()
    {
        metrics.reset();
        texts.clear();
    }
};

bool sameBase(const QFont& a, const QFont& b)
{
    return a.resolveMask() == b.resolveMask() && a == b;
}

ItemFont* itemFontCache()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    static ItemFont cache;
    static QPointer<QCoreApplication> watched;
    if (watched != app) {
        watched = app;
        cache.reset();
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { cache.reset(); });
    }
    return &cache;
}

void fillItemFont(ItemFont& f, const QFont& base, int pixelSize, bool bold)
{
    f.base = base;
    f.pixelSize = pixelSize;
    f.bold = bold;
    f.font = base;
    f.font.setPixelSize(pixelSize);
    if (bold)
        f.font.setBold(true);
    f.metrics.emplace(f.font);
    f.texts.clear();
}

// True when the text is one plain line a QStaticText lays out as drawText would: a left-to-right painter in the kept
// font without decorations, no character that drawText replaces or that starts another line or variant, and no white
// space at either end (drawText's trailing-space and right-alignment rules).
bool drawableAsStaticText(const QPainter* painter, const ItemFont& f, const QString& text, int flags)
{
    if (painter->layoutDirection() != Qt::LeftToRight || (flags & (Qt::AlignBottom | Qt::AlignJustify)) ||
        text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    const QFont& font = painter->font();
    if (font.underline() || font.overline() || font.strikeOut() || !(font == f.font))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x9c || u == 0xad || u == 0x2028 || u == 0x2029 || u == 0xfffc)
            return false;
    }
    return true;
}

// The kept layout of the text, made on first use for the painter's transformation (a translation aside).
KeptText* keptText(ItemFont& f, const QPainter* painter, const QString& text)
{
    if (KeptText* known = f.texts.object(text))
        return known;
    auto* kept = new KeptText;
    kept->text.setText(text);
    kept->text.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    kept->text.setTextOption(option);
    const QTransform m = painter->deviceTransform();
    kept->text.prepare(QTransform(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), 0, 0, m.m33()), f.font);
    f.texts.insert(text, kept);
    return kept;
}

// Centred vertically on the line's glyph height, aligned by its advance, clipped to the rectangle when its inked width
// reaches out.
void drawKeptText(QPainter* painter, KeptText& kept, const QFontMetricsF& fm, const QRectF& r, int flags)
{
    const QSizeF size = kept.text.size();
    // The static text's line includes the leading above its glyphs; the cell centres the glyphs alone.
    const double leading = std::max(0.0, fm.leading());
    const double height = size.height() - leading;
    // A glyph may reach past its advance (the width the layout reports): the place goes by the advance.
    double x = 0;
    if (flags & (Qt::AlignRight | Qt::AlignHCenter)) {
        if (kept.advance < 0)
            kept.advance = fm.horizontalAdvance(kept.text.text());
        x = flags & Qt::AlignRight ? r.width() - kept.advance : (r.width() - kept.advance) / 2;
    }
    const QRectF placed(r.x() + x, r.y() + (r.height() - height) / 2, size.width(), height);
    const bool clip = !r.contains(placed);
    if (clip) {
        painter->save();
        painter->setClipRect(r, Qt::IntersectClip);
    }
    painter->drawStaticText(QPointF(placed.x(), placed.y() - leading), kept.text);
    if (clip)
        painter->restore();
}

void drawItemTextWith(QPainter* painter, const QStyleOptionViewItem& option, QWidget* w, bool popup, double r,
                      double left, double rightMargin, const QList<TextRange>& ranges, const QVariant& opacity)
{
    painter->save();
    bool ok = false;
    const double op = opacity.toDouble(&ok);
    if (opacity.isValid() && ok)
        painter->setOpacity(op);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    if (popup) {
        const bool active = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->setPen(getColor(active ? 62 : 61));
    } else {
        painter->setPen(itemTextColor(option));
    }

    const int pixelSize = std::max(1, int(std::lround(12 * r)));
    bool bold = false;
    if (popup) {
        if (QComboBox* combo = comboBoxAncestor(w); combo && option.index.row() == combo->currentIndex())
            bold = true;
    }
    ItemFont local;
    ItemFont* f = itemFontCache();
    if (!f)
        f = &local;
    if (!f->metrics || f->pixelSize != pixelSize || f->bold != bold || !sameBase(f->base, option.font))
        fillItemFont(*f, option.font, pixelSize, bold);
    painter->setFont(f->font);
    const QFontMetricsF& fm = *f->metrics;

    const double width = std::max(0.0, double(option.rect.right()) - left - rightMargin);
    const int flags = int(option.displayAlignment) | Qt::AlignVCenter | Qt::TextSingleLine;
    // Off the interface thread nothing is kept.
    const bool keep = f != &local;
    const auto kept = [&](const QString& t) {
        return keep && drawableAsStaticText(painter, *f, t, flags) ? keptText(*f, painter, t) : nullptr;
    };
    QString text = option.text;
    KeptText* laidOut = kept(text);
    bool elided = false;
    // A text no wider than the cell needs no elision: its layout says so without measuring it again.
    if (option.textElideMode != Qt::ElideNone && !(laidOut && laidOut->text.size().width() <= int(width))) {
        const QString e = fm.elidedText(option.text, option.textElideMode, int(width));
        elided = e != option.text;
        if (elided) {
            text = e;
            laidOut = kept(text);
        }
    }
    const QRectF textRect(left, option.rect.y(), width, option.rect.height());

    if (!ranges.isEmpty() && !text.isEmpty()) {
        qsizetype limit = option.text.size();
        if (elided)
            limit = option.textElideMode == Qt::ElideRight ? std::max<qsizetype>(0, text.size() - 1) : 0;
        const double lineHeight = fm.height();
        for (const TextRange& range : ranges) {
            if (range.start < 0 || range.length <= 0 || qsizetype(range.start) + range.length > limit)
                continue;
            const double x = textRect.left() + fm.horizontalAdvance(option.text.left(range.start));
            const double w2 = fm.horizontalAdvance(option.text.mid(range.start, range.length));
            const double top = textRect.center().y() - lineHeight / 2;
            painter->fillRect(QRectF(x, top, w2, lineHeight), highlightColor());
        }
    }

    if (laidOut)
        drawKeptText(painter, *laidOut, fm, textRect, flags);
    else if (!text.isEmpty())
        painter->drawText(textRect, flags, text);
    painter->restore();
}
} // namespace

void drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget, double left,
                  double rightMargin, const QList<TextRange>& ranges)
{
    QWidget* w = const_cast<QWidget*>(widget);
    drawItemTextWith(painter, option, w, isInComboPopup(w), getWidgetDpr(widget), left, rightMargin, ranges,
                     option.index.data(Qt::UserRole + 5000));
}

void drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget, double left,
                  double rightMargin, const QList<TextRange>& ranges, const ItemTextContext& context)
{
    drawItemTextWith(painter, option, const_cast<QWidget*>(widget), context.popup, context.ratio, left, rightMargin,
                     ranges, context.opacity);
}

} // namespace app_theme
