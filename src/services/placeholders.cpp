/*
 * Replaces ${...} tokens in argument lists with paths, the theme and the language, driven by one
 * table that tells switches, paths and programs apart. expandArguments looks for the backslash
 * switch in the whole list, then passes each argument through expandOne, which asks one shared
 * Values object for what it needs; slash conversion and shortening come after. The Command form
 * keeps switches as text, the Process form drops an argument that is exactly one. The theme comes
 * from a provider that must be set beforehand, or a default is used.
 */
#include "services/placeholders.h"

#include "platform/core/programnames.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QDir>

#include <iterator>

namespace {

// The three flags are isSwitch, path and program. The number of rows also sizes the cache in
// Values, which is indexed by id, so every id must stay below it.
constexpr PlaceholderInfo kTable[] = {
    {Placeholder::InputFile, QLatin1String("${input_file}"), false, true, false, UseAll},
    {Placeholder::Screenshot, QLatin1String("${screenshot}"), false, true, false, UseAll},
    {Placeholder::OutputFile, QLatin1String("${output_file}"), false, true, false, UsePreview | UseProperty},
    {Placeholder::OutputDir, QLatin1String("${output_dir}"), false, true, false, UseProperty},
    {Placeholder::GlimDir, QLatin1String("${glim_dir}"), false, true, false, UseAll},
    {Placeholder::GlimExe, QLatin1String("${glim_exe}"), false, true, true, UseAll},
    {Placeholder::GlimViewerExe, QLatin1String("${glimviewer_exe}"), false, true, true, UseAll},
    {Placeholder::SevenZip, QLatin1String("${7z}"), false, true, true, UseAll},
    {Placeholder::Theme, QLatin1String("${theme}"), false, false, false, UseAll},
    {Placeholder::Lang, QLatin1String("${lang}"), false, false, false, UseAll},
    {Placeholder::UseBackslash, QLatin1String("${use_backslash}"), true, false, false, UseAll},
    {Placeholder::NoCache, QLatin1String("${no_cache}"), true, false, false, UsePreview},
};

QString nativeProgram(const char* windowsName)
{
    return QString::fromStdString(glim::platform::nativeFileName(windowsName));
}

QString programPath(Placeholder id)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    switch (id) {
    case Placeholder::GlimExe:
        return QCoreApplication::applicationFilePath();
    case Placeholder::GlimViewerExe:
        return appDir + QLatin1Char('/') + nativeProgram("GlimViewer.exe");
    case Placeholder::SevenZip:
        return appDir + QLatin1String("/plugins/") + nativeProgram("7z.exe");
    default:
        return {};
    }
}

// Values are computed only for placeholders that occur, at most once per expansion.
class Values {
public:
    // Keeps a reference, so the given values must outlive this object.
    Values(const PlaceholderValues& given, PlaceholderForm form) : m_given(given), m_form(form) {}

    // nullopt: leave the placeholder text where it is.
    std::optional<QString> value(Placeholder id)
    {
        switch (id) {
        case Placeholder::InputFile:
            // An empty input file leaves "${input_file}" readable in a command, but becomes an
            // empty text in the Process form.
            if (m_given.inputFile.isEmpty() && m_form == PlaceholderForm::Command)
                return std::nullopt;
            return m_given.inputFile;
        case Placeholder::Screenshot:
            // Unlike the input file, an empty screenshot leaves its token in place in both forms.
            return m_given.screenshot.isEmpty() ? std::nullopt : std::optional<QString>(m_given.screenshot);
        case Placeholder::OutputFile:
            // Unset leaves the token; set but empty removes it.
            return m_given.outputFile;
        case Placeholder::OutputDir:
            return m_given.outputDir;
        default:
            break;
        }
        // Shared by all arguments of one expansion, so they see the same theme and language even
        // if a setting changes meanwhile.
        std::optional<QString>& slot = m_cache[size_t(id)];
        if (!slot)
            slot = compute(id);
        return slot;
    }

private:
    QString compute(Placeholder id) const
    {
        switch (id) {
        case Placeholder::GlimDir: {
            QString dir = QCoreApplication::applicationDirPath();
            if (m_form == PlaceholderForm::Process)
                return dir;
            // The Command form ends in exactly one slash, so "${glim_dir}plugins" works there:
            // "/opt/glim" becomes "/opt/glim/". The Process form returned above has none.
            dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!dir.endsWith(QLatin1Char('/')))
                dir += QLatin1Char('/');
            return dir;
        }
        case Placeholder::Theme:
            return currentThemeName();
        case Placeholder::Lang:
            return currentLangCode();
        default:
            return programPath(id);
        }
    }

    const PlaceholderValues& m_given;
    PlaceholderForm m_form;
    std::optional<QString> m_cache[std::size(kTable)];
};

// One pass over the template: text that a value brings in is never scanned again, so a file name that happens to
// hold "${…}" is passed on as it is. nativeValues: the form that switches the substituted path values only.
QString expandOne(const QString& tmpl, Values& values, bool nativeValues, bool* isPath)
{
    QString out;
    out.reserve(tmpl.size());
    const QStringView view(tmpl);
    qsizetype i = 0;
    while (i < view.size()) {
        const PlaceholderInfo* def = nullptr;
        if (view[i] == QLatin1Char('$') && i + 1 < view.size() && view[i + 1] == QLatin1Char('{')) {
            for (const PlaceholderInfo& row : kTable) {
                // Switches are skipped here and so stay in the text; the caller decides what
                // becomes of them.
                if (!row.isSwitch && view.mid(i, row.text.size()).compare(row.text, Qt::CaseInsensitive) == 0) {
                    def = &row;
                    break;
                }
            }
        }
        // Ordinary text and unknown tokens such as "${foo}" are copied one character at a time.
        if (!def) {
            out += view[i];
            ++i;
            continue;
        }
        if (def->path)
            *isPath = true;
        if (const std::optional<QString> v = values.value(def->id))
            out += nativeValues && def->path ? QDir::toNativeSeparators(*v) : *v;
        else
            out += view.mid(i, def->text.size());
        // Steps over the token in the template, not over the value, which is what keeps inserted
        // text from being scanned.
        i += def->text.size();
    }
    return out;
}

} // namespace

