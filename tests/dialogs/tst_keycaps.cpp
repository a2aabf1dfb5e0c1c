// Key caps: the text normaliser, the tokens and geometry of a layout, the picture at ratio 1.5, a label's display,
// the dark colours, the fixed-label search and the drop-in animation.
#include "support/animationclock.h"
#include "support/flush.h"
#include "support/testsupport.h"

#include "settingsdialog/keys/keycapanimeffect.h"
#include "settingsdialog/keys/keycapdisplay.h"
#include "settingsdialog/keys/keycaplayout.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {
// A font whose demi-bold metrics are 20 high, or as near as the system's fonts come while every rounded member
// stays what a height of exactly 20 gives (heights from 19.44 to 20.24).
QFont fontWithKeyHeight()
{
    QFont best;
    double bestDiff = 1e9;
    QFont f = QApplication::font();
    for (int tenth = 60; tenth <= 300; ++tenth) {
        f.setPointSizeF(tenth / 10.0);
        QFont bold = f;
        bold.setWeight(QFont::DemiBold);
        const double h = QFontMetricsF(bold).height();
        if (h >= 19.44 && h < 20.24 && std::abs(h - 20) < bestDiff) {
            best = f;
            bestDiff = std::abs(h - 20);
        }
    }
    return best;
}

