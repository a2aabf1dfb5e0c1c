// The information panel's rows for archive entries and local files, its hidden state, and the git badge column
// of the row delegate.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/diritemdelegate.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/dirs/gitstatus.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace dirstest;

namespace {

QString valueOf(DirColumnViewInfoWnd& panel, const char* key)
{
    auto* label = panel.findChild<QLabel*>(QStringLiteral("label_r_") + QLatin1String(key));
    return label ? removeZeroWidthSpaces(label->text()) : QStringLiteral("<none>");
}

// Asks isHidden() rather than isVisible(), because isVisible() is also false while a parent is off
// screen, whatever the row's own state. A row that doesn't exist counts as not shown.
bool rowShown(DirColumnViewInfoWnd& panel, const char* key)
{
    auto* row = panel.findChild<QWidget*>(QStringLiteral("wnd_container_") + QLatin1String(key));
    return row && !row->isHidden();
}

// Name has to stay first, since archiveEntryRows() looks entries up by their display text in
// column 0.
QList<std::pair<TreeModelCol, QString>> archiveColumns()
{
    return {{TreeModelCol::Name, QStringLiteral("Name")},
            {TreeModelCol::Size, QStringLiteral("Size")},
            {TreeModelCol::Packed, QStringLiteral("Packed")},
            {TreeModelCol::Ratio, QStringLiteral("Ratio")},
            {TreeModelCol::Modified, QStringLiteral("Modified")}};
}

} // namespace

