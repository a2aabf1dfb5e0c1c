#pragma once

// The large preview of the information panel's preview page: pictures, read synchronously on the user-interface
// thread with the user's size limit, fitted into the pane with their aspect kept and never enlarged.

#include <QImage>
#include <QString>
#include <QWidget>

class DirPreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit DirPreviewPane(bool rich, QWidget* parent = nullptr);
    ~DirPreviewPane() override;

    bool showPath(const QString& path);
    bool isPreviewable(const QString& path) const;
    bool isPreviewable(const QString& path, QString& kind) const;
    void updateDPR(double dpr);
    void updateTheme(int theme);

    const QImage& shownImage() const { return image; }
    QString shownPath() const { return path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool rich = false;
    double ratio = 1.0;
    QImage image;
    QString path;
};
