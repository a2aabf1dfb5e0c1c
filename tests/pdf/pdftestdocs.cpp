/*
 * Makes test documents on demand and hands out their paths. doc picks a builder by name, the
 * builder describes the pages through pdffix or writes raw objects, and write stores the bytes in
 * a temporary folder shared by the whole process. A file that already exists there is used again,
 * so tests must not change the documents they get. encrypted runs the external qpdf program on the
 * outline document, and debianPdf looks for an installed file; both return an empty path when they
 * have nothing to offer.
 */
#include "pdf/pdftestdocs.h"

#include "pdf/pdffixtures.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace pdffix;

namespace pdftest {

namespace {

// One link for each kind of target, 100 points apart down the first page: a web address, the
// second page of this document, a page in another file, and a program to launch.
QByteArray linksPdf()
{
    Document d;
    Page p0;
    p0.content = textContent(QStringLiteral("Links"));
    p0.annots = {
        "<< /Type /Annot /Subtype /Link /Rect [72 700 144 720] /Border [0 0 0] /A << /S /URI /URI "
        "(https://example.org/a?b=1) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 600 144 620] /Border [0 0 0] /Dest [@PAGE1@ /XYZ 0 0 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 500 144 520] /Border [0 0 0] /A << /S /GoToR /F (other.pdf) /D [0 "
        "/Fit] >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 400 144 420] /Border [0 0 0] /A << /S /Launch /F (run.sh) >> >>",
    };
    d.pages = {p0, Page{}};
    return build(d);
}

QByteArray outlinePdf()
{
    Document d;
    d.pages = {Page{}, Page{}, Page{}};
    // Fields are title, page from 0, action, children. The items are built from the innermost out,
    // since each parent copies its children: Intro holds Part A, which holds Deep.
    Outline deep{QStringLiteral("Deep"), 2, {}, {}};
    Outline partA{QStringLiteral("Part A"), 1, {}, {deep}};
    Outline intro{QStringLiteral("Intro"), 0, {}, {partA}};
    Outline web{QStringLiteral("Web"), -1, "<< /S /URI /URI (https://example.org/) >>", {}};
    // Neither a destination nor an action, and a title with spaces at both ends.
    Outline spaced{QStringLiteral("  Spaced  "), -1, {}, {}};
    d.outline = {intro, web, spaced};
    return build(d);
}

QByteArray annotsPdf()
{
    const QByteArray link = "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] /A << /S /URI /URI "
                            "(https://example.org/) >> >>";
    // The pages differ in what they hold besides links: a popup, a highlight, nothing at all, and
    // a text note.
    Document d;
    Page onlyLinkAndPopup;
    onlyLinkAndPopup.annots = {link, "<< /Type /Annot /Subtype /Popup /Rect [100 100 200 200] >>"};
    Page highlightAndLink;
    highlightAndLink.annots = {
        "<< /Type /Annot /Subtype /Highlight /Rect [72 690 200 730] /QuadPoints [72 730 200 730 72 690 200 690] /C "
        "[1 1 0] >>",
        link};
    Page none;
    Page text;
    text.annots = {"<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (note) >>"};
    d.pages = {onlyLinkAndPopup, highlightAndLink, none, text};
    return build(d);
}

QByteArray sizesPdf()
{
    Document d;
    Page rotated;
    // The media box stays 612 by 792; the quarter turn makes the page show as 792 by 612.
    rotated.rotate = 90;
    Page a4;
    a4.size = QSizeF(595.3, 841.9);
    d.pages = {rotated, a4};
    // Covers a subject of nothing but spaces, a date with an offset, a date in UTC, and no author
    // at all.
    d.info =
        "/Title (Only a title) /Subject (   ) /CreationDate (D:20231201120000+01'00') /ModDate (D:20240102030405Z) "
        "/Keywords (not a date)";
    return build(d);
}

// 200 x 100 points: the left half black, and a red square annotation over the right half.
QByteArray halvesPdf()
{
    Document d;
    Page p;
    p.size = QSizeF(200, 100);
    p.content = "0 0 0 rg 0 0 100 100 re f\n";
    // The square leaves a 10 point margin in its half, so x from 100 to 110 stays white between
    // the black and the red.
    p.annots = {"<< /Type /Annot /Subtype /Square /Rect [110 10 190 90] /C [1 0 0] /IC [1 0 0] /BS << /W 1 >> >>"};
    d.pages = {p};
    return build(d);
}

// 100 GB of blank content (one blank stream listed 25,000 times), many minutes of reading: the library checks for
// a stop only between operators, and there is none.
QByteArray blankPdf()
{
    Document d;
    Page p;
    // 4 MiB times 25,000 is about 105 GB to read, yet the file stays small: the stream is
    // compressed and stored once.
    p.content = blankContent(4 * 1024 * 1024);
    p.compress = true;
    p.contentRepeat = 25000;
    d.pages = {p};
    return build(d);
}

QByteArray heavyPdf()
{
    Document d;
    Page p;
    // The curves are all on the first page; the second is empty and quick to draw.
    p.content = heavyContent(400000);
    p.compress = true;
    d.pages = {p, Page{}};
    return build(d);
}

QByteArray noPagesPdf()
{
    // Written object by object. The page tree comes first, as object 1, because the catalog needs
    // its number.
    PdfWriter w;
    const int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const int cat = w.add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    return w.build(cat);
}

QByteArray unsupportedSecurityPdf()
{
    Document d;
    d.pages = {Page{}};
    // Just the dictionary names a security handler; the page itself is not encrypted.
    d.encrypt = "<< /Filter /NoSuchHandler /V 1 /R 2 /O (0123456789abcdef0123456789abcdef) /U "
                "(0123456789abcdef0123456789abcdef) /P -4 >>";
    return build(d);
}

QString write(const QString& name, const QByteArray& bytes)
{
    const QString path = docDir() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    // The caller has built the bytes by now, so a second call for the same name saves the writing
    // but not the building.
    if (!QFile::exists(path))
        writeFile(path, bytes);
    return path;
}

} // namespace

QString docDir()
{
    // Created on the first call and removed with its contents when the process exits normally, so
    // a path must not be kept for a later run.
    static QTemporaryDir dir;
    return dir.path();
}

QString doc(const QString& name)
{
    if (name == QLatin1String("links"))
        return write(name, linksPdf());
    if (name == QLatin1String("outline"))
        return write(name, outlinePdf());
    if (name == QLatin1String("annots"))
        return write(name, annotsPdf());
    if (name == QLatin1String("sizes"))
        return write(name, sizesPdf());
    if (name == QLatin1String("halves"))
        return write(name, halvesPdf());
    if (name == QLatin1String("heavy"))
        return write(name, heavyPdf());
    if (name == QLatin1String("blank"))
        return write(name, blankPdf());
    if (name == QLatin1String("pages40"))
        return write(name, build(numberedPages(40)));
    if (name == QLatin1String("empty"))
        return write(name, QByteArray());
    // Starts with a proper header line but has no objects, no cross-reference table and no
    // trailer.
    if (name == QLatin1String("garbage"))
        return write(name, QByteArray("%PDF-1.4\nthis is not a document at all\n").repeated(20));
    if (name == QLatin1String("nopages"))
        return write(name, noPagesPdf());
    if (name == QLatin1String("unsupported-security"))
        return write(name, unsupportedSecurityPdf());
    // Ends the process, so a mistyped name stops the test run at once; the return below is there
    // for the compiler.
    qFatal("unknown test document");
    return {};
}

// Callers must check for an empty result, which means that qpdf is not installed, did not finish
// in 30 seconds, or ended with a nonzero code.
QString encrypted(const QString& userPassword, int bits)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return {};
    // The password goes into the name as hex, so that any character can be used: "abc" with 128
    // bits gives "enc-128-616263.pdf". Each pair of password and key length gets its own file.
    const QString out =
        docDir() + QStringLiteral("/enc-%1-%2.pdf").arg(bits).arg(QString::fromLatin1(userPassword.toUtf8().toHex()));
    if (QFile::exists(out))
        return out;
    QStringList args{QStringLiteral("--encrypt"), userPassword, QStringLiteral("owner-secret"), QString::number(bits)};
    // With 128 bits both RC4 and AES are possible; this asks for RC4.
    if (bits == 128)
        args << QStringLiteral("--use-aes=n");
    // The double dash ends the encryption options; the input and output files follow.
    args << QStringLiteral("--") << doc(QStringLiteral("outline")) << out;
    QProcess p;
    p.start(qpdf, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return out;
}

QString debianPdf()
{
    const QString path = QStringLiteral("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf");
    return QFile::exists(path) ? path : QString();
}

} // namespace pdftest
