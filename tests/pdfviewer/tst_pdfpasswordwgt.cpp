/*
 * Drives the password page with simulated keys and clicks and checks what it emits, how it scales
 * and how the hint after a wrong password appears and goes away. Each test builds its own page
 * from a path that serves as a mere label, so no PDF is opened. Signal spies count the requests to
 * retry or cancel. Where the page reacts with a delay, the test polls for the state up to a time
 * limit.
 */
#include "pdfviewerfixture.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/viewer/pdfpasswordwgt.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The password page alone: what reaches its two signals, its sizes and the retry hint.
class TestPdfPasswordWgt : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the colours exist before the first page is
    // built.
    void initTestCase() { glim_pdf::color::buildColorTable(0); }

    void returnAndOk()
    {
        PdfPasswordWgt page("/tmp/a.pdf");
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy retry(&page, &PdfPasswordWgt::sigRetryWithPassword);
        QSignalSpy cancel(&page, &PdfPasswordWgt::sigCancel);
        QVERIFY(!page.okButton()->isEnabled());
        // Return in an empty field must not slip past the disabled button.
        QTest::keyClick(page.passwordField(), Qt::Key_Return);
        page.okButton()->click(); // disabled: nothing
        QCOMPARE(retry.count(), 0);
        QTest::keyClicks(page.passwordField(), "p");
        QVERIFY(page.okButton()->isEnabled());
        QTest::keyClick(page.passwordField(), Qt::Key_Return);
        // The signal may arrive after the key event has been handled, hence the polling. The count
        // has to be exactly one, so Return must not report both by itself and through the OK
        // button.
        QTRY_COMPARE_WITH_TIMEOUT(retry.count(), 1, 10000);
        QCOMPARE(retry.first().first().toString(), QStringLiteral("p"));
        // Clearing the field disables OK again.
        page.passwordField()->clear();
        QVERIFY(!page.okButton()->isEnabled());
        page.cancelButton()->click();
        QCOMPARE(cancel.count(), 1);
        // Cancelling must not send a password as well, so the count stays at the one from before.
        QCOMPARE(retry.count(), 1);
        QCOMPARE(page.passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(page.passwordField()->placeholderText(), QStringLiteral("Password required"));
        QCOMPARE(page.okButton()->text(), QStringLiteral("Okay"));
    }

    void sizesFollowTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("field");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("textPx");
        QTest::addColumn<int>("iconPx");
        QTest::newRow("1.0") << 1.0 << QSize(250, 30) << 9 << 12 << 16;
        // Fractions are cut off, not rounded: a spacing of 9 x 1.5 = 13.5 gives 13. The other
        // values come out whole, for example 30 x 1.5 = 45.
        QTest::newRow("1.5") << 1.5 << QSize(375, 45) << 13 << 18 << 24;
        QTest::newRow("2.0") << 2.0 << QSize(500, 60) << 18 << 24 << 32;
    }
    void sizesFollowTheRatio()
    {
        QFETCH(double, ratio);
        PdfPasswordWgt page("/tmp/a.pdf");
        page.updateDPR(ratio);
        QTEST(page.passwordField()->size(), "field");
        QTEST(page.contentBlock()->layout()->spacing(), "spacing");
        QTEST(page.passwordField()->font().pixelSize(), "textPx");
        QTEST(page.errorMark()->font().pixelSize(), "iconPx");
        // The block may not grow wider than the field, so both have to be updated together when
        // the ratio changes.
        QCOMPARE(page.contentBlock()->maximumWidth(), page.passwordField()->width());
    }

    void retryHintFlashesAndSelects()
    {
        PdfPasswordWgt page("/tmp/a.pdf");
        page.updateTheme(0);
        page.updateDPR(1.0);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.errorMark()->palette().color(QPalette::WindowText), QColor(244, 67, 54));
        QTest::keyClicks(page.passwordField(), "wrong");
        // Nothing is selected before the hint is shown, so the selection found afterwards must
        // come from showRetryHint().
        page.passwordField()->deselect();
        page.showRetryHint();
        QVERIFY(page.errorMark()->isVisible());
        QCOMPARE(page.passwordField()->selectedText(), QStringLiteral("wrong"));
        // The mark hides by itself. Ten seconds is only the longest wait, not the time it is meant
        // to be seen.
        QTRY_VERIFY_WITH_TIMEOUT(!page.errorMark()->isVisible(), 10000);
        QCOMPARE(page.passwordField()->text(), QStringLiteral("wrong"));
    }
};

GLIM_TEST_CLASS(TestPdfPasswordWgt)
#include "tst_pdfpasswordwgt.moc"
