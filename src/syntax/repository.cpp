#include "syntax/repository.h"
#include "syntax/definition_p.h"
#include "syntax/syntaxlog.h"
#include "syntax/theme_p.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QResource>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void glimSyntaxInitResources(); // builtinresources.cpp

namespace glim_syntax {

namespace {

constexpr int kMaxKateMajor = 6;
constexpr int kMaxKateMinor = 30;

// A zlib-compressed resource inflated piece by piece into an XML reader: the header of a definition sits at its top,
// so only its first kilobytes need to be inflated, not the whole file.
class InflatingFeed {
public:
    explicit InflatingFeed(const QResource& res)
    {
        // The resource compiler stores qCompress output: the inflated size (4 bytes, big-endian), then a zlib stream.
        m_stream.next_in = const_cast<Bytef*>(res.data() + 4);
        m_stream.avail_in = uInt(res.size() - 4);
        m_ok = inflateInit(&m_stream) == Z_OK;
    }
    ~InflatingFeed()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    InflatingFeed(const InflatingFeed&) = delete;
    InflatingFeed& operator=(const InflatingFeed&) = delete;

    // Adds the next piece to the reader; false at the end of the stream or on an error.
    bool feed(QXmlStreamReader& xml)
    {
        if (!m_ok || m_done)
            return false;
        char out[4096];
        m_stream.next_out = reinterpret_cast<Bytef*>(out);
        m_stream.avail_out = sizeof out;
        const int rc = inflate(&m_stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            m_ok = false;
            return false;
        }
        m_done = rc == Z_STREAM_END;
        const qsizetype produced = qsizetype(sizeof out - m_stream.avail_out);
        if (produced == 0 && !m_done)
            return false;
        xml.addData(QByteArray(out, produced));
        return true;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
    bool m_done = false;
};

// Moves the reader to the first start element; false when there is none (or the document is not well-formed).
bool firstStartElement(QXmlStreamReader& xml, InflatingFeed* feed)
{
    for (;;) {
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        if (!feed || xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !feed->feed(xml))
            return false;
    }
}

// Fills the header of `def` from the attributes of a <language> element; false when the file is no usable
// definition. `value` gives an attribute's text by name (empty when absent).
template <class Value> bool applyHeader(const QString& path, const Value& value, DefinitionData& def)
{
    // The engine understands the format up to the version it was written for; a definition that needs more, or
    // does not say which it needs, is left out.
    const QString kate = value(QLatin1String("kateversion")).toString();
    const qsizetype dot = kate.indexOf(u'.');
    if (dot <= 0) {
        qCWarning(lcSyntax) << "[syntax] definition without a valid kateversion:" << path;
        return false;
    }
    const int major = kate.left(dot).toInt();
    const int minor = kate.mid(dot + 1).toInt();
    if (major > kMaxKateMajor || (major == kMaxKateMajor && minor > kMaxKateMinor)) {
        qCWarning(lcSyntax) << "[syntax] definition needs a newer engine (kateversion" << kate << "):" << path;
        return false;
    }
    def.filePath = path;
    def.name = value(QLatin1String("name")).toString();
    if (def.name.isEmpty()) {
        qCWarning(lcSyntax) << "[syntax] definition without a name:" << path;
        return false;
    }
    def.section = value(QLatin1String("section")).toString();
    auto split = [](QStringView v) {
        QStringList out;
        for (const auto part : v.split(u';')) {
            const auto t = part.trimmed();
            if (!t.isEmpty())
                out.append(t.toString());
        }
        return out;
    };
    def.extensions = split(value(QLatin1String("extensions")));
    def.mimeTypes = split(value(QLatin1String("mimetype")));
    def.version = int(value(QLatin1String("version")).toDouble());
    def.priority = value(QLatin1String("priority")).toInt();
    const auto hidden = value(QLatin1String("hidden"));
    def.hidden = hidden == u"1" || hidden.compare(u"true", Qt::CaseInsensitive) == 0;
    def.style = value(QLatin1String("style")).toString();
    def.indenter = value(QLatin1String("indenter")).toString();
    def.author = value(QLatin1String("author")).toString();
    def.license = value(QLatin1String("license")).toString();
    return true;
}

// Reads the attributes of the <language> element; false when the file is no usable definition.
bool readHeader(const QString& path, DefinitionData& def)
{
    QXmlStreamReader xml;
    QFile file;
    std::unique_ptr<InflatingFeed> feed;
    const QResource res(path);
    if (res.isValid() && res.compressionAlgorithm() == QResource::ZlibCompression && res.size() > 4) {
        feed = std::make_unique<InflatingFeed>(res);
    } else {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcSyntax) << "[syntax] cannot open definition" << path << file.errorString();
            return false;
        }
        if (file.size() > kMaxDefinitionBytes) {
            qCWarning(lcSyntax) << "[syntax] definition too large:" << path << file.size() << "bytes";
            return false;
        }
        xml.setDevice(&file);
    }
    firstStartElement(xml, feed.get());
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"language") {
        qCWarning(lcSyntax) << "[syntax] not a syntax definition:" << path;
        return false;
    }
    const auto attrs = xml.attributes();
    return applyHeader(
        path, [&attrs](QLatin1String key) { return attrs.value(key); }, def);
}

