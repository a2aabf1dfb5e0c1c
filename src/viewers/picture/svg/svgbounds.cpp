#include "viewers/picture/svg/svgbounds.h"

#include "viewers/picture/svg/svgdrawncount.h"

#include "platform/core/files.h"
#include "utilities/sharedreadfile.h"
#include "utilities/xmlentities.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Whether librsvg, which expands every entity a drawing declares, may read it: a few hundred bytes of declarations
// can stand for gigabytes. The text is all the renderer gets (of a compressed drawing cut short, what inflates).
bool entitiesBounded(const QByteArray& text)
{
    return glim_util::xml::checkDeclaredEntities(text, true) == glim_util::xml::EntityCheck::Fine;
}

// Whether the text holds more element starts than the bound: a "<" before a name character, which a comment or
// text may also hold, so the count is never below the real one. Stops at the bound.
bool elementsAbove(const QByteArray& text, qint64 bound)
{
    qint64 count = 0;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)))) != nullptr) {
        if (++p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == ':' || c >= 0x80) {
            if (++count > bound)
                return true;
        }
    }
    return false;
}

// Reads an open file on into `out` until it holds `size` bytes or the file ends; false when it can't be read.
bool readUpTo(int handle, qint64 size, QByteArray& out)
{
    qint64 got = out.size();
    out.resize(qsizetype(size));
    while (got < size) {
        const std::int64_t n = glim::platform::readFile(handle, out.data() + got, std::size_t(size - got));
        if (n < 0)
            return false;
        if (n == 0)
            break; // cut short meanwhile
        got += n;
    }
    out.truncate(qsizetype(got));
    return true;
}

// A reference as librsvg reads it, a web address: tabs and line breaks dropped, controls and spaces at either end
// trimmed, a backslash taken for a slash. Read any other way, the file checked would not be the file it opens.
QString asWebAddress(QString href)
{
    href.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    qsizetype start = 0, end = href.size();
    while (start < end && href[start].unicode() <= 0x20)
        ++start;
    while (end > start && href[end - 1].unicode() <= 0x20)
        --end;
    return href.mid(start, end - start).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A file a drawing refers to, by librsvg's rule: beside the referring file or below its folder, links resolved.
// Drawings are read only when their entities are bounded; anything else only when it is not asked to be a drawing.
// It is opened without waiting and read from what was opened: a pipe, a device or a socket in a name's place is
// never waited on, and the drawing that names one is refused, since the renderer would wait on it.
glim_image::svg::SvgResource readResource(const QString& folder, const QString& base, const QString& href, bool drawing)
{
    using glim_image::svg::SvgResource;
    const QString referrer = base.isEmpty() ? folder + QStringLiteral("/document.svg") : base;
    const QUrl url = QUrl::fromLocalFile(referrer).resolved(QUrl(asWebAddress(href)));
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    const QString path = info.canonicalFilePath();
    const QString dir = QFileInfo(QFileInfo(referrer).absolutePath()).canonicalFilePath();
    if (path.isEmpty() || dir.isEmpty() || !path.startsWith(dir + QLatin1Char('/')))
        return {};
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    SvgResource r;
    if (opened.handle < 0) {
        // A folder reads as nothing, at once, as does a file that can't be read; anything else (a pipe, a device,
        // a socket) is no regular file.
        const QFileInfo entry(path);
        if (!entry.isDir() && (!opened.openFailed || (entry.exists() && !entry.isFile()))) {
            r.state = SvgResource::State::NotRegular;
            r.key = path;
        }
        return r;
    }
    // Its start tells whether it may be a drawing, before the rest is read.
    QByteArray text;
    bool whole = readUpTo(opened.handle, std::min<qint64>(opened.size, 16), text);
    if (whole && drawing && !glim_image::svg::looksLikeDrawing(text)) {
        glim::platform::closeFile(opened.handle);
        return {};
    }
    whole = whole && opened.size <= glim_image::svg::kMaxSvgResourceBytes && readUpTo(opened.handle, opened.size, text);
    glim::platform::closeFile(opened.handle);
    r.state = SvgResource::State::Refused;
    if (!whole)
        return r;
    // A compressed drawing is inflated, and any drawing's entities checked, by the count.
    r.state = SvgResource::State::Loaded;
    r.key = path;
    r.text = std::move(text);
    return r;
}

} // namespace

void SvgOptionsDeleter::operator()(SvgOptions* o) const
{
    deleteSvgOptions(o);
}

SvgOptionsPtr createSvgOptions()
{
    SvgOptionsPtr options(new SvgOptions);
    setSvgLanguages(options.get(), {QLocale().bcp47Name()});
    return options;
}

void setSvgLanguages(SvgOptions* options, const QStringList& languages)
{
    options->languages = languages.isEmpty() ? QByteArray() : languages.join(QLatin1Char(',')).toUtf8();
}

