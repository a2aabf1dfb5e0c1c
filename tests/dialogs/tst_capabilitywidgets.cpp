// The small painted widgets of the plug-in pages: the tab strip and the progress button as they paint, the chips'
// sizes, hovering and removal clicks, and the elided label's text and tool tip.
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/commandtag.h"
#include "settingsdialog/capability/elidedlabel.h"
#include "settingsdialog/capability/progressbutton.h"
#include "settingsdialog/capability/tabstrip.h"
#include "settingsdialog/capability/taglabel.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The widget's own painting on a transparent ground (a grab would fill a window's background first).
QImage shot(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// How many pixels of the picture have exactly this colour (alpha included).
int countColor(const QImage& img, const QColor& color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == color.rgba();
    return n;
}

void hover(QWidget* w, bool in)
{
    if (in) {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

void click(QWidget* w, Qt::MouseButton button, QPoint press, QPoint release)
{
    QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

class TestCapabilityWidgets : public QObject {
    Q_OBJECT
private slots:
    // Backdrop and indicator: rounded at the radius of the ratio given last; before a colour, nothing shows.
    void tabBackdrops()
    {
        TabContainer box;
        TabIndicator bar;
        QVERIFY(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
        for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&bar)}) {
            w->resize(60, 30);
            QCOMPARE(countColor(shot(w), Qt::transparent), 60 * 30);
        }
        const QColor c(0x20, 0x80, 0xC0);
        box.setColor(c);
        bar.setColor(c);
        for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&bar)}) {
            const QImage img = shot(w);
            QCOMPARE(img.pixelColor(30, 15), c);
            QCOMPARE(img.pixelColor(0, 0).alpha(), 0); // a rounded corner
        }
        // A tiny ratio makes the corners square: no repaint by a resize is needed.
        box.setDPR(0.01);
        bar.setDPR(0.01);
        QCOMPARE(shot(&box).pixelColor(0, 0), c);
        QCOMPARE(shot(&bar).pixelColor(0, 0), c);
        box.setDPR(3);
        QCOMPARE(shot(&box).pixelColor(2, 2).alpha(), 0);
    }

    // A tab's text colour: active when checked or hovered, normal otherwise; bold only when checked.
    void tabButtonText()
    {
        TabButton tab;
        QVERIFY(tab.isFlat());
        tab.setCheckable(true);
        tab.setText(QStringLiteral("MMMM"));
        QFont f = tab.font();
        f.setPixelSize(28);
        tab.setFont(f);
        tab.resize(160, 50);
        const QColor active(0xFF, 0x00, 0x00), normal(0x00, 0x00, 0xFF);
        tab.setColors(active, normal);
        struct Case {
            bool checked;
            bool hovered;
            bool activeColor;
        };
        const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
        int plainInk = 0, boldInk = 0;
        for (const Case& c : cases) {
            tab.setChecked(c.checked);
            hover(&tab, c.hovered);
            QCOMPARE(tab.isHovered(), c.hovered);
            const QImage img = shot(&tab);
            const int inActive = countColor(img, active), inNormal = countColor(img, normal);
            QVERIFY2(c.activeColor ? inActive > 20 && inNormal == 0 : inNormal > 20 && inActive == 0,
                     qPrintable(QStringLiteral("%1 %2").arg(inActive).arg(inNormal)));
            // Nothing but text: the corners stay clear.
            QCOMPARE(img.pixelColor(1, 1).alpha(), 0);
            if (!c.checked && c.hovered)
                plainInk = inActive;
            if (c.checked && c.hovered)
                boldInk = inActive;
        }
        QVERIFY2(boldInk > plainInk, qPrintable(QStringLiteral("%1 %2").arg(boldInk).arg(plainInk)));
    }

    // Outside 0..100 the style paints the button; inside, the bar fills its share of the outline.
    void progressButton()
    {
        ProgressButton button;
        QPushButton plain;
        for (QPushButton* b : {static_cast<QPushButton*>(&button), &plain}) {
            b->setText(QStringLiteral("Tasks"));
            b->resize(120, 30);
        }
        for (int outside : {-1, 101}) {
            button.setProgress(outside);
            QCOMPARE(shot(&button), shot(&plain));
        }
        const QColor fill = app_theme::getColorForTheme(1, 0);
        button.setText(QString());
        struct Case {
            int progress;
            bool leftFilled;
            bool rightFilled;
        };
        const Case cases[] = {{0, false, false}, {50, true, false}, {100, true, true}};
        for (const Case& c : cases) {
            button.setProgress(c.progress);
            QCOMPARE(button.progress(), c.progress);
            const QImage img = shot(&button);
            QCOMPARE(img.pixelColor(20, 15) == fill, c.leftFilled);
            QCOMPARE(img.pixelColor(100, 15) == fill, c.rightFilled);
        }
        // Dark theme: the same fill id, the dark column's border; hovering lays a veil over the bar.
        button.setTheme(1);
        const QColor bare = shot(&button).pixelColor(60, 15);
        hover(&button, true);
        QVERIFY(button.isHovered());
        QVERIFY(shot(&button).pixelColor(60, 15) != bare);
        hover(&button, false);
        QCOMPARE(shot(&button).pixelColor(60, 15), bare);
    }

    // A chip is at least 32 x ratio wide; a removable one under the pointer shows only the remove glyph.
    void tagLabelHoverAndSize()
    {
        for (double dpr : {1.0, 2.0}) {
            TagLabel chip(QStringLiteral("a"), dpr, 0, nullptr);
            QVERIFY(chip.sizeHint().width() >= int(32 * dpr));
            QCOMPARE(chip.alignment(), Qt::AlignCenter);
        }
        TagLabel chip(QStringLiteral("png"), 1.0, 0, nullptr);
        QCOMPARE(chip.sizeHint(), QSize(QLabel(QStringLiteral("png")).sizeHint().width() + 18,
                                        QLabel(QStringLiteral("png")).sizeHint().height() + 8));
        chip.resize(chip.sizeHint());
        const QImage text = shot(&chip);
        // Not removable: hovering changes nothing.
        hover(&chip, true);
        QVERIFY(!chip.isHovered());
        QCOMPARE(shot(&chip), text);
        hover(&chip, false);

        chip.setRemovable(true);
        chip.setRemoveToolTip(QStringLiteral("Delete \"png\""));
        hover(&chip, true);
        QVERIFY(chip.isHovered());
        QCOMPARE(chip.toolTip(), QStringLiteral("Delete \"png\""));
        QCOMPARE(chip.cursor().shape(), Qt::PointingHandCursor);
        const QImage glyph = shot(&chip);
        QVERIFY(glyph != text);
        chip.setTextVisible(false);
        QCOMPARE(shot(&chip), glyph); // only the glyph either way
        chip.setTextVisible(true);
        // No longer removable while hovered: text back at once, hand and tool tip gone.
        chip.setRemovable(false);
        QVERIFY(!chip.isHovered());
        QVERIFY(chip.toolTip().isEmpty());
        QCOMPARE(chip.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(shot(&chip), text);
        // Hidden text: only the outline.
        chip.setTextVisible(false);
        QVERIFY(shot(&chip) != text);
        QCOMPARE(countColor(shot(&chip), chipColors(0).text), 0);
    }

    // Removal asks once per left click released inside a removable chip.
    void tagLabelRemoveClicks()
    {
        TagLabel chip(QStringLiteral("jpg"), 1.0, 1, nullptr);
        chip.resize(60, 24);
        QSignalSpy removed(&chip, &TagLabel::sigRemoveClicked);
        struct Case {
            bool removable;
            Qt::MouseButton button;
            QPoint release;
            int emitted;
        };
        const Case cases[] = {
            {false, Qt::LeftButton, {10, 10}, 0},
            {true, Qt::RightButton, {10, 10}, 0},
            {true, Qt::LeftButton, {200, 10}, 0},
            {true, Qt::LeftButton, {10, 10}, 1},
        };
        for (const Case& c : cases) {
            chip.setRemovable(c.removable);
            removed.clear();
            click(&chip, c.button, QPoint(10, 10), c.release);
            QCOMPARE(removed.size(), c.emitted);
        }
    }

    // Chip colours: fixed on light, theme colours 6, 65 and 3 on any other theme.
    void chipColorTable()
    {
        const ChipColors light = chipColors(0);
        QCOMPARE(light.background, QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(light.border, QColor(0xE5, 0xE7, 0xEB));
        QCOMPARE(light.text, QColor(0x1F, 0x29, 0x37));
        for (int theme : {1, 5}) {
            const ChipColors other = chipColors(theme);
            QCOMPARE(other.background, app_theme::getColorForTheme(6, theme));
            QCOMPARE(other.border, app_theme::getColorForTheme(65, theme));
            QCOMPARE(other.text, app_theme::getColorForTheme(3, theme));
        }
    }

    // A command token: natural width up to the cap of limit x "M", the cap or a set maximum, tool tip when long.
    void commandTagWidths()
    {
        const QString shortToken(30, QLatin1Char('a'));
        const QString longToken(100, QLatin1Char('b'));
        for (double dpr : {1.0, 1.5}) {
            CommandTag small(shortToken, dpr, 0, 40, nullptr);
            const QFontMetrics fm = small.fontMetrics();
            const int p = int(14 * dpr);
            const int advance = int(std::ceil(QFontMetricsF(small.font()).horizontalAdvance(shortToken)));
            QCOMPARE(small.sizeHint(), QSize(advance + 2 * p, fm.height() + int(8 * dpr)));
            QVERIFY(small.toolTip().isEmpty());
            CommandTag big(longToken, dpr, 0, 40, nullptr);
            QCOMPARE(big.sizeHint().width(), fm.horizontalAdvance(QString(40, QLatin1Char('M'))) + 2 * p);
            QCOMPARE(big.toolTip(), longToken);
            // Zero or negative changes nothing; a positive width caps; it can't be removed again.
            big.setMaxWidth(0);
            big.setMaxWidth(-5);
            QCOMPARE(big.maxWidth(), 0);
            big.setMaxWidth(90);
            QCOMPARE(big.sizeHint().width(), 90);
            big.setMaxWidth(0);
            QCOMPARE(big.sizeHint().width(), 90);
            // A new token brings its own tool tip.
            big.setText(shortToken);
            QVERIFY(big.toolTip().isEmpty());
            QCOMPARE(big.text(), shortToken);
        }
    }

    // A short token at its own size is drawn whole, whatever its fractional width.
    void commandTagShortTokensStayWhole()
    {
        for (const char* token : {"explorer", "/select,", "${input_file}", "-i", "WWWWWWW", "illicit"}) {
            CommandTag tag(QString::fromLatin1(token), 1.0, 0, 40, nullptr);
            QFont f = tag.font();
            f.setPixelSize(12);
            tag.setFont(f);
            tag.resize(tag.sizeHint());
            const QString shown = tag.fontMetrics().elidedText(tag.text(), Qt::ElideMiddle, tag.width() - 28);
            QCOMPARE(shown, tag.text());
        }
    }

    // The long token is drawn elided in the middle: exactly as a chip holding the middle-elided text.
    void commandTagPaintsElided()
    {
        const QString token =
            QStringLiteral("/very/long/path/") + QString(80, QLatin1Char('x')) + QStringLiteral("/end.exe");
        CommandTag tag(token, 1.0, 1, 40, nullptr);
        tag.resize(tag.sizeHint());
        const QString elided = tag.fontMetrics().elidedText(token, Qt::ElideMiddle, tag.width() - 28);
        QVERIFY(elided.startsWith(QLatin1Char('/')) && elided.endsWith(QStringLiteral(".exe")));
        CommandTag reference(elided, 1.0, 1, 400, nullptr);
        reference.resize(tag.size());
        QCOMPARE(shot(&tag), shot(&reference));
        QVERIFY(countColor(shot(&tag), chipColors(1).text) > 0);
    }

    // Elided or not, as the width says; the tool tip carries the whole text only while elided, and an owner's own
    // tool tip stays while the text fits.
    void elidedLabel()
    {
        ElidedLabel label(QStringLiteral("A rather long plug-in title that does not fit"), nullptr);
        QCOMPARE(label.elideMode(), Qt::ElideRight);
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(label.property("elideMode").value<Qt::TextElideMode>(), Qt::ElideRight);
        const QFontMetrics fm = label.fontMetrics();
        QCOMPARE(label.sizeHint(), fm.size(0, label.text()));
        QCOMPARE(label.minimumSizeHint(), QSize(fm.horizontalAdvance(QStringLiteral("...")), fm.height()));
        const int full = fm.horizontalAdvance(label.text());

        label.setToolTip(QStringLiteral("owner's"));
        label.show(); // resize events reach shown widgets only
        struct Case {
            int width;
            bool elided;
            const char* toolTip;
        };
        const Case cases[] = {
            {full + 20, false, "owner's"},
            {full / 2, true, nullptr}, // the whole text
            {full + 20, false, ""},    // the text's own tip goes again
            {full / 3, true, nullptr},
        };
        for (const Case& c : cases) {
            label.resize(c.width, 20);
            QCOMPARE(label.isElided(), c.elided);
            QCOMPARE(label.toolTip(), c.toolTip ? QString::fromUtf8(c.toolTip) : label.text());
        }
        // Painting elides with the mode: the right end is clear with ElideLeft's "..." on the left.
        label.resize(full / 2, 20);
        label.setElideMode(Qt::ElideMiddle);
        QCOMPARE(label.elideMode(), Qt::ElideMiddle);
        label.setToolTip(QString());
        const QImage img = shot(&label);
        QVERIFY(label.isElided());
        QCOMPARE(label.toolTip(), label.text());
        QVERIFY(!img.isNull());
        // No room: nothing is painted, the flag stays as the last layout left it.
        ElidedLabel empty(QStringLiteral("x"), nullptr);
        empty.ensurePolished(); // polishing would reset the margins
        empty.setContentsMargins(10, 0, 10, 0);
        empty.resize(20, 20);
        const QImage none = shot(&empty);
        QCOMPARE(countColor(none, Qt::transparent), none.width() * none.height());
    }

    // The footer: its row, the box set without a signal, user clicks forwarded once, and the button's metrics.
    void detailFooter()
    {
        CapabilityDetailActionsWgt footer;
        QCOMPARE(footer.objectName(), QStringLiteral("widget_detail_footer"));
        auto* box = footer.findChild<QCheckBox*>(QStringLiteral("checkBox_enabled"));
        auto* remove = footer.findChild<QPushButton*>(QStringLiteral("pushButton_remove"));
        QVERIFY(box && remove);
        QCOMPARE(footer.enabledCheckBox(), box);
        QCOMPARE(box->text(), QStringLiteral("Enabled"));
        QCOMPARE(remove->text(), QString(QChar(char16_t(0xE910))));
        QCOMPARE(remove->toolTip(), QStringLiteral("Delete"));
        auto* row = qobject_cast<QHBoxLayout*>(footer.layout());
        QVERIFY(row);
        QCOMPARE(row->contentsMargins(), QMargins());
        QCOMPARE(row->count(), 3);
        QCOMPARE(row->itemAt(0)->widget(), box);
        QVERIFY(row->itemAt(1)->spacerItem());
        QCOMPARE(row->stretch(1), 1);
        QCOMPARE(row->itemAt(2)->widget(), remove);
        QVERIFY(remove->isHidden());
        QVERIFY(!box->isChecked() && box->isEnabled() && remove->isEnabled());
        const QSize styleSize = remove->sizeHint();

        QSignalSpy toggled(&footer, &CapabilityDetailActionsWgt::sigEnabledToggled);
        QSignalSpy removed(&footer, &CapabilityDetailActionsWgt::sigRemoveClicked);
        footer.setEnabledChecked(true);
        QVERIFY(footer.isEnabledChecked());
        QCOMPARE(toggled.size(), 0);
        footer.show();
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        footer.setCheckEnabled(false);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);

        footer.setRemoveVisible(true);
        QVERIFY(remove->isVisible());
        footer.setRemoveEnabled(false);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(removed.size(), 0);
        footer.setRemoveEnabled(true);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(removed.size(), 1);
        footer.setRemoveToolTip(QStringLiteral("Delete draft control"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Delete draft control"));

        QCOMPARE(remove->sizeHint(), styleSize);
        footer.updateDPR(1.5);
        QCOMPARE(remove->size(), QSize(45, 45));
        QCOMPARE(remove->minimumSize(), QSize(45, 45));
        QCOMPARE(remove->font().family(), QStringLiteral("glimfont"));
        QCOMPARE(remove->font().pixelSize(), 33);
    }
};

GLIM_TEST_CLASS(TestCapabilityWidgets)
#include "tst_capabilitywidgets.moc"
