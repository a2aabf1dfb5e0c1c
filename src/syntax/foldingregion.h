#pragma once
// A folding region marker reported by the highlighter: the start or the end of a region with an id.

#include "syntax/syntaxnamespace.h"

#include <QtGlobal>

namespace glim_syntax {

class FoldingRegion {
public:
    enum Type { None, Begin, End };

    FoldingRegion() = default;
    FoldingRegion(Type type, quint16 id) : m_id(id), m_type(type) {}

    bool isValid() const { return m_type != None; }
    quint16 id() const { return m_id; }
    Type type() const { return m_type; }
    // The same region with the opposite type (begin for an end and the other way round).
    FoldingRegion sibling() const
    {
        return isValid() ? FoldingRegion(m_type == Begin ? End : Begin, m_id) : FoldingRegion();
    }

    bool operator==(const FoldingRegion& other) const { return m_id == other.m_id && m_type == other.m_type; }
    bool operator!=(const FoldingRegion& other) const { return !(*this == other); }

private:
    quint16 m_id = 0;
    Type m_type = None;
};

} // namespace glim_syntax
