#pragma once
// Icon files (ICO, CUR, ICNS): every image of the file as a column of tiles at its own pixel size; one tile is
// current and is what copy and export act on.

#include "viewers/picture/imageview.h"

class MultiImageContainer;

class ImageView4Ico : public ImageView {
    Q_OBJECT
public:
    ImageView4Ico(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView4Ico() override;

    void updateDPR(double dpr) override;
    glim_image::ViewType viewType() const override { return glim_image::VT_MultiImage; }
    void loadSource(const QVariant& source) override;
    void copy2Clipboard() override;
    void updateActionState() override;
    QPixmap getImg4Minimap() const override;
    bool hasAlphaChannel() const override { return true; }
    QSize getShowingSize() const override;
    QSize pictureSize() const override;
    void fillContextMenu(QMenu* menu) override;

    MultiImageContainer* container() const { return m_container; }
    // Where the export of entry `index` (0-based) of width `width` goes in `folder`: "ico_<n>_<w>.png", then
    // "_1", "_2" ... before ".png" while the name is taken.
    static QString exportPathFor(const QString& folder, int index, int width);

public slots:
    void exportCurrentImage();

signals:
    void sigCurrentIndexChanged(int index);
    void sigShowToast(QString msg);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    MultiImageContainer* m_container = nullptr;
};
