// The check of the entities an XML document declares before a parser expands them: a document whose entities
// stand for little text passes, one whose entities multiply (or refer to themselves) is refused, and declarations
// that can't be followed within what was read are said to be unchecked.
#include "support/testsupport.h"
#include "utilities/xmlentities.h"

#include <QTest>

using glim_util::xml::EntityCheck;

// Runs checkDeclaredEntities over a table of small XML documents and compares each verdict with
// the expected one. The helpers build the input: nested writes a run of entity declarations, doc
// wraps them in an SVG document, and utf16le re-encodes the result. documents_data adds the rows,
// and Qt Test then calls documents once per row. The rows pin two bounds: the text one entity may
// stand for, and the text all uses in the body may add up to.
Q_DECLARE_METATYPE(EntityCheck)

namespace {

// Entity `e0` of `chars` letters, then `levels` entities each made of `fanout` references to the one before.
QByteArray nested(int chars, int levels, int fanout)
{
    QByteArray d = "<!ENTITY e0 \"" + QByteArray(chars, 'a') + "\">\n";
    // References point only backwards, so each entity is declared before its use. The text grows
    // by fanout at each level: 10, 5, 10 gives 10 letters for e0, 100 for e1 and 1,000,000 for e5.
    // Zero levels leave the single literal e0.
    for (int i = 1; i <= levels; ++i)
        d += "<!ENTITY e" + QByteArray::number(i) + " \"" +
             QByteArray("&e" + QByteArray::number(i - 1) + ";").repeated(fanout) + "\">\n";
    return d;
}

QByteArray doc(const QByteArray& subset, const QByteArray& text = {})
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n" + subset +
           "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><text>" + text + "</text></svg>\n";
}

QByteArray utf16le(const QByteArray& ascii)
{
    // The byte order mark comes first; after it each byte gains a zero high byte, which is right
    // for ASCII input only.
    QByteArray out("\xff\xfe", 2);
    for (const char c : ascii)
        out.append(c).append('\0');
    return out;
}

} // namespace

