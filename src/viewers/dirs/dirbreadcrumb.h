#pragma once

// A one-line path bar: buttons for the folders from a root folder down to the folder shown, separated by a glyph.
// When the row does not fit, the middle folders fold into a "…" menu and the last name is shortened in the middle.

#include <QList>
#include <QString>
#include <QWidget>

class QMenu;
class QPushButton;
class QLabel;

struct BreadcrumbSegment {
    QString label;
    QString path;
};

class DirBreadcrumb : public QWidget {
    Q_OBJECT

public:
    explicit DirBreadcrumb(QWidget* parent = nullptr);
    ~DirBreadcrumb() override;

    void setPath(const QString& rootPath, const QString& leafPath);
    void updateDPR(double ratio);
    void updateTheme(int theme);
    QSize minimumSizeHint() const override;

    static QList<BreadcrumbSegment> buildSegments(const QString& root, const QString& leaf);
    const QList<BreadcrumbSegment>& segmentList() const { return segments; }
    const QList<BreadcrumbSegment>& hiddenSegmentList() const { return hiddenSegments; }
    QPushButton* overflow() const { return overflowButton; }

signals:
    void sigPathClicked(const QString& targetPath);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void styleButton(QPushButton* button) const;
    QPushButton* makeSegmentButton(const QString& label, const QString& path, bool isCurrent, bool iconMode);
    QLabel* makeSeparator();
    QString elide(const QString& text, int width, int chrome) const;

    QString rootPath;
    QString leafPath;
    QList<BreadcrumbSegment> segments;
    QList<BreadcrumbSegment> hiddenSegments;
    double dpr = 1.0;
    int themeId = -1;
    int lastLayoutWidth = -1;
    qint64 lastLayoutCount = -1;
    QPushButton* overflowButton = nullptr;
    QMenu* overflowMenu = nullptr;
};