// Shell-style matching with '*' and '?', case-sensitive, over the whole name.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Several definitions claiming a file: the highest priority first, then by name (letter case counts), which is the
// order the reference library answers in.
void sortCandidates(QList<Definition>& defs)
{
    std::sort(defs.begin(), defs.end(), [](const Definition& a, const Definition& b) {
        if (a.priority() != b.priority())
            return a.priority() > b.priority();
        return a.name() < b.name();
    });
}

// The header index built with the built-in definitions: a line a file, its name and then the attributes of its
// <language> element as name and value, in the files' order. The fields are views of the index's text (or, the few
// that hold an escape, of their unescaped copies): a string of its own for each of some six thousand fields was
// most of what the index cost at start-up.
struct HeaderIndex {
    QString text;
    std::deque<QString> unescaped;
    std::vector<QStringView> fields;
    std::vector<std::pair<std::size_t, std::size_t>> lines; // each line's first field and number of fields
    bool isEmpty() const { return lines.empty(); }
};

QString unescapedIndexField(QStringView field)
{
    // Almost no field holds an escape: those are one copy, not a character at a time.
    const qsizetype first = field.indexOf(u'\\');
    if (first < 0)
        return field.toString();
    QString out;
    out.reserve(field.size());
    out.append(field.first(first));
    for (qsizetype i = first; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != u'\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar next = field[++i];
        out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

// Empty when the folder has no index (a user's folder, or a build without one): every file is read then.
HeaderIndex readHeaderIndex(const QString& dir)
{
    HeaderIndex index;
    QFile file(dir + QStringLiteral("/headers.index"));
    if (!file.open(QIODevice::ReadOnly))
        return index;
    index.text = QString::fromUtf8(file.readAll());
    const QStringView text(index.text);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(at, end - at);
        at = end + 1;
        if (line.isEmpty())
            continue;
        const std::size_t first = index.fields.size();
        for (qsizetype from = 0;;) {
            const qsizetype tab = line.indexOf(u'\t', from);
            const QStringView field = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
            if (field.contains(u'\\')) {
                index.unescaped.push_back(unescapedIndexField(field));
                index.fields.push_back(index.unescaped.back());
            } else {
                index.fields.push_back(field);
            }
            if (tab < 0)
                break;
            from = tab + 1;
        }
        const std::size_t count = index.fields.size() - first;
        if (count % 2 != 1)
            return {}; // damaged: the folder is read file by file instead
        index.lines.emplace_back(first, count);
    }
    return index;
}

// The headers of a folder, in the folder's order; a slot stays empty for a file that is no usable definition.
// Files in the index are taken from it; the others are read, large numbers of them on a few threads at once (each
// header is small, but there can be hundreds).
std::unique_ptr<DefinitionData> newDefinition(RepositoryData& repo)
{
    auto def = std::make_unique<DefinitionData>();
    def->repo = &repo;
    def->repoRef = repo.self;
    return def;
}

// The headers the index gives, in its order (the files' order); a slot stays empty for a file that is no usable
// definition.
std::vector<std::unique_ptr<DefinitionData>> indexedHeaders(RepositoryData& repo, const QString& dir,
                                                            const HeaderIndex& index)
{
    std::vector<std::unique_ptr<DefinitionData>> headers;
    headers.reserve(index.lines.size());
    for (const auto& [first, count] : index.lines) {
        auto def = newDefinition(repo);
        const auto value = [&index, first = first, count = count](QLatin1String key) -> QStringView {
            for (std::size_t i = first + 1; i + 1 < first + count; i += 2) {
                if (index.fields[i] == key)
                    return index.fields[i + 1];
            }
            return {};
        };
        QString path = dir;
        path += QLatin1Char('/');
        path += index.fields[first];
        headers.push_back(applyHeader(path, value, *def) ? std::move(def) : nullptr);
    }
    return headers;
}

// The headers of a folder, in the folder's order; a slot stays empty for a file that is no usable definition.
// Large folders are read on a few threads at once (each header is small, but there are hundreds).
std::vector<std::unique_ptr<DefinitionData>> readHeaders(RepositoryData& repo, const QString& dir,
                                                         const QStringList& files)
{
    std::vector<std::unique_ptr<DefinitionData>> headers(size_t(files.size()));
    const auto readRange = [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            auto def = newDefinition(repo);
            if (readHeader(dir + QLatin1Char('/') + files[i], *def))
                headers[size_t(i)] = std::move(def);
        }
    };
    const qsizetype count = files.size();
    constexpr qsizetype kFilesPerThread = 64;
    const qsizetype threads = std::clamp<qsizetype>(
        std::min<qsizetype>(count / kFilesPerThread, qsizetype(std::thread::hardware_concurrency())), 1, 4);
    std::vector<std::future<void>> others;
    const qsizetype step = (count + threads - 1) / threads;
    try {
        for (qsizetype t = 1; t < threads; ++t)
            others.push_back(std::async(std::launch::async, readRange, t * step, std::min(count, (t + 1) * step)));
    } catch (const std::system_error&) {
        // No thread to spare: what was not handed out is read here.
    }
    const qsizetype handedOut = qsizetype(others.size());
    readRange(0, std::min(count, step));
    readRange(std::min(count, (handedOut + 1) * step), count);
    for (auto& f : others)
        f.get();
    return headers;
}

