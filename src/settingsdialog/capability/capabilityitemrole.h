#pragma once
// The item data roles of the capability lists of the Controls and Properties pages: answered by their list models,
// read by the pages and painted by the capability item delegate.

#include <Qt>

namespace CapabilityItemRole {

enum Role : int {
    RowIdRole = Qt::UserRole,           // kind prefix and id ("canonical:…", "custom:new", "section:builtin")
    ReferenceIdRole = Qt::UserRole + 1, // the extension or action id behind the row
    DescriptionRole = Qt::UserRole + 2, // description text
    StatusTextRole = Qt::UserRole + 5,  // "Enabled", "Disabled", "Unavailable"
    BuiltinRole = Qt::UserRole + 6,     // text at the left edge, no handle by default
    FixedRole = Qt::UserRole + 7,       // keeps its place: no handle by default
    SectionRole = Qt::UserRole + 8,     // a section header row, never made current
    EnabledRole = Qt::UserRole + 9,     // the handle is drawn at full opacity, else at half
    DragHandleRole = Qt::UserRole + 11, // when answered, alone decides whether the handle is drawn
    OpacityRole = Qt::UserRole + 5000,  // the application style paints the row's content at this opacity
};

} // namespace CapabilityItemRole
