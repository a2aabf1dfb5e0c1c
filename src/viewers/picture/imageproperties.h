#pragma once
// What the picture viewer tells of its picture: the size label's tooltip (the shown size against the picture's and
// the state of the full-size picture) and the rows of the property page (size, frames, icon sizes, EXIF or the
// picture's own texts).

#include <QList>
#include <QString>

#include <utility>

class ImageViewer;
class QSize;

class ImageProperties {
public:
    explicit ImageProperties(const ImageViewer* viewer) : m_viewer(viewer) {}

    QString fullImageStateText(int state) const;
    QString infoToolTip() const;
    QList<std::pair<QString, QString>> propertyRows() const;

    // "%1×%2 (%3%)" of the shown size against the picture size; `out` stays as it was for unusable sizes.
    static void formatSizeLine(const QSize& shown, const QSize& picture, quint16 precision, QString& out);

private:
    const ImageViewer* m_viewer;
};
