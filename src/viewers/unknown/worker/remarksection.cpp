/*
 * Works in three layers: readRemarkSectionState() asks the file system and the remark helper,
 * makeRemarkSectionState() decides from plain values alone, and buildRemarkGroup() turns a visible
 * state into a group.
 */
#include "viewers/unknown/worker/remarksection.h"

#include "utilities/remarks/remarkhelper.h"

#include <QFileInfo>

RemarkSectionState makeRemarkSectionState(const QString& path, bool forceReadOnly, bool readOnlyAttribute,
                                          bool isFolder, bool enabled, int readResult, const QString& text)
{
    RemarkSectionState state;
    if (path.isEmpty() || isFolder || !enabled)
        return state;
    state.readOnly = readOnlyAttribute || forceReadOnly;
    state.hasText = readResult == 1 && !text.isEmpty();
    if (state.hasText)
        state.text = text;
    // An editable path shows the section even without text, so that a remark can be entered; a
    // read-only one shows it only when there is text to read.
    state.show = !state.readOnly || state.hasText;
    return state;
}

RemarkSectionState readRemarkSectionState(const QString& path, bool forceReadOnly, bool enabled)
{
    if (path.isEmpty() || !enabled)
        return {};
    const QFileInfo fi(path);
    QString target = path;
    if (fi.isSymLink() && !fi.symLinkTarget().isEmpty())
        target = fi.symLinkTarget();
    // The read-only attribute of this system: the owner may not write the file.
    const QFileInfo targetInfo(target);
    const bool readOnly = targetInfo.exists() && !(targetInfo.permissions() & QFileDevice::WriteOwner);
    // The link's target decides about read-only, but the remark is read under the path as given. A
    // folder or a missing helper leaves 0, which counts as no text.
    int result = 0;
    QString text;
    if (!fi.isDir())
        if (RemarkHelper* helper = RemarkHelper::instance())
            result = helper->readRemark(path, &text, nullptr);
    return makeRemarkSectionState(path, forceReadOnly, readOnly, fi.isDir(), enabled, result, text);
}

std::optional<inspector::Group> buildRemarkGroup(const QString& path, bool forceReadOnly, bool enabled)
{
    const RemarkSectionState state = readRemarkSectionState(path, forceReadOnly, enabled);
    if (!state.show)
        return std::nullopt;
    inspector::Group group(QStringLiteral("remarks"), trFileProperty("Remarks & Notes"),
                           inspector::SectionKind::Remarks, QString());
    group.children.append(inspector::GroupChild(inspector::Remark(
        QStringLiteral("remarks/note"), path, state.hasText ? state.text : QString(), state.readOnly)));
    return group;
}
