// A library plug-in of interface version 3: a viewer that shows what the file system says about a file (its name,
// size, type and last change) without reading the file itself.
#include "framework/viewercontext.h"
#include "sdk/previewplugin.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimer>

class FileFactsViewer : public ViewerBase {
    Q_OBJECT
public:
    using ViewerBase::ViewerBase;

    QString getViewerName() override { return QStringLiteral("FileFacts"); }
    QSize getPreferredSize() override { return {520, 240}; }

    // Called once the host has attached the context: the file to show is context()->path(). The widgets go into
    // `content`, the layout the base class gave this viewer.
    void loadImpl(QBoxLayout* content, QHBoxLayout* /*controlBar*/) override
    {
        const QFileInfo file(context() ? context()->path() : QString());
        if (!file.isFile()) {
            // The host answers a failure by replacing (and deleting) this viewer: it is reported from the event
            // loop, not from inside loadImpl, with the reason first.
            QTimer::singleShot(0, this, [this, file] {
                emit sigCommand(VCT_ShowToastMsg, tr("There is no file at %1.").arg(file.filePath()));
                emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
            });
            return;
        }
        auto* name = new QLabel(file.fileName(), this);
        name->setObjectName(QStringLiteral("file_facts_name"));
        QFont big = name->font();
        // The host's fonts may be set in pixels or in points.
        if (big.pixelSize() > 0)
            big.setPixelSize(big.pixelSize() * 8 / 5);
        else
            big.setPointSizeF(big.pointSizeF() * 1.6);
        big.setBold(true);
        name->setFont(big);
        auto* form = new QFormLayout;
        form->setHorizontalSpacing(12);
        form->addRow(tr("Size:"), fact(QLocale().formattedDataSize(file.size()) +
                                       tr(" (%1 bytes)").arg(QLocale().toString(file.size()))));
        form->addRow(tr("Type:"), fact(QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).comment()));
        form->addRow(tr("Changed:"), fact(QLocale().toString(file.lastModified(), QLocale::LongFormat)));
        form->addRow(tr("Folder:"), fact(file.absolutePath()));
        content->setContentsMargins(24, 24, 24, 24);
        content->addWidget(name);
        content->addLayout(form);
        content->addStretch();
        // Everything is on screen: the host may now size and show the window.
        emit sigCommand(VCT_StateChange, int(VCV_Loaded));
    }

private:
    QLabel* fact(const QString& text)
    {
        auto* label = new QLabel(text, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
};

class FileFactsPlugin : public QObject, public PreviewPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterface_iid)
    Q_INTERFACES(PreviewPluginInterface)
public:
    // The host owns what this returns and deletes it when the preview moves on.
    ViewerBase* create(QWidget* parent) override { return new FileFactsViewer(parent); }
};

#include "filefacts.moc"
