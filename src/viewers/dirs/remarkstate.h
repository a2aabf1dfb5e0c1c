#pragma once
// The remark row of a folder entry: whether it shows, whether it is read-only and its starting text, and saving an
// edited remark with the message for a refusal.

#include <QString>

struct RemarkRowState {
    bool visible = false;
    bool readOnly = false;
    QString text;
};

RemarkRowState readRemarkState(const QString& path, bool enabled);
QString writeRemarkText(const QString& path, const QString& text);
RemarkRowState makeRemarkRowState(bool readOnly, bool isFolder, int readResult, const QString& text);