// Each test builds a small node tree in memory, puts it in a TreeModel and hands the model's
// indexes to the panel or the delegate. The class holds no state, so the tests don't depend on
// each other's order.
class TestDirPanel : public QObject {
    Q_OBJECT

private slots:
    // The chain lists the names to follow down from the root, and the location is the folder that
    // holds the entry, not the entry itself: docs, then a.txt, gives "/docs".
    void archiveEntryRows_data()
    {
        QTest::addColumn<QStringList>("chain");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("sizeRow");
        QTest::newRow("top-level file") << QStringList{"a.txt"} << "a.txt"
                                        << "/" << true;
        QTest::newRow("nested file") << QStringList{"docs", "a.txt"} << "a.txt"
                                     << "/docs" << true;
        QTest::newRow("folder has no size") << QStringList{"docs"} << "docs"
                                            << "/" << false;
    }
    void archiveEntryRows()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(bool, sizeRow);
        NodeFolderPtr root(new ArchiveFolderNode);
        root->loadState = FolderLoadState::Read;
        // Two files share the name a.txt, so a row that ignored the parent folder would show the
        // wrong location in one of the cases.
        archiveFile(root.data(), QStringLiteral("a.txt"), 1536, 100);
        archiveFile(archiveFolder(root.data(), QStringLiteral("docs")), QStringLiteral("a.txt"), 10, 5);
        TreeModel model;
        model.setRootNode(root, archiveColumns());
        QModelIndex index;
        // Each round searches only the children of the index found before it, starting from the
        // invalid index, which stands for the root. For the nested file, the first round finds
        // docs and the second finds a.txt inside it.
        for (const QString& part : chain) {
            const QModelIndexList hits =
                model.match(model.index(0, 0, index), Qt::DisplayRole, part, 1, Qt::MatchExactly);
            QVERIFY(!hits.isEmpty());
            index = hits.first();
        }
        DirColumnViewInfoWnd panel;
        panel.infoViewState().previewAllowed = false;
        panel.updateInfo(index);
        QVERIFY(!panel.isHidden());
        QCOMPARE(valueOf(panel, "name"), name);
        QCOMPARE(valueOf(panel, "path"), location);
        QCOMPARE(rowShown(panel, "size"), sizeRow);
        QVERIFY(!rowShown(panel, "create"));
        QVERIFY(!rowShown(panel, "access"));
        QVERIFY(!panel.isPreviewPageShown());
    }

    void localFileRowsAndHiding()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f.bin")), QByteArray(1536, 'x')));
        NodeFolderPtr root(new LocalFolderNode);
        root->path = dir.path();
        root->loadState = FolderLoadState::Read;
        localFile(root.data(), QStringLiteral("f.bin"), 1536);
        TreeModel model;
        model.setRootNode(root, localColumns());
        DirColumnViewInfoWnd panel;
        panel.infoViewState().previewAllowed = true;
        panel.updateInfo(model.index(0, 0));
        QCOMPARE(valueOf(panel, "name"), QStringLiteral("f.bin"));
        // The path row names the containing folder, while currentPath() below gives the file
        // itself.
        QCOMPARE(valueOf(panel, "path"), QFileInfo(dir.path()).absoluteFilePath());
        // 1536 bytes is 1.5 × 1024, so with two decimals an English locale gives "1.50 KiB".
        // Formatting the expected text with the system locale keeps the test independent of the
        // decimal separator.
        QCOMPARE(valueOf(panel, "size"), QLocale::system().formattedDataSize(1536, 2, QLocale::DataSizeIecFormat));
        QVERIFY(rowShown(panel, "create") && rowShown(panel, "access"));
        QCOMPARE(panel.currentPath(), dir.filePath(QStringLiteral("f.bin")));
        // The invalid index and a disabled panel hide it.
        panel.updateInfo(QModelIndex());
        QVERIFY(panel.isHidden());
        panel.infoViewState().enabled = false;
        panel.updateInfo(model.index(0, 0));
        QVERIFY(panel.isHidden());
        panel.infoViewState().enabled = true;
        // The index comes from the panel's own state. As an invalid index hides the panel, its
        // being shown here proves that a valid index was still remembered after the call made
        // while it was disabled.
        panel.updateInfo(panel.infoViewState().currentIndex);
        QVERIFY(!panel.isHidden());
    }

    // A picture opens on the preview page unless the user picked the property page; one that can't be read (found
    // out on the pane's task thread) falls back to the property page.
    void previewPage_data()
    {
        QTest::addColumn<bool>("isProperty");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("preview");
        QTest::newRow("preview preferred") << false << false << true;
        QTest::newRow("properties preferred") << true << false << false;
        QTest::newRow("unreadable picture") << false << true << false;
    }
    void previewPage()
    {
        QFETCH(bool, isProperty);
        QFETCH(bool, broken);
        QFETCH(bool, preview);
        ensureViewerTypes();
        QTemporaryDir dir;
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::red);
        // The broken file holds the eight-byte PNG signature and two zero bytes, so it looks like
        // a PNG but has no image data. The explicit length of 10 keeps those zeros, which would
        // otherwise end the string early.
        if (broken)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("p.png")), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)));
        else
            QVERIFY(img.save(dir.filePath(QStringLiteral("p.png"))));
        NodeFolderPtr root(new LocalFolderNode);
        root->path = dir.path();
        root->loadState = FolderLoadState::Read;
        localFile(root.data(), QStringLiteral("p.png"));
        TreeModel model;
        model.setRootNode(root, localColumns());
        DirColumnViewInfoWnd panel;
        panel.infoViewState().previewAllowed = true;
        panel.infoViewState().isProperty = isProperty;
        panel.updateInfo(model.index(0, 0));
        // The failure is found on another thread, so the panel may still be on the preview page at
        // this point and the switch has to be waited for.
        if (broken) {
            QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreviewPageShown(), 30000);
            return;
        }
        QCOMPARE(panel.isPreviewPageShown(), preview);
        QVERIFY(drainZeroTimers());
        // With the property page in front, the pane must not have been given a path at all.
        QCOMPARE(panel.preview()->shownPath().isEmpty(), !preview);
        if (preview)
            QTRY_COMPARE_WITH_TIMEOUT(panel.preview()->shownPage(), DirPreviewPane::Page::Picture, 30000);
    }

    void badgeColumn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("badge");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("modified") << 1 << true;
        QTest::newRow("untracked") << 3 << true;
        QTest::newRow("deleted") << 5 << true;
        QTest::newRow("out of range") << 9 << false;
    }
    void badgeColumn()
    {
        QFETCH(int, status);
        QFETCH(bool, badge);
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        root->loadState = FolderLoadState::Read;
        localFile(root.data(), QStringLiteral("plain.txt"));
        // The marked file is added second and is read below as row 1; the plain one is row 0.
        localFile(root.data(), QStringLiteral("marked.txt"))->gitStatus = GitStatus(status);
        TreeModel model;
        model.setRootNode(root, localColumns());
        QListView view;
        view.setModel(&model);
        DirItemDelegate delegate;
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        QStyledItemDelegate standard;
        const QSize plain = standard.sizeHint(option, model.index(1, 0));
        const QSize marked = delegate.sizeHint(option, model.index(1, 0));
        // The standard delegate measures the same index, so the name's width cancels out and only
        // the space reserved for the badge remains.
        QCOMPARE(marked.width() - plain.width(), badge ? DirItemDelegate::badgeWidth(&view) : 0);
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), standard.sizeHint(option, model.index(0, 0)));

        QImage canvas(200, 24, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        option.rect = QRect(0, 0, 200, 24);
        {
            // The inner scope destroys the painter, which ends the painting before the pixels are
            // read.
            QPainter p(&canvas);
            delegate.paint(&p, option, model.index(1, 0));
        }
        const QColor want = gitStatusColor(GitStatus(status), false);
        bool found = false;
        // Only the strip at the right edge, as wide as the badge, is searched, and the first match
        // ends both loops.
        for (int x = 200 - DirItemDelegate::badgeWidth(&view); x < 200 && !found; ++x)
            for (int y = 0; y < 24 && !found; ++y) {
                const QColor c = canvas.pixelColor(x, y);
                // Adding up the channel differences allows for blended edges: 15 off in each
                // channel makes 45 and matches, 20 off makes 60 and doesn't. The cases without a
                // badge rely on the wanted colour being at least 60 away from the white canvas.
                found = qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) + qAbs(c.blue() - want.blue()) < 60;
            }
        QCOMPARE(found, badge);
    }
};

GLIM_TEST_CLASS(TestDirPanel)
#include "tst_dirpanel.moc"
