#pragma once

// The viewer type "Folder": previews a folder or an archive file through one of the two browser variants, which it
// creates on load, places in the host's content layout and forwards to.

#include "framework/viewerbase.h"

#include <QStringList>

class DirViewerBase;

class DirViewer : public ViewerBase {
    Q_OBJECT

public:
    explicit DirViewer(QWidget* parent = nullptr);
    ~DirViewer() override;

    static QStringList supportedSuffixes();

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    DirViewerBase* variant() const { return viewer; }

private:
    DirViewerBase* viewer = nullptr;
};

// Puts the text on the system clipboard.
void copyToClipboard(const QString& text);
