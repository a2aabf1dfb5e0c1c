#pragma once
// What the count of a drawing's elements reads the drawing into, and the budget its reading and its expansion share.

#include "viewers/picture/svg/svgdrawncount.h"
#include "viewers/picture/svg/svgstylerefs.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace glim_image::svg::drawn {

// What an element does with references, by its name.
enum Role : quint16 {
    Painted = 1,      // fill and stroke apply to it
    Marked = 2,       // markers apply, at each vertex
    NotInPlace = 4,   // drawn only where something refers to it
    Instancing = 8,   // <use>: what it refers to is drawn in its place, inheriting from it
    Template = 16,    // patterns and gradients: what they refer to lends them its children
    ImageRole = 32,   // <image>: another drawing, drawn whole
    FilterImage = 64, // <feImage>: an element, or another drawing
    Include = 128,    // XInclude: another file's elements in its place
};

// A reference: a property's url() (prop < kPropCount) or an element's href (prop == kHref).
constexpr quint8 kHref = kPropCount;
struct Ref {
    quint8 prop = 0;
    bool fragment = false; // names an element, not a whole file
    qint32 target = -1;    // the element in the same document; -1 none, -2 another document (external)
    qint32 external = -1;  // index into Doc::externals
};

struct Node {
    qint32 end = 0;          // one past the last element of its subtree
    qint32 inheritFrom = -1; // nearest ancestor that sets an inherited property or refers through one
    quint16 role = 0;
    quint8 sets = 0; // inherited properties it sets itself, which hide its ancestors' values
    qint64 vertices = 0;
    std::vector<Ref> refs;
};

// What CSS selectors look at, kept until the style sheets are applied.
struct Names {
    QString name;
    QString id;
    QStringList classes;
};

struct PendingRef {
    qint32 node;
    quint8 prop;
    QString url;
};

struct Doc {
    std::vector<Node> nodes;
    std::vector<Names> names;
    std::vector<PendingRef> pending;
    QStringList sheets;     // style sheet texts, in order
    QStringList sheetBases; // what each one's references resolve against
    QHash<QString, qint32> ids;
    QStringList externals;
    QHash<QString, std::vector<qint32>> byClass; // the elements of each class, for the style sheets
    bool byClassMade = false;
    QString base;       // the file it came from; empty for the drawing itself
    bool files = false; // may read other files
    // The documents it opened, by their reference, as the renderer keeps them per document; -1 for none.
    QHash<QString, int> opened;
    QSet<int> imagesDrawn; // a drawing used as a picture is drawn once per document
    std::vector<quint16> onStack;
};

// Whether an element's properties reach its children: it sets an inherited one itself or refers through one.
inline bool inherits(const Node& node)
{
    if (node.sets)
        return true;
    for (const Ref& r : node.refs) {
        if (r.prop < kPropCount && ((1 << r.prop) & kInheritedProps))
            return true;
    }
    return false;
}

// The bound and the work of one count, shared by the reading of its documents and their expansion: once either
// fails, both stop.
class Budget {
public:
    explicit Budget(qint64 bound)
        : m_bound(std::max<qint64>(bound, 0)), m_maxSteps(std::max<qint64>(64 * m_bound, 1 << 20))
    {
    }

    qint64 bound() const { return m_bound; }
    qint64 count() const { return m_count; }
    bool stopped() const { return m_failed || m_unreadable; }

    void fail()
    {
        m_failed = true;
        m_count = m_bound + 1;
    }

    void add(qint64 n)
    {
        m_count = n > m_bound + 1 - m_count ? m_bound + 1 : m_count + n;
        if (m_count > m_bound)
            fail();
    }

    // Every piece of work a drawing can make the count do many times over (an element visited, a reference kept, a
    // class compared) is a step: what a crafted style sheet or nesting asks for ends at the budget, not in hours.
    bool step(qint64 n = 1)
    {
        if (m_failed)
            return false;
        m_steps += n;
        if (m_steps > m_maxSteps) {
            m_tooComplex = true;
            fail();
        }
        return !m_failed;
    }

    void unreadable() { m_unreadable = true; }
    void notRegular(const QString& key)
    {
        m_notRegular = key;
        fail();
    }
    void inflatedTooMuch()
    {
        m_inflatedTooMuch = true;
        fail();
    }

    SvgDrawnCount result() const
    {
        SvgDrawnCount r;
        using Status = SvgDrawnCount::Status;
        r.elements = std::min(m_count, m_bound + 1);
        r.status = m_unreadable              ? Status::Unreadable
                   : !m_notRegular.isEmpty() ? Status::NotRegular
                   : m_inflatedTooMuch       ? Status::Inflated
                   : m_tooComplex            ? Status::TooComplex
                   : m_failed                ? Status::TooMany
                                             : Status::Within;
        r.file = m_notRegular;
        return r;
    }

private:
    const qint64 m_bound;
    const qint64 m_maxSteps;
    qint64 m_count = 0;
    qint64 m_steps = 0;
    bool m_failed = false;
    bool m_tooComplex = false;
    bool m_inflatedTooMuch = false;
    bool m_unreadable = false;
    QString m_notRegular; // the file that is no regular file, once one is named
};

} // namespace glim_image::svg::drawn