std::vector<std::unique_ptr<DefinitionData>> folderHeaders(RepositoryData& repo, const QString& dir, bool indexed)
{
    // The built-in folder's index names its files too, which spares listing them.
    if (indexed) {
        if (const HeaderIndex index = readHeaderIndex(dir); !index.isEmpty())
            return indexedHeaders(repo, dir, index);
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name);
    return readHeaders(repo, dir, files);
}

void loadDefinitions(RepositoryData& repo, const QString& dir, bool indexed)
{
    for (auto& def : folderHeaders(repo, dir, indexed)) {
        if (!def)
            continue;
        auto it = repo.byName.find(def->name);
        if (it != repo.byName.end()) {
            // The higher version wins; on equal versions the one loaded first stays.
            if ((*it)->version >= def->version)
                continue;
            auto pos = std::find_if(repo.definitions.begin(), repo.definitions.end(),
                                    [&](const auto& p) { return p.get() == *it; });
            *it = def.get();
            *pos = std::move(def);
            continue;
        }
        repo.byName.insert(def->name, def.get());
        repo.definitions.push_back(std::move(def));
    }
}

// The built-in themes' index: their files, names and revisions, in the files' order; empty when there is none.
std::vector<std::shared_ptr<ThemeData>> indexedThemes(const QString& dir)
{
    std::vector<std::shared_ptr<ThemeData>> themes;
    QFile file(dir + QStringLiteral("/themes.index"));
    if (!file.open(QIODevice::ReadOnly))
        return themes;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() != 3)
            return {}; // damaged: the folder is read file by file instead
        auto theme = std::make_shared<ThemeData>();
        theme->setIndexed(dir + QLatin1Char('/') + fields[0].toString(), fields[1].toString(), fields[2].toInt());
        themes.push_back(std::move(theme));
    }
    return themes;
}

void loadThemes(RepositoryData& repo, const QString& dir, bool indexed)
{
    std::vector<std::shared_ptr<ThemeData>> found =
        indexed ? indexedThemes(dir) : std::vector<std::shared_ptr<ThemeData>>();
    if (found.empty()) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.theme")}, QDir::Files, QDir::Name);
        for (const QString& fileName : files) {
            auto theme = std::make_shared<ThemeData>();
            if (theme->load(dir + QLatin1Char('/') + fileName))
                found.push_back(std::move(theme));
        }
    }
    for (auto& theme : found) {
        auto it =
            std::find_if(repo.themes.begin(), repo.themes.end(), [&](const auto& t) { return t->name == theme->name; });
        if (it == repo.themes.end())
            repo.themes.push_back(std::move(theme));
        else if ((*it)->revision < theme->revision)
            *it = std::move(theme);
    }
}

} // namespace