std::span<const PlaceholderInfo> placeholderTable()
{
    return kTable;
}

// Matches the whole token with exact case, while expansion ignores case: "${THEME}" is expanded
// but not found here.
const PlaceholderInfo* findPlaceholder(QStringView token)
{
    for (const PlaceholderInfo& row : kTable)
        if (token == row.text)
            return &row;
    return nullptr;
}

bool isProgramPlaceholder(QStringView token)
{
    const PlaceholderInfo* row = findPlaceholder(token);
    return row && row->program;
}

QString programPlaceholderPath(QStringView token)
{
    const PlaceholderInfo* row = findPlaceholder(token);
    return row && row->program ? programPath(row->id) : QString();
}

QStringList expandArguments(const QStringList& templates, const PlaceholderValues& values, PlaceholderForm form,
                            int maxLength)
{
    const QLatin1String useBackslash = placeholderText(Placeholder::UseBackslash);
    bool backslash = false;
    // Searched before anything is expanded, so the switch also affects arguments that stand before
    // it.
    for (const QString& a : templates)
        backslash = backslash || a.compare(useBackslash, Qt::CaseInsensitive) == 0;
    const bool process = form == PlaceholderForm::Process;
    Values cache(values, form);
    QStringList result;
    result.reserve(templates.size());
    for (const QString& tmpl : templates) {
        // The process form leaves the switches out (as written, letter case and all: anything else is an argument).
        if (process && (tmpl == useBackslash || tmpl == placeholderText(Placeholder::NoCache)))
            continue;
        bool isPath = false;
        QString arg = expandOne(tmpl, cache, process && backslash, &isPath);
        // Here the whole argument is converted, not just the value: with the switch,
        // "/in=${input_file}" and "C:/a.txt" give "\in=C:\a.txt". The Process form would keep the
        // leading slash. Arguments without a path token are untouched.
        if (!process && isPath && backslash)
            arg.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // Shortening comes last, so it measures the expanded text; zero or less means no limit.
        if (maxLength > 0)
            arg = elideMiddle(arg, maxLength);
        result << arg;
    }
    return result;
}

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, const QString& screenshot,
                               int maxLength)
{
    // The output values are left unset so that their tokens survive for
    // replaceOutputFilePlaceholder.
    return expandArguments(args, {inputFile, screenshot, std::nullopt, std::nullopt}, PlaceholderForm::Command,
                           maxLength);
}

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, int maxLength)
{
    return expandPlaceholders(args, inputFile, QString(), maxLength);
}

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile)
{
    return expandPlaceholders(args, inputFile, QString(), 0);
}

bool hasPlaceholder(const QStringList& args, const QString& text)
{
    // Every string contains the empty one, so without this test any non-empty list would match.
    if (text.isEmpty())
        return false;
    for (const QString& a : args) {
        if (a.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void replaceOutputFilePlaceholder(QStringList& args, const QString& outputFile)
{
    const QLatin1String ph = placeholderText(Placeholder::OutputFile);
    for (QString& a : args) {
        if (a.contains(ph, Qt::CaseInsensitive))
            a.replace(ph, outputFile, Qt::CaseInsensitive);
    }
}

QString joinArgsQuoted(const QStringList& args, QChar separator)
{
    QString out;
    for (const QString& a : args) {
        if (a.contains(QLatin1Char(' ')))
            out += QLatin1Char('"') + a + QLatin1Char('"');
        else
            out += a;
        out += separator;
    }
    // Each argument added a separator, so the last one is cut off: "a b" and "c" joined by a space
    // give "a b" in quotes, then c.
    if (!out.isEmpty())
        out.chop(1);
    return out;
}

QString elideMiddle(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // The parts and the dots fill maxLength exactly: 10 gives 4 + 3 + 3, 9 gives 3 + 3 + 3. Below
    // 3 only the dots are returned.
    if (maxLength >= 3)
        return text.left((maxLength - 2) / 2) + QLatin1String("...") + text.right((maxLength - 3) / 2);
    return QStringLiteral("...");
}

QString buildCommandLine(const QString& program, const QStringList& args)
{
    return joinArgsQuoted(QStringList{program} + args, QLatin1Char(' '));
}

QString currentLangCode()
{
    QString code = SettingsHelper::instance()->getLanguage();
    if (code.isEmpty())
        return QStringLiteral("en");
    // Settings use an underscore, commands get a hyphen: "zh_CN" becomes "zh-CN".
    return code.replace(QLatin1Char('_'), QLatin1Char('-'));
}

namespace {
// A function-local static exists from its first use, so a provider can be set whatever the order
// of static initialization.
std::function<QString()>& themeNameProvider()
{
    static std::function<QString()> provider;
    return provider;
}
} // namespace

void setThemeNameProvider(std::function<QString()> provider)
{
    themeNameProvider() = std::move(provider);
}

QString currentThemeName()
{
    const auto& provider = themeNameProvider();
    // The provider is asked on each call, so a theme change shows in the next expansion; no
    // provider or an empty name gives "light".
    const QString name = provider ? provider() : QString();
    return name.isEmpty() ? QStringLiteral("light") : name;
}
