// The featured editor as a user sees it: a C++ snippet with a closed fold, whitespace shown, a cut line with its
// badge and the minimap, in the light and the dark theme, saved as pictures (build/tests/text_gui/featured-*.png)
// for a look by eye. The checks are those a picture shows at once: theme colours, the closed marker, the badge.
#include "featuredfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTest>

class TstFeaturedLook : public QObject {
    Q_OBJECT
private slots:
    void snippetWithFold_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("file");
        QTest::newRow("light") << 0 << QStringLiteral("featured-light.png");
        QTest::newRow("dark") << 1 << QStringLiteral("featured-dark.png");
    }
    void snippetWithFold()
    {
        QFETCH(int, theme);
        QFETCH(QString, file);
        QVERIFY(featured::loadIconFont());
        featured::Panel p;
        p.resize(760, 330);
        QString text = featured::cppSnippet();
        text.replace(QStringLiteral("// the end"), QStringLiteral("const char* s = \"a line cut here"));
        text += QStringLiteral("\nint after = 1;\n");
        p.show(text, QStringLiteral("look.cpp"), theme);
        p.view->setShowWhitespace(true);
        p.view->setWordWrap(QTextOption::NoWrap);
        p.view->markLineTruncated(12, 4321);
        p.addMinimap();
        p.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.view->toggleFold(p.block(4));
        QTextCursor c = p.view->textCursor();
        c.setPosition(p.block(2).position() + 4);
        p.view->setTextCursor(c);
        QTRY_VERIFY(p.minimap->width() > 0);
        QTRY_VERIFY(!p.minimap->isDirty());
        p.feedSidebar();
        // The mouse over the sidebar, so the open folds show their markers too.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), p.sidebar->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(p.sidebar, &enter);

        const QImage shot = p.grab().toImage();
        const QString dir = glimtest::testsDir() + QStringLiteral("/text_gui");
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + QLatin1Char('/') + file));

        using T = KSyntaxHighlighting::Theme;
        const KSyntaxHighlighting::Theme t = p.view->theme();
        QCOMPARE(t.name(), theme ? QStringLiteral("GitHub Dark") : QStringLiteral("GitHub Light"));
        const QPoint inText = p.view->mapTo(&p, QPoint(p.view->width() - 40, p.view->height() - 20));
        QCOMPARE(shot.pixelColor(inText).rgb(), QColor::fromRgba(t.editorColor(T::BackgroundColor)).rgb());
        QVERIFY(p.sidebar->folds().value(p.block(4)));
        QCOMPARE(p.view->truncationBadges().size(), 1);
    }
};

GLIM_TEST_CLASS(TstFeaturedLook)
#include "tst_featuredlook.moc"