QString Repository::builtinDataPath()
{
    return QStringLiteral(":/org.kde.syntax-highlighting");
}

void Repository::registerBuiltinResources()
{
    static std::once_flag once;
    std::call_once(once, [] { glimSyntaxInitResources(); });
}

Repository::Repository()
{
    registerBuiltinResources();
    load();
}

Repository::~Repository() = default;

void Repository::load()
{
    auto data = std::make_shared<RepositoryData>();
    data->self = data;
    QStringList roots{builtinDataPath()};
    roots += m_customPaths;
    for (const QString& root : std::as_const(roots)) {
        // Only the built-in folder is trusted to carry an index that matches its files.
        loadDefinitions(*data, root + QStringLiteral("/syntax"), root == builtinDataPath());
        loadThemes(*data, root + QStringLiteral("/themes"), root == builtinDataPath());
    }
    std::stable_sort(data->definitions.begin(), data->definitions.end(), [](const auto& a, const auto& b) {
        const int c = a->section.compare(b->section, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    std::stable_sort(data->themes.begin(), data->themes.end(),
                     [](const auto& a, const auto& b) { return a->name.compare(b->name, Qt::CaseInsensitive) < 0; });
    d = std::move(data);
}

Definition Repository::definitionForName(const QString& name) const
{
    DefinitionData* def = d->find(name);
    return def ? def->handle() : Definition();
}

QList<Definition> Repository::definitionsForFileName(const QString& fileName) const
{
    const QString name = QFileInfo(fileName).fileName();
    QList<Definition> result;
    if (name.isEmpty())
        return result;
    for (const auto& def : d->definitions) {
        for (const QString& pattern : std::as_const(def->extensions)) {
            if (wildcardMatch(name, pattern)) {
                result.append(def->handle());
                break;
            }
        }
    }
    sortCandidates(result);
    return result;
}

Definition Repository::definitionForFileName(const QString& fileName) const
{
    const QList<Definition> all = definitionsForFileName(fileName);
    return all.isEmpty() ? Definition() : all.first();
}

QList<Definition> Repository::definitionsForMimeType(const QString& mimeType) const
{
    QList<Definition> result;
    for (const auto& def : d->definitions) {
        if (def->mimeTypes.contains(mimeType))
            result.append(def->handle());
    }
    sortCandidates(result);
    return result;
}

Definition Repository::definitionForMimeType(const QString& mimeType) const
{
    const QList<Definition> all = definitionsForMimeType(mimeType);
    return all.isEmpty() ? Definition() : all.first();
}

QList<Definition> Repository::definitions() const
{
    QList<Definition> result;
    result.reserve(qsizetype(d->definitions.size()));
    for (const auto& def : d->definitions)
        result.append(def->handle());
    return result;
}

QList<Theme> Repository::themes() const
{
    QList<Theme> result;
    for (const auto& t : d->themes)
        result.append(ThemeData::handle(t));
    return result;
}

Theme Repository::theme(const QString& name) const
{
    for (const auto& t : d->themes) {
        if (t->name == name)
            return ThemeData::handle(t);
    }
    return Theme();
}

Theme Repository::defaultTheme(DefaultTheme t) const
{
    return theme(t == DarkTheme ? QStringLiteral("Breeze Dark") : QStringLiteral("Breeze Light"));
}

Theme Repository::themeForPalette(const QPalette& palette) const
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    return defaultTheme(dark ? DarkTheme : LightTheme);
}

void Repository::addCustomSearchPath(const QString& path)
{
    if (path.isEmpty())
        return;
    Q_EMIT aboutToReload();
    m_customPaths.append(path);
    load();
    Q_EMIT reloaded();
}

QStringList Repository::customSearchPaths() const
{
    return m_customPaths;
}

void Repository::reload()
{
    Q_EMIT aboutToReload();
    load();
    Q_EMIT reloaded();
}

} // namespace glim_syntax
