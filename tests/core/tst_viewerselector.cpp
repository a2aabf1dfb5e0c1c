/*
 * Tests how a file is given a viewer type: by suffix, by a suffix detected from content, by a MIME
 * fallback, or by the user's last choice. A manager with the built-in viewers is created once and
 * stays alive for the whole class, because the selector's static calls draw their candidates and
 * priorities from it. A folder of small sample files supplies the content, many of them without a
 * suffix so that detection has work to do. Settings steer most decisions, so they are put back to
 * a fixed state before each test row. The choice test at the end runs these parts together.
 */
#include "coretestsupport.h"

#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "platform/placeholder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Written once without a suffix and once as photo.PNG, so the same content serves both the
// detection case and the plain suffix case.
const QByteArray kPng =
    QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082");

} // namespace

class TstViewerSelector : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Held as a pointer so that the manager is created in initTestCase and ended in
    // cleanupTestCase, not with the test object.
    std::unique_ptr<ViewerManager> m_manager;

    QString write(const QString& name, const QByteArray& data)
    {
        return glimtest::writeTestFile(m_dir.filePath(name), data);
    }

    // The state each test starts from: viewers and detection switched on, cloud files blocked, no
    // disabled types and no remembered choice.
    static void resetSettings()
    {
        coretest::setIni("Others/disabled_types", QStringList{});
        coretest::setIni("Others/type_detecting", true);
        coretest::setIni("Others/load_cloud_files", false);
        coretest::setIni("Folder/load_dir_contens", true);
        // A string is not the map type the selector stores, so it reads as an empty map.
        coretest::setIni("Others/multiviewer_map", QString());
        for (const char* k : {"PDF/enabled", "Text/enabled", "Media/enabled", "Folder/enabled", "WebView/enabled",
                              "Image/enabled", "SystemViewer/enabled"})
            coretest::setIni(k, true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(coretest::settings());
        m_manager = std::make_unique<ViewerManager>();
        QVERIFY(m_manager->loadBuiltInOnly(nullptr));
        // The names without a dot have no suffix, so their type can come from the content alone.
        // Just enough bytes are written for a MIME lookup; these are not complete documents.
        write("doc", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n");
        write("pic", kPng);
        write("page", "<!DOCTYPE html>\n<html><head><title>x</title></head><body>hi</body></html>\n");
        // The length is given explicitly, and the zero bytes after the signature are padding, so
        // this is recognised as a zip without being one that could be opened.
        write("zipped", QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0'));
        write("notes", "just some plain words\nand a second line\n");
        write("blob", QByteArray::fromHex("00ff13377f0102fefd0000ab") + QByteArray(64, '\x01'));
        write("photo.PNG", kPng);
        write("notes.MD", "# title\n");
        write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        // The content is of no use for detection, so a Media result for this file has to come from
        // its suffix.
        write("movie.mkv", "x");
        // A directory whose name ends like a document, to show that the suffix of a directory is
        // ignored.
        QDir(m_dir.path()).mkdir("folder.pdf");
    }
    // Qt Test calls this before each data row as well, so a test may change settings and leave
    // them changed.
    void init() { resetSettings(); }
    void cleanupTestCase()
    {
        resetSettings();
        // Ends the manager behind the static calls, so that it does not stay alive after this
        // class.
        m_manager.reset();
    }

    void disabledTypes_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("disabled");
        // An entry loses one leading dot and case is ignored, so ".md" becomes "md" and equals
        // "MD" in small letters.
        QTest::newRow("dot and case") << QStringList{".md"} << "MD" << true;
        QTest::newRow("case") << QStringList{"MD"} << "md" << true;
        // One dot is removed and no more: "..md" becomes ".md", which is not "md".
        QTest::newRow("two dots") << QStringList{"..md"} << "md" << false;
        QTest::newRow("not trimmed") << QStringList{" md"} << "md" << false;
        QTest::newRow("empty entry matches no suffix") << QStringList{""} << "" << true;
        // The dot is removed and an empty entry remains, which equals the empty suffix. A file
        // without a suffix therefore counts as disabled.
        QTest::newRow("lone dot matches no suffix") << QStringList{"."} << "" << true;
        QTest::newRow("other") << QStringList{"png", ".txt"} << "md" << false;
        QTest::newRow("nothing stored") << QStringList{} << "md" << false;
    }
    void disabledTypes()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, suffix);
        QFETCH(bool, disabled);
        coretest::setIni("Others/disabled_types", entries);
        QCOMPARE(ViewerSelector::isTypeDisabled(suffix), disabled);
    }

    void suffixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("detect");
        QTest::addColumn<QString>("suffix");
        // An existing suffix is used in small letters, and the content is not looked at.
        QTest::newRow("capital suffix") << "photo.PNG" << false << "png";
        QTest::newRow("folder named like a file") << "folder.pdf" << false << "";
        QTest::newRow("pdf content") << "doc" << true << "pdf";
        QTest::newRow("png content") << "pic" << true << "png";
        // Detection is wanted here but yields only the general binary type, and that must not be
        // turned into a suffix.
        QTest::newRow("no suffix for octet-stream") << "blob" << true << "";
    }
    void suffixes()
    {
        QFETCH(QString, name);
        QFETCH(bool, detect);
        QFETCH(QString, suffix);
        const QFileInfo file(m_dir.filePath(name));
        QCOMPARE(ViewerSelector::shouldDetectType(file), detect);
        QCOMPARE(ViewerSelector::getEffectiveSuffix(file), suffix);
        // With the setting off, detection is refused for each row, including those that wanted it
        // a moment ago. init switches it back on.
        coretest::setIni("Others/type_detecting", false);
        QVERIFY(!ViewerSelector::shouldDetectType(file));
    }

    void mimeFallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("pdf") << "doc"
                             << "PDF";
        QTest::newRow("image") << "pic"
                               << "Image";
        // HTML also counts as plain text in the MIME hierarchy, so the more specific match has to
        // win over the text one.
        QTest::newRow("html, not text") << "page"
                                        << "HTML";
        QTest::newRow("zip archive") << "zipped"
                                     << "Folder";
        QTest::newRow("plain text") << "notes"
                                    << "Text";
        QTest::newRow("nothing fits") << "blob"
                                      << "Unknown";
        QTest::newRow("folder") << "folder.pdf"
                                << "Folder";
    }
    void mimeFallback()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        coretest::LogCapture log;
        QCOMPARE(ViewerSelector::detect4Unknown(QFileInfo(m_dir.filePath(name))), type);
        // The log line is written only when a type was found; a file that nothing fits leaves
        // none.
        QCOMPARE(log.contains("detect4Unknown"), type != QLatin1String("Unknown"));
        // An exact count, so adding or removing a MIME rule has to be followed here.
        QCOMPARE(ViewerSelector::mimeRules().size(), 23);
    }

    // An empty key stands for a type without a switch, which can never be reported as disabled.
    void switches_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        // The setting is named differently from the viewer type here, so the key cannot be built
        // from the type name.
        QTest::newRow("HTML") << "HTML"
                              << "WebView/enabled";
        QTest::newRow("PDF") << "PDF"
                             << "PDF/enabled";
        QTest::newRow("system") << "Plugin_System"
                                << "SystemViewer/enabled";
        QTest::newRow("converter has none") << "Plugin_Convert"
                                            << "";
        QTest::newRow("Unknown has none") << "Unknown"
                                          << "";
        // Type names are compared with case, so "pdf" is not the PDF viewer and has no switch.
        QTest::newRow("lower-case name has none") << "pdf"
                                                  << "";
    }
    void switches()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        // Switches everything off first and then turns just the one key on again. If a type were
        // tied to a different key, it would still be disabled at the last check.
        for (const char* k : {"PDF/enabled", "Text/enabled", "Media/enabled", "Folder/enabled", "WebView/enabled",
                              "Image/enabled", "SystemViewer/enabled"})
            coretest::setIni(k, false);
        QCOMPARE(ViewerSelector::isViewerDisabled(type), !key.isEmpty());
        if (!key.isEmpty()) {
            coretest::setIni(key.toLatin1().constData(), true);
            QVERIFY(!ViewerSelector::isViewerDisabled(type));
        }
    }

    // With nothing stored, the first entry of the extension's list in the table is the default.
    // txt is not in the table, so its answer is empty.
    void lastChoice()
    {
        QCOMPARE(ViewerSelector::getLastViewer4Ext("SVG"), QStringLiteral("Image"));
        QCOMPARE(ViewerSelector::getLastViewer4Ext("md"), QStringLiteral("HTML"));
        QVERIFY(ViewerSelector::getLastViewer4Ext("txt").isEmpty());
        QVERIFY(ViewerSelector::isMultiViewerExt("HTML"));
        QVERIFY(!ViewerSelector::isMultiViewerExt("txt"));
        // The table has its own order: for svg, Text comes before HTML here, although HTML has the
        // higher priority in the registry.
        QCOMPARE(ViewerSelector::multiViewerTable().value("svg"), (QStringList{"Image", "Text", "HTML"}));
        QCOMPARE(ViewerSelector::multiViewerTable().value("mht"), (QStringList{"HTML", "Text"}));
        // The suffix is stored in small letters, so a choice saved for "SVG" is found again under
        // "svg".
        ViewerSelector::setLastViewer4Ext("SVG", "Text");
        QCOMPARE(ViewerSelector::getLastViewer4Ext("svg"), QStringLiteral("Text"));
        ViewerSelector::setLastViewer4Ext("md", "Text");
        const auto map = coretest::getIni("Others/multiviewer_map").value<QHash<QString, QString>>();
        // The svg entry is still there after the one for md was saved, so saving adds to the
        // stored map and does not replace it.
        QCOMPARE(map.value("svg"), QStringLiteral("Text"));
        QCOMPARE(map.value("md"), QStringLiteral("Text"));
        // Any other stored type reads as an empty map.
        coretest::setIni("Others/multiviewer_map", QStringLiteral("junk"));
        QCOMPARE(ViewerSelector::getLastViewer4Ext("svg"), QStringLiteral("Image"));
    }

    void fallbackList_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("warned");
        // If the failed type is in the list, what follows it is kept. Everything before it has
        // already had its turn.
        QTest::newRow("after the failed one") << QStringList{"PDF", "Text"} << "PDF" << QStringList{"Text"} << false;
        // Nothing follows the last entry, so the list is empty and the fallback chain ends.
        QTest::newRow("last one failed") << QStringList{"Image", "HTML", "Text"} << "Text" << QStringList{} << false;
        // Image is not in its own place here, or it would be cut there.
        QTest::newRow("not among them: lower only") << QStringList{"PDF", "Media", "Image", "Folder", "Text"} << "Image"
                                                    << QStringList{"Folder", "Text"} << false;
        // An unknown viewer has priority -1, and keeping only lower ones would leave nothing. The
        // whole list is returned instead, with a warning in the log.
        QTest::newRow("unregistered type")
            << QStringList{"PDF", "Text"} << "Nope" << QStringList{"PDF", "Text"} << true;
        // An empty list comes back empty without a warning, although the type is unknown.
        QTest::newRow("empty") << QStringList{} << "Nope" << QStringList{} << false;
    }
    void fallbackList()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, failed);
        QFETCH(QStringList, expected);
        QFETCH(bool, warned);
        coretest::LogCapture log;
        QCOMPARE(ViewerSelector::removeHigherPriorityViewers(candidates, failed), expected);
        QCOMPARE(log.contains("getViewerPriority =="), warned);
    }

    void choice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("by suffix") << "movie.mkv"
                                   << ""
                                   << "Media"
                                   << "mkv";
        // The suffix is still reported when the type is refused, so the caller can name it.
        QTest::newRow("suffix switched off") << "movie.mkv"
                                             << "disable mkv"
                                             << "Unknown"
                                             << "mkv";
        QTest::newRow("viewer switched off, no other") << "movie.mkv"
                                                       << "Media off"
                                                       << "Unknown"
                                                       << "mkv";
        QTest::newRow("detected suffix") << "doc"
                                         << ""
                                         << "PDF"
                                         << "pdf";
        // The suffix stays empty because detection is off, yet the MIME fallback still looks at
        // the content and finds PDF.
        QTest::newRow("detection off, MIME fallback") << "doc"
                                                      << "no detect"
                                                      << "PDF"
                                                      << "";
        QTest::newRow("detected but nothing") << "blob"
                                              << ""
                                              << "Unknown"
                                              << "";
        QTest::newRow("multi-viewer default") << "drawing.svg"
                                              << ""
                                              << "Image"
                                              << "svg";
        QTest::newRow("last choice") << "drawing.svg"
                                     << "last Text"
                                     << "Text"
                                     << "svg";
        // A remembered viewer that is switched off is passed over, and the table's default, Image,
        // is used.
        QTest::newRow("last choice switched off") << "drawing.svg"
                                                  << "last Text, Text off"
                                                  << "Image"
                                                  << "svg";
        // Media does not handle svg, so a remembered choice outside the candidates is ignored.
        QTest::newRow("last choice not a candidate") << "drawing.svg"
                                                     << "last Media"
                                                     << "Image"
                                                     << "svg";
        QTest::newRow("capital suffix, multi") << "notes.MD"
                                               << ""
                                               << "HTML"
                                               << "md";
        QTest::newRow("folder") << "folder.pdf"
                                << ""
                                << "Folder"
                                << "";
        // The Folder switch does not apply to a real directory; the setting for folder contents in
        // the next row is the one that does.
        QTest::newRow("folder, viewer switched off") << "folder.pdf"
                                                     << "Folder off"
                                                     << "Folder"
                                                     << "";
        QTest::newRow("folder contents off") << "folder.pdf"
                                             << "no dir contents"
                                             << "Unknown"
                                             << "";
        QTest::newRow("cloud placeholder blocked") << "cloud.pdf"
                                                   << "cloud"
                                                   << "Unknown"
                                                   << "";
        QTest::newRow("cloud placeholder allowed") << "cloud.pdf"
                                                   << "cloud, allowed"
                                                   << "PDF"
                                                   << "pdf";
    }
    void choice()
    {
        QFETCH(QString, name);
        QFETCH(QString, setup);
        QFETCH(QString, type);
        QFETCH(QString, suffix);
        // The setup text is searched for key phrases, so one row can combine several, as "last
        // Text, Text off" does. An empty text changes nothing.
        if (setup.contains("disable mkv"))
            coretest::setIni("Others/disabled_types", QStringList{".MKV"});
        if (setup.contains("Media off"))
            coretest::setIni("Media/enabled", false);
        if (setup.contains("no detect"))
            coretest::setIni("Others/type_detecting", false);
        if (setup.contains("last Text"))
            ViewerSelector::setLastViewer4Ext("svg", "Text");
        if (setup.contains("last Media"))
            ViewerSelector::setLastViewer4Ext("svg", "Media");
        if (setup.contains("Text off"))
            coretest::setIni("Text/enabled", false);
        if (setup.contains("Folder off"))
            coretest::setIni("Folder/enabled", false);
        if (setup.contains("no dir contents"))
            coretest::setIni("Folder/load_dir_contens", false);
        if (setup.contains("cloud")) {
            // The file has to exist before the attribute can be set on it. Where the file system
            // does not support that, the row is skipped and not failed.
            write(name, "%PDF-1.4\n");
            if (!glim::platform::setPlaceholderAttribute(m_dir.filePath(name), true))
                QSKIP("extended attributes are not available here");
        }
        if (setup.contains("allowed"))
            coretest::setIni("Others/load_cloud_files", true);
        QString got;
        // Starts as false so that the last check also holds when the selector leaves it untouched.
        bool cloud = false;
        QCOMPARE(ViewerSelector::chooseViewerType(QFileInfo(m_dir.filePath(name)), &got, &cloud), type);
        // For Unknown with an empty expected suffix the reported one is not compared, so those
        // rows leave it open.
        if (type != QLatin1String("Unknown") || !suffix.isEmpty())
            QCOMPARE(got, suffix);
        // The flag is set only when a placeholder was actually blocked. With cloud files allowed
        // it stays false, though the file carries the same attribute.
        QCOMPARE(cloud, setup == QLatin1String("cloud"));
    }
};

GLIM_TEST_CLASS(TstViewerSelector)
#include "tst_viewerselector.moc"
