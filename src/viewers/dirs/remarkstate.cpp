/*
 * Decides what a folder entry's remark row shows: readRemarkState() gathers the file facts and the
 * stored remark, makeRemarkRowState() turns them into a row, and writeRemarkText() saves an edit.
 */
#include "viewers/dirs/remarkstate.h"

#include "platform/direntries.h"
#include "utilities/remarks/remarkhelper.h"

#include <QFileInfo>

RemarkRowState makeRemarkRowState(bool readOnly, bool isFolder, int readResult, const QString& text)
{
    RemarkRowState state;
    if (isFolder)
        return state;
    state.readOnly = readOnly;
    // Only result 1 with non-empty text counts as a remark; a read-only entry without one gets no
    // row.
    const bool hasRemark = readResult == 1 && !text.isEmpty();
    if (readOnly && !hasRemark)
        return state;
    state.visible = true;
    state.text = hasRemark ? text : QString();
    return state;
}

RemarkRowState readRemarkState(const QString& path, bool enabled)
{
    RemarkHelper* helper = RemarkHelper::instance();
    if (path.isEmpty() || !enabled || !helper->isEnabled())
        return {};
    const QFileInfo info(path);
    QString target = path;
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        target = info.symLinkTarget();
    // Attributes come from a link's target, while the remark itself is read through the given
    // path.
    const glim::platform::FileAttributes attrs = glim::platform::fileAttributes(target);
    const bool readOnly = attrs.ok && attrs.readOnly;
    const bool isFolder = info.isDir() || (attrs.ok && attrs.isDir);
    QString text;
    quint64 stamp = 0;
    const int result = helper->readRemark(path, &text, &stamp);
    return makeRemarkRowState(readOnly, isFolder, result, text);
}

QString writeRemarkText(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return RemarkHelper::errorText(-2);
    const int code = RemarkHelper::instance()->writeRemark(path, text);
    // An empty string means the remark was saved.
    return code == 1 ? QString() : RemarkHelper::errorText(code);
}
