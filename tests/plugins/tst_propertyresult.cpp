// The property result format: documents in both forms and what each becomes (rows, subgroups, pictures, the two
// failures), the text of values, attachments and the ways they may try to leave the request folder, and the bounds
// (document size, rows, picture pixels and bytes).
#include "support/testsupport.h"

#include "plugins/propertyresultformat.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<std::pair<QString, QString>>;
// The alias keeps the comma inside std::pair away from the macro, which would otherwise read it as
// a second argument. The registration lets a QTest column of type Rows be stored in a QVariant and
// fetched again.
Q_DECLARE_METATYPE(Rows)

class TestPropertyResult : public QObject {
    Q_OBJECT
private:
    // Parent of the request folder. A file placed directly in it is outside the request folder,
    // yet still goes away with the temporary directory.
    QTemporaryDir m_dir;
    QString m_req; // request folder with pictures, a link out and a link in

    // Runs one document against the shared request folder. Schema 1 asks for the structured form
    // with its marker and data object, 0 for the flat form; failures are read from the error field
    // of the returned result.
    PropertyScriptResult parse(const QByteArray& json, int schema)
    {
        PropertyScriptResult r;
        parsePropertyDocument(json, m_req, schema, r);
        return r;
    }

private slots:
    // One result may hold 64 megapixels of pictures, all results for one file 128 together; a refusal takes
    // nothing and says which bound it met.
    void pictureBudgets()
    {
        // A megapixel here is 1,048,576 pixels, not a million, so the bound of 64 is 67,108,864
        // pixels.
        constexpr qint64 mp = 1024 * 1024;
        const auto request = PropertyPictureBudget::makeRequestBudget();
        // The three budgets stand for three plug-ins on one file: each has its own bound of 64,
        // and all draw on the one shared counter.
        PropertyPictureBudget first(request);
        PropertyPictureBudget second(request);
        PropertyPictureBudget third(request);
        QString reason;
        QVERIFY(first.take(40 * mp, &reason));
        // 40 + 25 = 65 is over the bound. Had the refused 25 been charged, the 24 taken below
        // would no longer fit.
        QVERIFY(!first.take(25 * mp, &reason));
        QVERIFY2(reason.contains("one plug-in's result may hold 64 megapixels"), qPrintable(reason));
        QVERIFY(first.take(24 * mp, &reason)); // exactly 64 in all
        QVERIFY(second.take(60 * mp, &reason));
        // Emptied so that the text checked next can only come from the refusal that follows.
        reason.clear();
        QVERIFY(!third.take(5 * mp, &reason)); // 124 taken: 4 left for the file
        QVERIFY2(reason.contains("all plug-ins for one file may hold 128 megapixels"), qPrintable(reason));
        QVERIFY(third.take(4 * mp, &reason));
        // The shared counter holds what is left, not what is used: 128 - 64 - 60 - 4 = 0. Both
        // refusals left it unchanged.
        QCOMPARE(request->load(), 0);
        PropertyPictureBudget alone; // no request bound
        QVERIFY(alone.take(64 * mp, &reason));
        // The bound is counted in single pixels, so one more than 64 megapixels is already
        // refused.
        QVERIFY(!alone.take(1, &reason));
    }

    // Qt Test runs this before the other test functions, wherever it is declared. The files made
    // here are what the attachment rows refer to by name.
    void initTestCase()
    {
        m_req = QFileInfo(m_dir.filePath("prop_req")).absoluteFilePath();
        QVERIFY(QDir().mkpath(m_req + "/sub"));
        QImage img(4, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(m_req + "/pic.png"));
        QVERIFY(img.save(m_req + "/sub/inner.png"));
        // A real picture, so a row that reaches for it fails because of where it lies and not
        // because it can't be decoded.
        QVERIFY(img.save(m_dir.filePath("outside.png")));
        // The opposite case: the path is fine and only the decoding fails.
        QFile notPicture(m_req + "/fake.png");
        QVERIFY(notPicture.open(QIODevice::WriteOnly));
        notPicture.write("not a picture");
        notPicture.close();
        // Link targets are absolute, because a relative one would be looked up from the folder
        // that holds the link.
        QVERIFY(QFile::link(m_dir.filePath("outside.png"), m_req + "/out-link.png"));
        QVERIFY(QFile::link(m_req + "/pic.png", m_req + "/in-link.png"));
        // Both this folder link and in-link.png end inside the request folder, so their refusal
        // shows that the link itself is the reason, not its destination.
        QVERIFY(QFile::link(m_req + "/sub", m_req + "/sublink"));
    }

    // Rows are listed in the order the parser must return them. Subgroups and images are listed
    // sorted, because documents() sorts what it gets before comparing.
    void documents_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("schema");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("subgroups"); // "title:label=text|label=text"
        QTest::addColumn<QStringList>("images");    // "group/name"

