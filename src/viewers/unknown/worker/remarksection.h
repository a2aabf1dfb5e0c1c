#pragma once
// Decides whether a path's document gets the "Remarks & Notes" group, whether its remark may be edited, and builds it.

#include "viewers/unknown/core/inspectordocument.h"

#include <optional>

struct RemarkSectionState {
    bool show = false;
    bool readOnly = false;
    bool hasText = false;
    QString text;
};

RemarkSectionState makeRemarkSectionState(const QString& path, bool forceReadOnly, bool readOnlyAttribute,
                                          bool isFolder, bool enabled, int readResult, const QString& text);
RemarkSectionState readRemarkSectionState(const QString& path, bool forceReadOnly, bool enabled);
std::optional<inspector::Group> buildRemarkGroup(const QString& path, bool forceReadOnly, bool enabled);
