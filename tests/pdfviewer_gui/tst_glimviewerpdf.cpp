// GlimViewer on a real multi-page PDF from a Debian package, driven by keys as a person would: the outline, the
// thumbnails, a search hit, the dark colour mode and the page overview, each kept as a screenshot; then the
// overview's helper process is killed and the viewer reports it once and carries on.
#include "../pdf/pdftestdocs.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace {

// Helper processes started by pid, with their command lines.
QList<QPair<qint64, QString>> helpersOf(qint64 parent)
{
    // Scans /proc on every call, so the result is a snapshot: a helper may start or end right
    // after it, and callers poll instead of trusting one answer.
    QList<QPair<qint64, QString>> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        // Process directories have purely numeric names; the other entries of /proc fail the
        // conversion and are skipped.
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        // A process can end between the directory listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or a ')', so the split
        // starts after the last one. "42 (glimpdfhelper) S 7 ..." leaves "S", "7", ..., which puts
        // the parent pid at index 1.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLongLong() != parent || !text.contains("(glimpdfhelper)"))
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(e));
        cmd.open(QIODevice::ReadOnly);
        // The arguments in cmdline are separated by NUL bytes; spaces make the line searchable as
        // one string.
        out.append({pid, QString::fromUtf8(cmd.readAll().replace('\0', ' '))});
    }
    return out;
}

// Pixels that differ between two grabs of one size; all of them when the sizes differ.
qint64 changedPixels(const QImage& a, const QImage& b)
{
    // A null image has no pixels of its own, so against a real grab the result is the full size of
    // that grab. settled() relies on this for its first round and for an empty `before`.
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return qint64(std::max(a.width() * a.height(), b.width() * b.height()));
    // One common 32-bit format lets the rows be compared as QRgb values, whatever format the grabs
    // came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            n += p[col] != q[col];
    }
    return n;
}

// Share of dark samples within r, from 0.0 to 1.0, taking every fourth pixel of every fourth row.
// r is in image coordinates and has to lie inside the image; an empty r gives 0.0.
double darkShare(const QImage& img, const QRect& r)
{
    int dark = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4) {
        for (int x = r.left(); x <= r.right(); x += 4) {
            ++all;
            dark += qGray(img.pixel(x, y)) < 128;
        }
    }
    return all ? double(dark) / all : 0.0;
}

} // namespace