        // An empty data object is a success with nothing to show, not an error.
        QTest::newRow("structured, empty data") << QByteArray(R"({"result_schema":1,"data":{}})") << 1 << QString()
                                                << Rows{} << QStringList{} << QStringList{};
        // The marker must be a JSON number. The string "1" gives the same error as a wrong number,
        // while 1.0 in the array row below passes and the check moves on to data.
        QTest::newRow("marker as a string") << QByteArray(R"({"result_schema":"1","data":{"a":1}})") << 1
                                            << QStringLiteral("result_schema:1 requires a result_schema marker")
                                            << Rows{} << QStringList{} << QStringList{};
        QTest::newRow("marker 2") << QByteArray(R"({"result_schema":2,"data":{}})") << 1
                                  << QStringLiteral("result_schema:1 requires a result_schema marker") << Rows{}
                                  << QStringList{} << QStringList{};
        QTest::newRow("data as an array")
            << QByteArray(R"({"result_schema":1.0,"data":[]})") << 1
            << QStringLiteral("result_schema:1 requires a data object") << Rows{} << QStringList{} << QStringList{};
        // 2^53 is written out in full, while 1e300 keeps its exponent. The list f drops its null
        // and joins the rest as "1, x, False". A wrapped null (h) still makes an empty row, but a
        // bare null (j) or a wrapper without a value (k) makes none. The type is case-sensitive,
        // so "IMAGE" stays text.
        QTest::newRow("value texts")
            << QByteArray(R"({"result_schema":1,"data":{"a":1024,"b":1.5,"c":9007199254740992,"d":1e300,
                 "e":true,"f":[1,"x",null,false],"g":{"value":3},"h":{"type":"","value":null},
                 "i":{"type":"IMAGE","value":"pic.png"},"j":null,"k":{"type":"text"}}})")
            << 1 << QString() << Rows{{"a", "1024"},   {"b", "1.5"},  {"c", "9007199254740992"},
                                      {"d", "1e+300"}, {"e", "True"}, {"f", "1, x, False"},
                                      {"g", "3"},      {"h", ""},     {"i", "pic.png"}}
            << QStringList{} << QStringList{};
        // In s, the rows z and a keep their array order; the empty object, the bare 5 and the
        // nested object n add nothing, and p goes to the pictures. The subgroup "only" is kept
        // although its single member is a picture and it has no rows.
        QTest::newRow("subgroups, array keeps order, pictures apart")
            << QByteArray(R"({"result_schema":1,"data":{"s":{"value":[{"z":1},{"a":2},{},5,{"p":{"type":"image",
                 "value":"sub/inner.png"}},{"n":{"value":{"x":1}}}]},"t":{"value":{"b":2,"a":null}},"only":{"value":
                 [{"q":{"type":"image","value":"pic.png"}}]}}})")
            << 1 << QString() << Rows{} << QStringList{"only:", "s:z=1|a=2", "t:b=2"} << QStringList{"only/q", "s/p"};
        // A refused picture is dropped without an error and without a text row in its place, so
        // the other members still count. The group of a top-level picture is empty, hence "/ok".
        QTest::newRow("attachments: escapes and links are rejected")
            << QByteArray(R"({"result_schema":1,"data":{"ok":{"type":"image","value":"pic.png"},
                 "up":{"type":"image","value":"../outside.png"},"abs":{"type":"image","value":")" +
                          QFile::encodeName(m_dir.filePath("outside.png")) + R"("},
                 "empty":{"type":"image","value":""},"num":{"type":"image","value":3},
                 "outlink":{"type":"image","value":"out-link.png"},"inlink":{"type":"image","value":"in-link.png"},
                 "viadir":{"type":"image","value":"sublink/inner.png"},"notpic":{"type":"image","value":"fake.png"},
                 "missing":{"type":"image","value":"nope.png"}}})")
            << 1 << QString() << Rows{} << QStringList{} << QStringList{"/ok"};
        // Without the schema, result_schema is an ordinary value and becomes a row. Rows come out
        // by name, n before result_schema although written after it. Nulls and the object nested
        // inside grp are left out.
        QTest::newRow("flat form")
            << QByteArray(R"({"result_schema":1,"n":2,"grp":{"x":"y","o":{"k":1},"nul":null},"z":null})") << 0
            << QString() << Rows{{"n", "2"}, {"result_schema", "1"}} << QStringList{"grp:x=y"} << QStringList{};
        // Valid JSON that isn't an object counts as empty output, unlike the next row, where
        // parsing itself fails and Qt's own error text ends the message.
        QTest::newRow("top-level array") << QByteArray("[1,2]") << 0 << QStringLiteral("property output is empty")
                                         << Rows{} << QStringList{} << QStringList{};
        QTest::newRow("empty document") << QByteArray("") << 0
                                        << QStringLiteral("property output is not valid JSON: illegal value") << Rows{}
                                        << QStringList{} << QStringList{};
        QTest::newRow("repeated names keep the last") << QByteArray(R"({"b":1,"a":2,"b":3})") << 0 << QString()
                                                      << Rows{{"a", "2"}, {"b", "3"}} << QStringList{} << QStringList{};
    }

    void documents()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, schema);
        QFETCH(QString, error);
        QFETCH(Rows, rows);
        QFETCH(QStringList, subgroups);
        QFETCH(QStringList, images);
        const PropertyScriptResult r = parse(json, schema);
        // Compared first, since a failed QCOMPARE leaves the function: an unexpected error is then
        // reported by its text and not as missing rows.
        QCOMPARE(r.error, error);
        QCOMPARE(r.rows, rows);
        QStringList subs;
        // Each subgroup is flattened to one string without sorting its rows, so their order is
        // still checked; only the order of the subgroups is evened out below.
        for (const auto& [title, subRows] : r.subgroups) {
            QStringList parts;
            for (const auto& [label, text] : subRows)
                parts << label + "=" + text;
            subs << title + ":" + parts.join('|');
        }
        subs.sort();
        QCOMPARE(subs, subgroups);
        QStringList pics;
        for (const auto& [group, name, image] : r.images) {
            // Having a name is not enough: the picture must have been decoded.
            QVERIFY(!image.isNull());
            pics << group + "/" + name;
        }
        pics.sort();
        QCOMPARE(pics, images);
    }

    // In documents() a refused attachment is merely absent. These rows call the resolver directly
    // to tell the refusals apart.
    void attachmentReasons_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("inside") << "sub/inner.png" << QString();
        QTest::newRow("dots out") << "../outside.png"
                                  << "attachment escapes the request directory: ../outside.png";
        // An empty value resolves to the request folder itself, which is refused like a path
        // outside it, and the message ends right after the colon and space.
        QTest::newRow("the folder itself") << ""
                                           << "attachment escapes the request directory: ";
        QTest::newRow("nothing there") << "nope.png"
                                       << "attachment does not resolve: nope.png";
        QTest::newRow("link to outside") << "out-link.png"
                                         << "attachment traverses a reparse point: out-link.png";
        QTest::newRow("link inside") << "in-link.png"
                                     << "attachment traverses a reparse point: in-link.png";
        QTest::newRow("through a linked folder") << "sublink/inner.png"
                                                 << "attachment traverses a reparse point: sublink/inner.png";
    }

    void attachmentReasons()
    {
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QString why;
        const QString path = resolveAttachmentPath(m_req, value, &why);
        QCOMPARE(why, reason);
        // A path comes back exactly when no reason is given.
        QCOMPARE(path.isEmpty(), !reason.isEmpty());
    }

    void bounds()
    {
        // A document past the cap is refused without being parsed.
        QByteArray big = "{\"a\":\"" + QByteArray(glim_plugin::property_format::kMaxDocumentBytes, 'x') + "\"}";
        // The text alone fills the cap, and the 8 bytes of braces, name and quotes around it push
        // the document over.
        QVERIFY(parse(big, 0).error.startsWith("property output is larger than"));
        // Rows are capped however many the plug-in writes.
        QByteArray many = "{";
        // Names are numbered because repeated ones would collapse into one row and the count might
        // never reach the cap.
        for (int i = 0; i < glim_plugin::property_format::kMaxRows + 50; ++i)
            many += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":1";
        many += "}";
        QCOMPARE(parse(many, 0).rows.size(), glim_plugin::property_format::kMaxRows);
        // A picture whose header claims more pixels than the cap is not decoded.
        {
            // 9000 x 8000 is 72,000,000 pixels, over the 67,108,864 one result may hold. At one
            // bit per pixel the test itself needs only about 9 MB for it.
            QImage wide(9000, 8000, QImage::Format_Mono);
            wide.fill(0);
            QVERIFY(wide.save(m_req + "/huge.png"));
        }
        const PropertyScriptResult r =
            parse(R"({"result_schema":1,"data":{"h":{"type":"image","value":"huge.png"}}})", 1);
        // Too large a picture is left out like any other refused attachment; the document still
        // succeeds.
        QVERIFY(r.error.isEmpty());
        QVERIFY(r.images.isEmpty());
        // A small picture in a file of the byte cap is read; one byte more and the file is not opened as a picture,
        // whatever it holds.
        QFile small(m_req + "/pic.png");
        QVERIFY(small.open(QIODevice::ReadOnly));
        const QByteArray png = small.readAll();
        for (const qint64 size :
             {glim_plugin::property_format::kMaxPictureBytes, glim_plugin::property_format::kMaxPictureBytes + 1}) {
            QFile padded(m_req + "/padded.png");
            // Truncating drops the previous round's padding before the picture is written again.
            QVERIFY(padded.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(padded.write(png) == png.size());
            // Growing the file adds bytes after the end of the PNG data, where a decoder has
            // already stopped. The picture stays readable, so only the file size can decide the
            // outcome.
            QVERIFY(padded.resize(size));
            padded.close();
            const PropertyScriptResult p =
                parse(R"({"result_schema":1,"data":{"p":{"type":"image","value":"padded.png"}}})", 1);
            QVERIFY(p.error.isEmpty());
            QCOMPARE(p.images.size(), size <= glim_plugin::property_format::kMaxPictureBytes ? 1 : 0);
        }
        QVERIFY(QFile::remove(m_req + "/padded.png"));
    }
};

GLIM_TEST_CLASS(TestPropertyResult)
#include "tst_propertyresult.moc"
