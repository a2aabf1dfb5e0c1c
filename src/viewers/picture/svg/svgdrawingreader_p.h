#pragma once
// Reads a drawing's text into a document of the count: its elements, what each refers to (the style sheets'
// references onto the elements they select among them), and the files it includes or names, within the budget and
// the bounds on other files.

#include "viewers/picture/svg/svgdrawndocs_p.h"

#include <QByteArray>
#include <QStringView>

class QXmlStreamReader;

namespace glim_image::svg::drawn {

class DrawingReader {
public:
    // `inflated`: what the drawing itself was inflated to, counted against the bound on inflated text.
    DrawingReader(Budget& budget, const SvgResourceLoader& loader, qint64 inflated)
        : m_budget(budget), m_loader(loader), m_inflated(std::max<qint64>(inflated, 0))
    {
    }

    // Reads `text` into `doc` and resolves its references; false when it can't.
    bool read(Doc& doc, const QByteArray& text) { return parse(doc, text, -1, 0) && finish(doc); }
    // The text of a file the document names, resolved against `base`; false when there is none to read.
    bool load(Doc& doc, const QString& base, const QString& url, bool drawing, QString* key, QByteArray* text);

private:
    void keep(Doc& doc, qint32 node, quint8 prop, const QString& url);
    bool parse(Doc& doc, const QByteArray& text, qint32 parent, int includes);
    void readElement(Doc& doc, qint32 at, const QXmlStreamReader& xml);
    void property(Doc& doc, qint32 at, QStringView name, QStringView value);
    void include(Doc& doc, qint32 at, int includes);
    void styleSheetInstruction(Doc& doc, QStringView data);
    void sheetFile(Doc& doc, const QString& href, const QString& base);
    bool finish(Doc& doc);
    void applyRule(Doc& doc, QStringView selectors, QStringView declarations);
    void resolve(Doc& doc, const PendingRef& p);

    Budget& m_budget;
    const SvgResourceLoader& m_loader;
    qint64 m_parsed = 0;
    qint64 m_resourceBytes = 0;
    qint64 m_inflated = 0;
    int m_resources = 0;
};

} // namespace glim_image::svg::drawn