class TstXmlEntities : public QObject {
    Q_OBJECT

private slots:
    void documents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Whether bytes is the entire file or just its start: the same cut can be Fine for the one
        // and Unchecked for the other.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<EntityCheck>("expected");
        const QByteArray laughs = doc(nested(10, 5, 10));
        QTest::newRow("no document type")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << true << EntityCheck::Fine;
        QTest::newRow("external document type only")
            << QByteArray("<?xml version=\"1.0\"?><!-- x --><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>")
            << true << EntityCheck::Fine;
        // The closing bracket pairs in the quoted default and the processing instruction don't end
        // the subset, so the last declaration still belongs to it.
        QTest::newRow("a drawing program's namespaces and styles")
            << doc("<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n<!ENTITY st0 'fill:#FFF;'>\n"
                   "<!ATTLIST svg a CDATA \"]>\">\n<!-- ] and > in a comment -->\n<?pi ]>?>\n"
                   "<!ENTITY both \"&ns_svg;&st0;&#x41;&lt;&amp;\">\n")
            << true << EntityCheck::Fine;
        QTest::newRow("billion laughs") << laughs << true << EntityCheck::TooLarge;
        QTest::newRow("billion laughs in UTF-16") << utf16le(laughs) << true << EntityCheck::TooLarge;
        // 64 references to 64 letters give 4096, the longest text that passes; the next row adds a
        // full stop and reaches 4097.
        QTest::newRow("exactly at the limit") << doc(nested(64, 1, 64)) << true << EntityCheck::Fine;
        QTest::newRow("one past the limit")
            << doc(nested(64, 1, 64) + "<!ENTITY more \"&e1;.\">") << true << EntityCheck::TooLarge;
        QTest::newRow("one long literal") << doc(nested(5000, 0, 0)) << true << EntityCheck::TooLarge;
        QTest::newRow("refers to itself") << doc("<!ENTITY a \"x&a;\">") << true << EntityCheck::TooLarge;
        QTest::newRow("two that refer to each other")
            << doc("<!ENTITY a \"&b;\">\n<!ENTITY b \"&a;\">") << true << EntityCheck::TooLarge;
        QTest::newRow("parameter entities that multiply")
            << doc("<!ENTITY % p0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                   "<!ENTITY % p1 \"%p0;%p0;%p0;%p0;%p0;%p0;%p0;%p0;%p0;%p0;\">\n"
                   "<!ENTITY % p2 \"%p1;%p1;%p1;%p1;%p1;%p1;%p1;%p1;%p1;%p1;\">\n")
            << true << EntityCheck::TooLarge;
        // e4 stays at five letters, which makes e5 only 50, but e3 is still 10,000 letters and
        // that alone is past 4096.
        QTest::newRow("the first declaration of a name binds")
            << doc("<!ENTITY e4 \"small\">\n" + nested(10, 5, 10)) << true << EntityCheck::TooLarge;
        QTest::newRow("a later declaration does not rebind")
            << doc("<!ENTITY big \"small\">\n<!ENTITY big \"" + QByteArray(5000, 'a') + "\">") << true
            << EntityCheck::Fine;
        QTest::newRow("declarations made by a parameter entity")
            << doc("<!ENTITY % p \"<!ENTITY x 'y'>\">\n%p;\n") << true << EntityCheck::Unchecked;
        QTest::newRow("an external parameter entity used")
            << doc("<!ENTITY % p SYSTEM \"more.dtd\">\n%p;\n") << true << EntityCheck::Unchecked;
        QTest::newRow("an external general entity")
            << doc("<!ENTITY e SYSTEM \"file:///etc/hostname\">\n<!ENTITY f \"&e;&e;\">") << true << EntityCheck::Fine;
        QTest::newRow("a long chain built up in order") << doc(nested(1, 100, 1)) << true << EntityCheck::Fine;
        QByteArray backwards;
        for (int i = 100; i > 0; --i)
            backwards += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i - 1) + ";\">\n";
        // As long as the chain before, but e100 comes first and each reference names an entity
        // declared later. No text here is large, so the answer is Unchecked, not TooLarge.
        QTest::newRow("a long chain of references forward")
            << doc(backwards + "<!ENTITY e0 \"a\">") << true << EntityCheck::Unchecked;
        // The 60 bytes end inside the literal of e0, after 9 of its 10 letters.
        QTest::newRow("cut inside the declarations") << laughs.left(60) << false << EntityCheck::Unchecked;
        QTest::newRow("cut inside, but that is the whole file") << laughs.left(60) << true << EntityCheck::Fine;
        QTest::newRow("cut after the declarations")
            << laughs.left(laughs.indexOf("]>") + 2) << false << EntityCheck::TooLarge;
        const QByteArray wide = "<!ENTITY w \"" + QByteArray(4000, 'w') + "\">";
        // w alone is under 4096, so the uses decide: 262 of them make 1,048,000 letters and pass,
        // 263 make 1,052,000 and don't.
        QTest::newRow("a wide entity used within bounds")
            << doc(wide, QByteArray("&w;").repeated(262)) << true << EntityCheck::Fine;
        QTest::newRow("a wide entity used too often")
            << doc(wide, QByteArray("&w;").repeated(263)) << true << EntityCheck::TooLarge;
        QTest::newRow("uses past the first 64 KB of a whole document")
            << doc(wide, "<!--" + QByteArray(70000, ' ') + "-->" + QByteArray("&w;").repeated(263)) << true
            << EntityCheck::TooLarge;
        QTest::newRow("a large document that declares nothing")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><text>" + QByteArray(100000, 't') +
                          "&amp;</text></svg>")
            << true << EntityCheck::Fine;
        // With whole false, more uses of w might follow, so the one seen can't settle the total.
        QTest::newRow("uses past the start not seen") << doc(wide, "&w;") << false << EntityCheck::Unchecked;
        QTest::newRow("character references are no uses")
            << doc(wide, QByteArray("&#65;&lt;").repeated(300000)) << true << EntityCheck::Fine;
        QTest::newRow("cut inside the XML declaration")
            << QByteArray("<?xml version=") << false << EntityCheck::Unchecked;
    }
    void documents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(EntityCheck, expected);
        QCOMPARE(glim_util::xml::checkDeclaredEntities(bytes, whole), expected);
    }
};

GLIM_TEST_CLASS(TstXmlEntities)
#include "tst_xmlentities.moc"
