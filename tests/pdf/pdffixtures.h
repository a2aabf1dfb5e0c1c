#pragma once
// PDF documents written by the tests themselves: a tiny object writer with a correct cross-reference table, and the
// documents the PDF tests and benchmarks open.

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace pdffix {

class PdfWriter {
public:
    // Reserves an object number to fill later.
    int reserve();
    int add(const QByteArray& body);
    void set(int num, const QByteArray& body);
    // A stream object; compressed with Flate when asked.
    int addStream(const QByteArray& dict, const QByteArray& data, bool compress = false);
    QByteArray build(int root, const QByteArray& extraTrailer = {}) const;

private:
    QList<QByteArray> m_objects;
};

struct Page {
    QSizeF size{612, 792};
    int rotate = 0;
    QByteArray content;       // the page's content stream
    QList<QByteArray> annots; // annotation dictionaries, written as objects
    bool compress = false;
    int contentRepeat = 1; // the content stream listed this many times in /Contents, drawn once per listing
};

struct Outline {
    QString title;
    int page = -1;     // -1: no destination
    QByteArray action; // an action dictionary instead of a destination
    QList<Outline> children;
};

struct Document {
    QList<Page> pages;
    QList<Outline> outline;
    QByteArray info;    // the body of the Info dictionary, e.g. "/Title (T)"
    QByteArray encrypt; // an Encrypt dictionary (unsupported handlers only)
};

QByteArray build(const Document& doc);
bool writeFile(const QString& path, const QByteArray& bytes);

// Text in Helvetica at (x, y) in page points, y up.
QByteArray textContent(const QString& text, double x = 72, double y = 700, double size = 24);
// A content stream that keeps the renderer busy for a long time.
QByteArray heavyContent(int operations);
// `bytes` of white space: no operator at all.
QByteArray blankContent(int bytes);

// count pages of size, each showing "Page N" (1-based) and the word "needle" on every 7th page.
Document numberedPages(int count, QSizeF size = QSizeF(612, 792));

} // namespace pdffix