QString tokens(const KeyCapLayout& l)
{
    QStringList out;
    for (const KeyCapToken& t : l.tokens)
        out << (t.isKey ? QStringLiteral("[%1]").arg(t.text) : t.text);
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestKeyCaps : public QObject {
    Q_OBJECT
private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::newRow("blanks around plus") << "Ctrl + Shift + F"
                                            << "Ctrl+Shift+F";
        QTest::newRow("slash gets one blank each side") << "Esc/Ctrl+W"
                                                        << "Esc / Ctrl+W";
        QTest::newRow("many blanks") << "  Esc   /  Ctrl  +W "
                                     << "Esc / Ctrl+W";
        QTest::newRow("tab and newline are blanks") << "Ctrl\t+\nK"
                                                    << "Ctrl+K";
        QTest::newRow("inner blank of a key stays") << "Double click"
                                                    << "Double click";
        QTest::newRow("slash at the end keeps its blank") << "A/"
                                                          << "A / ";
        QTest::newRow("blank text") << "   "
                                    << "";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QCOMPARE(KeyCapDisplay::normalizeText(text), normal);
        QCOMPARE(KeyCapDisplay::normalizeText(normal), normal);
    }

    void tokenize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("chord") << "Ctrl + Shift + F"
                               << "[Ctrl] + [Shift] + [F]";
        QTest::newRow("alternatives") << "Esc / Ctrl+W"
                                      << "[Esc] / [Ctrl] + [W]";
        QTest::newRow("key with a blank") << "Double click"
                                          << "[Double click]";
        QTest::newRow("three keys") << "Shift + Alt + Click"
                                    << "[Shift] + [Alt] + [Click]";
        QTest::newRow("plus key not shown") << "Ctrl++"
                                            << "[Ctrl]";
        QTest::newRow("lone plus") << "+"
                                   << "";
        QTest::newRow("empty group keeps its slash") << "/ A"
                                                     << "/ [A]";
        QTest::newRow("empty") << ""
                               << "";
    }
    void tokenize()
    {
        QFETCH(QString, text);
        QFETCH(QString, tokens);
        const KeyCapLayout layout(text, QApplication::font());
        QVERIFY(!layout.invalid);
        QCOMPARE(::tokens(layout), tokens);
        for (qsizetype i = 1; i < layout.tokens.size(); ++i)
            QVERIFY(!(layout.tokens.at(i).isKey && layout.tokens.at(i - 1).isKey));
    }

    // Key height 20, text height 16 where the fonts allow it; the metrics of any font follow the same rules.
    void geometry()
    {
        const QFont font = fontWithKeyHeight();
        if (font == QFont())
            QSKIP("no font with a key height near 20");
        const KeyCapLayout l(QStringLiteral("Esc / Ctrl+W"), font);
        const double hk = l.keyMetrics.height();
        QCOMPARE(l.depth, 2.0);
        QCOMPARE(l.keyMarginH, 8.0);
        QCOMPARE(l.keyMarginV, 4.0);
        QCOMPARE(l.cornerRadius, 4.0);
        QCOMPARE(l.tokenGap, 6.0);
        QCOMPARE(l.borderWidth, 1.0);
        // 31 and 32 at a height of exactly 20.
        QCOMPARE(l.keyHeight(), hk + 11);
        QCOMPARE(l.maxHeight, std::max(hk + 11, l.textMetrics.height()));
        QCOMPARE(l.size.height(), int(std::ceil(l.maxHeight + 1)));
        // The face of every cap starts half of the spare height down and is `depth` less high than the cap; its
        // bottom edge lies `depth` lower. Measured in the picture: the topmost and bottommost covered rows.
        const QImage img = KeyCapDisplay::render(l, 1.0, false).toImage();
        int top = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        const double y0 = (l.size.height() - l.keyHeight()) / 2;
        QVERIFY2(std::abs(top - y0) <= 1, qPrintable(QStringLiteral("%1 %2").arg(top).arg(y0)));
        QVERIFY2(std::abs(bottom + 1 - (y0 + l.keyHeight())) <= 1, qPrintable(QString::number(bottom)));
        double width = 0;
        for (const KeyCapToken& t : l.tokens)
            width += t.isKey ? l.keyMetrics.horizontalAdvance(t.text) + 16 : l.textMetrics.horizontalAdvance(t.text);
        width += 6 * (l.tokens.size() - 1);
        QCOMPARE(l.size.width(), int(std::ceil(width)));
        QCOMPARE(l.keyFont.weight(), QFont::DemiBold);
        QCOMPARE(l.textFont, font);
    }

    void invalidWord()
    {
        const QFont font = QApplication::font();
        const KeyCapLayout l(QStringLiteral("  Invalid "), font);
        QVERIFY(l.invalid);
        QVERIFY(l.tokens.isEmpty());
        QFont italic = font;
        italic.setItalic(true);
        const QFontMetricsF im(italic);
        const double extra = std::ceil(0.25 * im.height()) + 2;
        QCOMPARE(l.size, QSize(int(std::ceil(im.horizontalAdvance(QStringLiteral("Invalid")) + extra)),
                               int(std::ceil(im.height() + 2))));
        // Its picture is plain text: nothing of a cap's face or bottom edge.
        const QImage img = KeyCapDisplay::render(l, 1.0, false).toImage();
        QVERIFY(!img.isNull());
    }

    // At ratio 1.5 the picture has the rounded device size; a label without a stored size is fixed at the
    // picture's logical size, rounded up.
    void ratio()
    {
        QLabel label;
        label.setFont(QApplication::font());
        const KeyCapLayout l(QStringLiteral("Ctrl+Shift+F"), label.font());
        const QPixmap pm = KeyCapDisplay::render(l, 1.5, false);
        QCOMPARE(pm.size(), QSize(qRound(l.size.width() * 1.5), qRound(l.size.height() * 1.5)));
        QCOMPARE(pm.devicePixelRatio(), 1.5);
        // The worked figures: 100 x 27 gives 150 x 41 device pixels and a 100 x 28 label.
        KeyCapLayout fixedSize(QString(), label.font());
        fixedSize.size = QSize(100, 27);
        const QPixmap p2 = KeyCapDisplay::render(fixedSize, 1.5, false);
        QCOMPARE(p2.size(), QSize(150, 41));
        QCOMPARE(QSize(int(std::ceil(p2.deviceIndependentSize().width())),
                       int(std::ceil(p2.deviceIndependentSize().height()))),
                 QSize(100, 28));
    }

    void applyToLabel()
    {
        QLabel label(QStringLiteral("old"));
        KeyCapDisplay::apply(&label, QStringLiteral("Ctrl + Shift + F"), false, false, false);
        QCOMPARE(label.property(KeyCapDisplay::kTextProperty).toString(), QStringLiteral("Ctrl+Shift+F"));
        QCOMPARE(label.toolTip(), QStringLiteral("Ctrl+Shift+F"));
        QVERIFY(label.text().isEmpty());
        const QSize natural = KeyCapLayout(QStringLiteral("Ctrl+Shift+F"), label.font()).size;
        QCOMPARE(label.minimumSize(), natural);
        QCOMPARE(label.maximumSize(), natural);
        // A stored size wins only when asked for, each dimension on its own.
        label.setProperty(KeyCapDisplay::kWidthProperty, 120);
        label.setProperty(KeyCapDisplay::kHeightProperty, 0);
        KeyCapDisplay::apply(&label, QStringLiteral("F"), false, false, true);
        QCOMPARE(label.width(), 120);
        QCOMPARE(label.maximumHeight(), KeyCapLayout(QStringLiteral("F"), label.font()).size.height());
        KeyCapDisplay::apply(&label, QStringLiteral("F"), false, false, false);
        QCOMPARE(label.maximumWidth(), KeyCapLayout(QStringLiteral("F"), label.font()).size.width());
        // Refresh keeps the stored size when there is one, and never animates.
        label.setProperty(KeyCapDisplay::kWidthProperty, 90);
        KeyCapDisplay::refresh(&label, true);
        QCOMPARE(label.maximumWidth(), 90);
        QVERIFY(!label.graphicsEffect());
        // Blank text: no tokens, an empty picture, a 0 x 0 label.
        QLabel blank;
        KeyCapDisplay::apply(&blank, QStringLiteral("  "), false, false, false);
        QCOMPARE(blank.maximumSize(), QSize(0, 0));
        // A label without a display is left alone; null labels are harmless.
        QLabel none(QStringLiteral("text"));
        KeyCapDisplay::refresh(&none, false);
        QCOMPARE(none.text(), QStringLiteral("text"));
        KeyCapDisplay::apply(nullptr, QStringLiteral("F"), false, true, false);
        KeyCapDisplay::refresh(nullptr, false);
    }

    // Dark changes the colours only: same picture size, same covered pixels, different colours.
    void darkColoursOnly()
    {
        const KeyCapLayout l(QStringLiteral("Esc / Ctrl+W"), QApplication::font());
        const QImage light = KeyCapDisplay::render(l, 1.0, false).toImage();
        const QImage dark = KeyCapDisplay::render(l, 1.0, true).toImage();
        QCOMPARE(light.size(), dark.size());
        int differ = 0;
        for (int y = 0; y < light.height(); ++y)
            for (int x = 0; x < light.width(); ++x) {
                const QRgb a = light.pixel(x, y);
                const QRgb b = dark.pixel(x, y);
                QCOMPARE(qAlpha(a) == 0, qAlpha(b) == 0);
                differ += a != b;
            }
        QVERIFY(differ > light.width());
    }

    void fixedLabels()
    {
        QWidget root;
        auto* area = new QScrollArea(&root);
        auto* contents = new QWidget;
        auto* a = new QLabel(contents);
        a->setObjectName(QStringLiteral("Label_Right_x"));
        auto* inner = new QWidget(contents);
        auto* b = new QLabel(inner);
        b->setObjectName(QStringLiteral("label_right"));
        auto* other = new QLabel(contents);
        other->setObjectName(QStringLiteral("fixed_width_label_a"));
        area->setWidget(contents);
        auto* outside = new QLabel(&root);
        outside->setObjectName(QStringLiteral("label_right"));
        QCOMPARE(KeyCapDisplay::findFixedLabels(&root), (QList<QLabel*>{a, b}));
        QVERIFY(KeyCapDisplay::findFixedLabels(nullptr).isEmpty());
    }

    void effectProperties()
    {
        KeyCapAnimEffect effect;
        QCOMPARE(effect.opacity(), 0.0);
        QCOMPARE(effect.yOffset(), 4.0);
        QVERIFY(effect.setProperty("opacity", 0.5));
        QVERIFY(effect.setProperty("yOffset", 1.0));
        QCOMPARE(effect.property("opacity").toDouble(), 0.5);
        QCOMPARE(effect.yOffset(), 1.0);
    }

    // The drop-in: fully transparent and 4 pixels low at the start, no effect left one loop pass after 180 ms.
    void dropIn()
    {
        glimtest::AnimationClock clock;
        QWidget window;
        auto* label = new QLabel(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(label);
        KeyCapDisplay::apply(label, QStringLiteral("Ctrl+Space"), false, true, false);
        QVERIFY(!label->graphicsEffect()); // hidden: not animated
        window.show();
        KeyCapDisplay::animate(nullptr);
        KeyCapDisplay::apply(label, QStringLiteral("Ctrl+Space"), false, true, false);
        auto* effect = qobject_cast<KeyCapAnimEffect*>(label->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->yOffset(), 4.0);
        QPointer<KeyCapAnimEffect> first(effect);
        const QList<QPropertyAnimation*> firstAnims = effect->findChildren<QPropertyAnimation*>();
        QCOMPARE(firstAnims.size(), 2);
        clock.advance(90);
        QVERIFY(effect->opacity() > 0.5);
        // Quickly again: the first effect and its animations are gone, the second starts from the beginning.
        KeyCapDisplay::animate(label);
        QVERIFY(!first);
        effect = qobject_cast<KeyCapAnimEffect*>(label->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->yOffset(), 4.0);
        QPointer<KeyCapAnimEffect> second(effect);
        auto* group = effect->findChild<QParallelAnimationGroup*>();
        QVERIFY(group);
        bool effectAtFinish = false;
        connect(group, &QAbstractAnimation::finished, this,
                [&] { effectAtFinish = label->graphicsEffect() == second.data() && second->opacity() == 1.0; });
        clock.advance(170);
        QVERIFY(second);
        QCOMPARE(label->graphicsEffect(), second.data());
        QVERIFY(second->opacity() < 1.0);
        // The overshoot: a little above the rest position shortly after the middle.
        QVERIFY(second->yOffset() < 0.0);
        clock.advance(30);
        // Finished at full opacity with the effect still in place; it goes one loop pass later.
        QVERIFY(effectAtFinish);
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(!second);
        QVERIFY(!label->graphicsEffect());
    }

    void otherEffectStays()
    {
        glimtest::AnimationClock clock;
        QLabel label(QStringLiteral("x"));
        label.show();
        KeyCapDisplay::animate(&label);
        QVERIFY(qobject_cast<KeyCapAnimEffect*>(label.graphicsEffect()));
        auto* mine = new QGraphicsOpacityEffect(&label);
        label.setGraphicsEffect(mine);
        clock.advance(200);
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(label.graphicsEffect(), mine);
    }

    // The label dies mid-animation: neither the finished handler nor its queued step touches it.
    void labelDiesMidAnimation()
    {
        glimtest::AnimationClock clock;
        auto* label = new QLabel(QStringLiteral("x"));
        label->show();
        KeyCapDisplay::animate(label);
        QPointer<KeyCapAnimEffect> effect(qobject_cast<KeyCapAnimEffect*>(label->graphicsEffect()));
        QVERIFY(effect);
        clock.advance(60);
        delete label;
        QVERIFY(!effect);
        clock.advance(200);
        QVERIFY(glimtest::flushPostedEvents());
        // Dies right after finishing, with the removal step still queued.
        auto* late = new QLabel(QStringLiteral("y"));
        late->show();
        KeyCapDisplay::animate(late);
        clock.advance(200);
        delete late;
        QVERIFY(glimtest::flushPostedEvents());
    }
};

GLIM_TEST_CLASS(TestKeyCaps)
#include "tst_keycaps.moc"
