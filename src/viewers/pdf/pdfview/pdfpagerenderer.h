#pragma once
// What a page view asks of a renderer: page images by page, paint slot and generation, and the load result. The
// in-process worker and the render server implement it; each lives on a thread of its own.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

class PDFPageRenderer : public QObject {
    Q_OBJECT
public:
    explicit PDFPageRenderer(QObject* parent = nullptr);
    ~PDFPageRenderer() override;

public slots:
    // The requester's newest generation; may be called directly from the requester's thread.
    virtual void setLatestGeneration(quint64 gen);
    virtual void loadFile(const QString& path, const QString& pwd) = 0;
    virtual void request(int page_index, int paint_index, quint64 render_generation, bool is_annot_on, bool is_dark,
                         int rotate, const QSize& sz) = 0;

signals:
    // 0: open (for the render server: helper started); otherwise a load status code.
    void sigLoadFileRes(char status);
    void sigPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image);
};
