#pragma once
// The records of the PDF engine that cross threads (queued signals) and the helper process (the outline tree).

#include <QDataStream>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

namespace glim_pdf {

// One hit of a text search: page points, top-left origin, never an empty rectangle list when produced.
struct PdfSearchMatch {
    int page = -1;
    QList<QRectF> rects;

    bool operator==(const PdfSearchMatch& other) const { return page == other.page && rects == other.rects; }
    bool operator!=(const PdfSearchMatch& other) const { return !(*this == other); }
};

// One link of a page. kind: 0 none, 1 URI, 2 page of this document, 3 other document, 4 launch.
struct PdfLink {
    QRectF rect;
    int kind = 0;
    QString url;
    int page = -1;

    bool operator==(const PdfLink& other) const
    {
        return rect == other.rect && kind == other.kind && url == other.url && page == other.page;
    }
    bool operator!=(const PdfLink& other) const { return !(*this == other); }
    // A jump to a page of this document that has pageCount pages.
    bool isValidGoto(int pageCount) const { return kind == 2 && page >= 0 && page < pageCount; }
};

// Outlines nested deeper than this are cut off when read from a document or from a stream.
constexpr int kMaxOutlineDepth = 256;

// Registers the records with the meta-type system; safe to call more than once.
void registerPdfMetaTypes();

} // namespace glim_pdf

// One page render as it travels to the helper, as the render server queues it and as the in-process worker does;
// page_index -1 marks an empty record.
struct PdfRenderRequest {
    qint32 page_index = -1;
    qint32 paint_index = -1;
    quint64 render_generation = 0;
    bool is_annot_on = false;
    bool is_dark = false;
    qint32 rotate = 0;
    QSize requested_sz;
    QImage image;

    bool isEmpty() const { return page_index == -1; }
    // A page, a place to paint it and a size: something to render.
    bool isValid() const { return page_index >= 0 && paint_index >= 0 && requested_sz.isValid(); }
};

// One outline entry with its sub-entries; page -1 when it has no destination in this document.
struct PdfBookmarkNode {
    QString title;
    int page = -1;
    QList<PdfBookmarkNode> children;
};

QDataStream& operator<<(QDataStream& out, const PdfBookmarkNode& node);
QDataStream& operator>>(QDataStream& in, PdfBookmarkNode& node);
// The list readers and writers bound the nesting depth and never reserve more than the stream can hold.
QDataStream& operator<<(QDataStream& out, const QList<PdfBookmarkNode>& list);
QDataStream& operator>>(QDataStream& in, QList<PdfBookmarkNode>& list);

Q_DECLARE_METATYPE(glim_pdf::PdfSearchMatch)
Q_DECLARE_METATYPE(glim_pdf::PdfLink)
Q_DECLARE_METATYPE(PdfBookmarkNode)