void setSvgResourcesDir(SvgOptions* options, const QString& dir)
{
    options->resourcesDir = dir.isEmpty() ? QByteArray() : dir.toUtf8();
}

void deleteSvgOptions(SvgOptions* options)
{
    delete options;
}

// The bounds every drawing is checked against before the renderer sees it; `readable` tells whether the counter
// could read what it would draw.
QString svgBoundsError(const QByteArray& data, const SvgOptions* options, bool* readable)
{
    *readable = true;
    // The text, inflated when it is compressed: within the bound on inflated text before anything reads it.
    QByteArray text = data;
    qint64 inflated = 0;
    if (glim_image::svg::isGzip(data)) {
        bool whole = false;
        if (!glim_image::svg::inflateDrawing(data, glim_image::svg::kMaxSvgInflatedBytes, true, text, whole)) {
            if (text.size() >= glim_image::svg::kMaxSvgInflatedBytes)
                return svgInflatedErrorText();
            text.clear(); // not gzip after all: the parser says what it is
        }
        inflated = text.size();
    }
    if (!entitiesBounded(text))
        return svgEntitiesErrorText();
    // What the text holds, then what the renderer will draw of it: references expanded, other files included.
    if (elementsAbove(text, kMaxSvgElements))
        return svgElementsErrorText();
    glim_image::svg::SvgResourceLoader loader;
    if (options && !options->resourcesDir.isEmpty()) {
        loader = [folder = QString::fromUtf8(options->resourcesDir)](const QString& base, const QString& href,
                                                                     bool drawing) {
            return readResource(folder, base, href, drawing);
        };
    }
    const glim_image::svg::SvgDrawnCount drawn =
        glim_image::svg::countDrawnElements(text, kMaxSvgElements, loader, inflated);
    using Status = glim_image::svg::SvgDrawnCount::Status;
    switch (drawn.status) {
    case Status::TooMany:
        return svgElementsErrorText();
    case Status::TooComplex:
        return svgComplexityErrorText();
    case Status::Inflated:
        return svgInflatedErrorText();
    case Status::NotRegular: {
        const QString kind = nonRegularFileKind(drawn.file);
        return svgNotRegularErrorText(QFileInfo(drawn.file).fileName(),
                                      kind.isEmpty() ? QStringLiteral("no regular file") : kind);
    }
    case Status::Unreadable:
        *readable = false;
        break;
    case Status::Within:
        break;
    }
    return {};
}

QString svgBoundsError(const QByteArray& data, const SvgOptions* options)
{
    bool readable = true;
    return svgBoundsError(data, options, &readable);
}

SvgFileRead readSvgFile(const SvgFile& file, QByteArray* bytes)
{
    bytes->clear();
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(file.path).toStdString());
    if (opened.handle < 0)
        return opened.openFailed ? SvgFileRead::Unreadable : SvgFileRead::Changed;
    glim::platform::FileIdentity now;
    const glim::platform::FileIdentity then{file.device, file.inode, file.size, file.modifiedNs};
    SvgFileRead read = SvgFileRead::Changed;
    if (glim::platform::identifyFile(opened.handle, &now) && now == then && now.size <= kMaxSvgBytes) {
        // Cut short meanwhile without its time changing, it is changed all the same.
        read = readUpTo(opened.handle, now.size, *bytes) && bytes->size() == now.size ? SvgFileRead::Read
                                                                                      : SvgFileRead::Changed;
    }
    glim::platform::closeFile(opened.handle);
    if (read != SvgFileRead::Read)
        bytes->clear();
    return read;
}

QString svgFileChangedErrorText()
{
    return QStringLiteral("The drawing's file changed since it was opened: open it again to see it as it is now.");
}

QString svgEntitiesErrorText()
{
    return QStringLiteral("The drawing declares entities that stand for too much text.");
}

QString svgElementsErrorText()
{
    return QStringLiteral("The drawing has more than %1 elements, too many to show.")
        .arg(QLocale(QLocale::English).toString(kMaxSvgElements));
}

QString svgInflatedErrorText()
{
    return QStringLiteral("The drawing inflates to more than %1 MiB of text, too much to show.")
        .arg(glim_image::svg::kMaxSvgInflatedBytes / (1024 * 1024));
}

QString svgComplexityErrorText()
{
    return QStringLiteral("The drawing's references and style rules take too much work to follow.");
}

QString svgNotRegularErrorText(const QString& name, const QString& kind)
{
    return QStringLiteral("The drawing refers to \"%1\", which is %2, not a file: it is not read.").arg(name, kind);
}

QString svgErrorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("The SVG content has not an UTF-8 encoding.");
    case 2:
        return QStringLiteral("Failed to read the file.");
    case 3:
        return QStringLiteral("Not a GZip compressed data.");
    case 4:
        return QStringLiteral("Too many elements.");
    case 5:
        return QStringLiteral("SVG doesn't have a valid size.");
    case 6:
        return QStringLiteral("Failed to parse an SVG data.");
    default:
        return QString();
    }
}

