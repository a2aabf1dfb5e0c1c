#include "viewers/pdf/pdfrecords.h"

#include <QIODevice>

namespace glim_pdf {

void registerPdfMetaTypes()
{
    qRegisterMetaType<PdfSearchMatch>("glim_pdf::PdfSearchMatch");
    qRegisterMetaType<QList<PdfSearchMatch>>("QVector<glim_pdf::PdfSearchMatch>");
    qRegisterMetaType<QList<PdfSearchMatch>>("QList<glim_pdf::PdfSearchMatch>");
    qRegisterMetaType<PdfLink>("glim_pdf::PdfLink");
    qRegisterMetaType<QList<PdfLink>>("QList<glim_pdf::PdfLink>");
    qRegisterMetaType<PdfBookmarkNode>("PdfBookmarkNode");
    qRegisterMetaType<QList<PdfBookmarkNode>>("QList<PdfBookmarkNode>");
    qRegisterMetaType<QList<QSize>>("QList<QSize>");
    qRegisterMetaType<QList<QStringList>>("QList<QStringList>");
}

} // namespace glim_pdf

namespace {

// Nesting of the node being read or written on this thread; a stream is used by one thread at a time.
thread_local int tStreamDepth = 0;

struct DepthGuard {
    DepthGuard() { ++tStreamDepth; }
    ~DepthGuard() { --tStreamDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The smallest node on the wire: a null title (4), the page (4) and an empty child list (4).
constexpr qint64 kMinNodeBytes = 12;

} // namespace

QDataStream& operator<<(QDataStream& out, const PdfBookmarkNode& node)
{
    DepthGuard guard;
    out << node.title << qint32(node.page);
    if (tStreamDepth > glim_pdf::kMaxOutlineDepth) {
        // Deeper entries are dropped so the reader never meets a tree it refuses.
        out << quint32(0);
        return out;
    }
    return out << node.children;
}

QDataStream& operator>>(QDataStream& in, PdfBookmarkNode& node)
{
    DepthGuard guard;
    qint32 page = -1;
    in >> node.title >> page;
    node.page = page;
    if (tStreamDepth > glim_pdf::kMaxOutlineDepth) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    return in >> node.children;
}

QDataStream& operator<<(QDataStream& out, const QList<PdfBookmarkNode>& list)
{
    out << quint32(list.size());
    if (out.status() != QDataStream::Ok)
        return out;
    for (const PdfBookmarkNode& node : list)
        out << node;
    return out;
}

QDataStream& operator>>(QDataStream& in, QList<PdfBookmarkNode>& list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return in;
    // A count larger than the bytes left can hold is a damaged body: refuse it before allocating anything.
    const QIODevice* dev = in.device();
    if (dev && !dev->isSequential() && qint64(count) * kMinNodeBytes > dev->size() - dev->pos()) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    for (quint32 i = 0; i < count; ++i) {
        PdfBookmarkNode node;
        in >> node;
        if (in.status() != QDataStream::Ok) {
            list.clear();
            return in;
        }
        list.append(std::move(node));
    }
    return in;
}