// Both tests run GlimViewer as a separate process and judge it from outside, by its windows, its
// log, its screenshots and its entries in /proc.
class TestGlimViewerPdf : public QObject {
    Q_OBJECT
private slots:
    void realDocumentByKeys()
    {
        const QString pdf = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
        if (!QFile::exists(pdf))
            QSKIP("libtasn1-doc is not installed");
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), pdf});
        viewer.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        QString xid;
        QTRY_VERIFY_WITH_TIMEOUT(!(xid = glimtest::firstVisibleWindow(viewer.pid())).isEmpty(), 20000);
        const auto logText = glimtest::glimLogText;
        // The log is awaited in stages after the window appears, so that the first screenshot is
        // not taken before the document and its bookmarks have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("CT_PostLoaded"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("sending bookmarks"), 30000);

        // Read once and used for the grabs and the click below, so the window must keep its place
        // and size for the whole test.
        const QRect area = glimtest::windowGeometry(xid);
        const int x = area.x(), y = area.y(), w = area.width(), h = area.height();
        QVERIFY(w > 300 && h > 300);
        const QString shots = glimtest::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        auto grab = [&](const QString& name) {
            const QString file = shots + QStringLiteral("/glimviewer-pdf-") + name + QStringLiteral(".png");
            return glimtest::grabScreenArea(area, file);
        };
        // A shot once two grabs in a row agree and differ from `before`; a blinking text cursor is no change.
        constexpr qint64 kNoise = 400;
        // Polls until the window is both still and changed. The first round cannot succeed,
        // because `last` is null and then counts as fully different. Each round writes over the
        // same file, so the final grab is what stays on disk; after 60 seconds without success the
        // result is a null image.
        auto settled = [&](const QString& name, const QImage& before) {
            QImage last;
            bool ok = glimtest::waitUntil(
                [&] {
                    const QImage now = grab(name);
                    const bool same =
                        !now.isNull() && changedPixels(now, last) < kNoise && changedPixels(now, before) >= kNoise;
                    last = now;
                    return same;
                },
                60000);
            return ok ? last : QImage();
        };
        auto key = [](const QString& k) {
            return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), k}) == 0;
        };
        // Relative to the grab, not to the screen, so x and y are left out. In a window of 1000 by
        // 800 this is 500 by 600 pixels from (100, 100).
        const QRect pageArea(w / 10, h / 8, w / 2, h * 3 / 4);

        // Nothing to differ from yet: with a null `before` only the stillness counts.
        const QImage outline = settled(QStringLiteral("outline"), QImage());
        QVERIFY2(!outline.isNull(), "outline");
        // Focus the pages with a click, then the keys of the viewer.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(x + w / 3), QString::number(y + h / 2),
                                    QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        // Each stage passes the previous picture on, which proves that the click or key had a
        // visible effect, not merely that xdotool ran.
        const QImage selected = settled(QStringLiteral("selected"), outline);
        QVERIFY2(!selected.isNull(), "selected");
        QVERIFY(key(QStringLiteral("v")));
        const QImage thumbnails = settled(QStringLiteral("thumbnails"), selected);
        QVERIFY2(!thumbnails.isNull(), "thumbnails");
        QVERIFY(key(QStringLiteral("ctrl+f")));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ASN")}), 0);
        const QImage search = settled(QStringLiteral("search-hit"), thumbnails);
        QVERIFY2(!search.isNull(), "search");
        // Leaves the search first, since the next key is a plain letter and the search field takes
        // typed text.
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(key(QStringLiteral("d")));
        QImage dark;
        // The condition is evaluated again on each poll, so `dark` ends up holding the grab that
        // passed and serves as `before` for the overview.
        QTRY_VERIFY_WITH_TIMEOUT(darkShare(dark = grab(QStringLiteral("dark")), pageArea) > 0.5, 30000);

        QVERIFY(key(QStringLiteral("ctrl+g")));
        QList<QPair<qint64, QString>> overview;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                overview = helpersOf(viewer.pid());
                // The helpers share one program name; the word "Overview" on the command line
                // tells this one apart.
                overview.removeIf([](const auto& p) { return !p.second.contains(QLatin1String("Overview")); });
                return overview.size() == 1;
            }(),
            30000);
        // Waits for a still picture before the kill, so that the helper dies after the overview
        // has been drawn.
        QVERIFY2(!settled(QStringLiteral("overview"), dark).isNull(), "overview");

        // The overview's helper dies: the viewer notes it once and goes on.
        auto failures = [&] {
            // Counts log lines afresh on each call. The zero checked before the kill makes the
            // later 1 belong to it.
            int n = 0;
            for (const QByteArray& line : logText().split('\n'))
                n += line.contains("page overview failed to load");
            return n;
        };
        QCOMPARE(failures(), 0);
        // SIGKILL cannot be caught, so the helper gets no chance to say goodbye and the viewer has
        // to notice the loss by itself.
        QVERIFY(glimtest::holdFound(overview.first().first, QStringLiteral("glimpdfhelper")).signal(SIGKILL));
        QTRY_COMPARE_WITH_TIMEOUT(failures(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // A dead child that has not been collected keeps its entry in /proc, with the same
                // parent. The pid therefore leaves the list only once the viewer has reaped it.
                for (const auto& p : helpersOf(viewer.pid()))
                    if (p.first == overview.first().first)
                        return false;
                return true;
            }(),
            30000);
        QVERIFY(viewer.isRunning());
        // Leaving and reopening the overview starts a fresh helper.
        QVERIFY(key(QStringLiteral("ctrl+g")));
        QVERIFY(key(QStringLiteral("ctrl+g")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Comparing the pid as well as the name makes sure that a new process was started.
                for (const auto& p : helpersOf(viewer.pid()))
                    if (p.second.contains(QLatin1String("Overview")) && p.first != overview.first().first)
                        return true;
                return false;
            }(),
            30000);
        // Still one: neither closing nor reopening the overview has logged another failure.
        QCOMPARE(failures(), 1);
    }

    // A damaged file goes to the property page, and the toast saying why stays over it.
    void damagedFileSaysWhy()
    {
        const QString path = glimtest::privateRoot() + QStringLiteral("/damaged.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The header looks like a PDF but no objects follow, so the file is found and opened, and
        // it is the loading that fails.
        f.write("%PDF-1.7\nthis is where the document should have been\n");
        f.close();
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), path});
        viewer.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        // Two windows: the property page and a toast a line high.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QStringList ids = glimtest::visibleWindows(viewer.pid());
                for (const QString& id : ids) {
                    const int height = glimtest::windowGeometry(id).height();
                    // A visible window less than 100 pixels high is taken for the toast; requiring
                    // two windows in total means that the property page is up at the same time.
                    if (height > 0 && height < 100)
                        return ids.size() >= 2;
                }
                return false;
            }(),
            30000);
        QVERIFY(glimtest::glimLogText().contains("onLoadFailed"));
        QVERIFY(viewer.isRunning());
    }
};

GLIM_TEST_CLASS(TestGlimViewerPdf)
#include "tst_glimviewerpdf.moc"
