#include "settingsdialog/capability/readmecontent.h"

#include "platform/core/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

bool isDisplayableReadme(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    // Stateless: a sequence cut off at the end is an error too, not input still to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

ReadmeFile readReadmeFile(const QString& folder)
{
    ReadmeFile out;
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("README.md")}, QDir::Files, QDir::NoSort);
    if (found.isEmpty())
        return out;
    const QString path = found.first().absoluteFilePath();
    // Opened without blocking and refused unless it is a regular file: a FIFO put in its place can't hang us.
    const glim::platform::OpenedFile file =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (file.handle < 0)
        return out;
    QByteArray bytes;
    bool failed = file.size > kReadmeMaxBytes;
    if (!failed) {
        bytes.resize(kReadmeMaxBytes + 1);
        qint64 total = 0;
        while (total < bytes.size()) {
            const std::int64_t n =
                glim::platform::readFile(file.handle, bytes.data() + total, std::size_t(bytes.size() - total));
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        bytes.truncate(int(total));
    }
    glim::platform::closeFile(file.handle);
    if (failed || bytes.size() > kReadmeMaxBytes || !isDisplayableReadme(bytes))
        return out;
    out.ok = true;
    out.text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(bytes);
    out.bytes = bytes;
    out.baseUrl = QUrl::fromLocalFile(path);
    return out;
}

QString renderReadmeHtml(const QString& text, const QUrl& baseUrl, const QFont& font, const QColor& linkColor)
{
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font);
    {
        // Imported inside one edit block: otherwise every piece of text inserted works out its cursor's x position,
        // laying out the whole paragraph again, so that a long paragraph of many spans costs its length squared.
        QTextCursor batch(&doc);
        batch.beginEditBlock();
        doc.setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
        batch.endEditBlock();
    }
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            const QUrl resolved = baseUrl.resolved(QUrl(format.anchorHref(), QUrl::TolerantMode));
            const bool web = resolved.scheme() == QLatin1String("https") || resolved.scheme() == QLatin1String("http");
            format.setAnchor(web);
            format.setAnchorHref(web ? resolved.toString() : QString());
            if (web) {
                format.setForeground(QBrush(linkColor, Qt::SolidPattern));
            } else {
                format.clearForeground();
                format.setFontUnderline(false);
            }
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    // One edit block for all links: the document settles once, not once per link.
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (const Change& c : std::as_const(changes)) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    cursor.endEditBlock();
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString html = doc.toHtml();
    html.remove(images);
    return html;
}
