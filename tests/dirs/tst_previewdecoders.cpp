// The preview pane's decoders as the folder module loads them (glimdirsdecoders.so beside the programs): the module
// loads, and its picture and PDF page match what the linked decoders give.
#include "support/testsupport.h"
#include "viewers/dirs/decoders/dirpreviewdecoders.h"

#include <QLibrary>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the path only when the save worked; an empty string lets the caller stop there instead
// of blaming the decoder. The 2:1 shape makes a lost aspect ratio visible.
QString writePicture(const QString& dir)
{
    QImage img(QSize(400, 200), QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = dir + QStringLiteral("/wide.png");
    return img.save(path) ? path : QString();
}

QString writePdf(const QString& dir, int pages)
{
    const QString path = dir + QStringLiteral("/doc.pdf");
    QPdfWriter pdf(path);
    QPainter p(&pdf);
    for (int i = 0; i < pages; ++i) {
        // A QPdfWriter already stands on its first page once the painter begins, so a break is
        // needed only before later pages: two pages make one call.
        if (i > 0)
            pdf.newPage();
        p.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
    }
    // Ending the painter finishes the PDF, so the path is handed out only for a complete document.
    return p.end() ? path : QString();
}

} // namespace

class TestPreviewDecoders : public QObject {
    Q_OBJECT

private slots:
    void moduleDecodesAsTheLinkedDecoders()
    {
        QLibrary module(QStringLiteral(GLIM_BIN_DIR "/") + QString::fromLatin1(glim_dirs::kDecodersModuleName));
        // With all symbols resolved at load time, a module with an undefined symbol fails to load
        // here rather than at some later call.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        using Entry = const glim_dirs::PreviewDecoders* (*)();
        const auto entry = reinterpret_cast<Entry>(module.resolve(glim_dirs::kDecodersEntry));
        // A failed load and a missing entry both give a null pointer; the library's error string
        // tells which.
        QVERIFY2(entry, qPrintable(module.errorString()));
        const glim_dirs::PreviewDecoders* loaded = entry();
        const glim_dirs::PreviewDecoders* linked = glim_dirs::previewDecoders();
        QVERIFY(loaded && linked);
        QVERIFY(loaded->picture && loaded->pdfPage && loaded->pdfSelectedPage);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = writePicture(dir.path());
        QVERIFY(!picture.isEmpty());
        const std::atomic_bool go{false};
        const QImage small = loaded->picture(picture, QSize(100, 100), 0, {}, go);
        // 400x200 fitted into 100x100 is scaled by a quarter, giving 100x50.
        QCOMPARE(small.size(), QSize(100, 50));
        QCOMPARE(small.size(), linked->picture(picture, QSize(100, 100), 0, {}, go).size());
        QVERIFY(loaded->picture(dir.filePath(QStringLiteral("missing.png")), QSize(100, 100), 0, {}, go).isNull());

        const QString pdf = writePdf(dir.path(), 2);
        QVERIFY(!pdf.isEmpty());
        const QImage page = loaded->pdfPage(pdf, QSize(120, 120), 1, go);
        QVERIFY(!page.isNull());
        QCOMPARE(page.size(), linked->pdfPage(pdf, QSize(120, 120), 1, go).size());
        // The longer side may miss the bound by one pixel, which leaves room for rounding of the
        // page size.
        QVERIFY(qMax(page.width(), page.height()) <= 120 && qMax(page.width(), page.height()) >= 119);
        // The last argument is the cancel flag: already set, it makes the decoder return a null
        // image for a page that exists.
        const std::atomic_bool cancelled{true};
        QVERIFY(loaded->pdfPage(pdf, QSize(120, 120), 0, cancelled).isNull());
        QCOMPARE(loaded->pdfSelectedPage(pdf), 0);
    }
};

GLIM_TEST_CLASS(TestPreviewDecoders)
#include "tst_previewdecoders.moc"
