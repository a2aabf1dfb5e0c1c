#include "services/placeholders.h"

#include "platform/core/programnames.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QDir>

#include <array>
#include <optional>

namespace {

enum class Ph { InputFile, Screenshot, GlimDir, GlimExe, GlimViewerExe, SevenZip, Theme, Lang, OutputFile };

struct PlaceholderDef {
    Ph id;
    QLatin1String text;
    bool path;
};

constexpr std::array<PlaceholderDef, 9> kPlaceholders{{
    {Ph::InputFile, QLatin1String("${input_file}"), true},
    {Ph::Screenshot, QLatin1String("${screenshot}"), true},
    {Ph::GlimDir, QLatin1String("${glim_dir}"), true},
    {Ph::GlimExe, QLatin1String("${glim_exe}"), true},
    {Ph::GlimViewerExe, QLatin1String("${glimviewer_exe}"), true},
    {Ph::SevenZip, QLatin1String("${7z}"), true},
    {Ph::Theme, QLatin1String("${theme}"), false},
    {Ph::Lang, QLatin1String("${lang}"), false},
    {Ph::OutputFile, QLatin1String("${output_file}"), false},
}};

const QLatin1String kUseBackslash("${use_backslash}");

QString glimDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Values are computed only for placeholders that occur, at most once per call.
class Values {
public:
    Values(const QString& input, const QString& screenshot, const QString* output)
        : m_input(input), m_screenshot(screenshot), m_output(output)
    {
    }

    // nullopt: leave the placeholder text where it is.
    std::optional<QString> value(Ph id)
    {
        switch (id) {
        case Ph::InputFile:
            return m_input.isEmpty() ? std::nullopt : std::optional<QString>(m_input);
        case Ph::Screenshot:
            return m_screenshot.isEmpty() ? std::nullopt : std::optional<QString>(m_screenshot);
        case Ph::OutputFile:
            return m_output ? std::optional<QString>(*m_output) : std::nullopt;
        default:
            break;
        }
        auto& slot = m_cache[size_t(id)];
        if (!slot) {
            const QString appDir = QCoreApplication::applicationDirPath();
            switch (id) {
            case Ph::GlimDir:
                slot = glimDir();
                break;
            case Ph::GlimExe:
                slot = QCoreApplication::applicationFilePath();
                break;
            case Ph::GlimViewerExe:
                slot = appDir + QLatin1Char('/') +
                       QString::fromStdString(glim::platform::nativeFileName("GlimViewer.exe"));
                break;
            case Ph::SevenZip:
                slot = appDir + QLatin1String("/plugins/") +
                       QString::fromStdString(glim::platform::nativeFileName("7z.exe"));
                break;
            case Ph::Theme:
                slot = currentThemeName();
                break;
            case Ph::Lang:
                slot = currentLangCode();
                break;
            default:
                break;
            }
        }
        return slot;
    }

private:
    QString m_input;
    QString m_screenshot;
    const QString* m_output;
    std::array<std::optional<QString>, kPlaceholders.size()> m_cache;
};

// One pass over the template: text that a value brings in is never scanned again, so a file name that happens to
// hold "${…}" is passed on as it is.
QString expandOne(const QString& tmpl, Values& values, bool withOutput, bool* isPath)
{
    QString out;
    out.reserve(tmpl.size());
    const QStringView view(tmpl);
    qsizetype i = 0;
    while (i < view.size()) {
        bool matched = false;
        if (view[i] == QLatin1Char('$') && i + 1 < view.size() && view[i + 1] == QLatin1Char('{')) {
            for (const PlaceholderDef& def : kPlaceholders) {
                if (def.id == Ph::OutputFile && !withOutput)
                    continue;
                const qsizetype len = def.text.size();
                if (view.mid(i, len).compare(def.text, Qt::CaseInsensitive) != 0)
                    continue;
                if (def.path)
                    *isPath = true;
                if (const std::optional<QString> v = values.value(def.id))
                    out += *v;
                else
                    out += view.mid(i, len);
                i += len;
                matched = true;
                break;
            }
        }
        if (!matched) {
            out += view[i];
            ++i;
        }
    }
    return out;
}

QStringList expandImpl(const QStringList& args, const QString& inputFile, const QString& screenshot, int maxLength,
                       const QString* outputFile)
{
    bool useBackslash = false;
    for (const QString& a : args) {
        if (a.compare(kUseBackslash, Qt::CaseInsensitive) == 0) {
            useBackslash = true;
            break;
        }
    }
    Values values(inputFile, screenshot, outputFile);
    QStringList result;
    result.reserve(args.size());
    for (const QString& tmpl : args) {
        bool isPath = false;
        QString arg = expandOne(tmpl, values, outputFile != nullptr, &isPath);
        if (isPath && useBackslash)
            arg.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (maxLength > 0)
            arg = elideMiddle(arg, maxLength);
        result << arg;
    }
    return result;
}

} // namespace

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, const QString& screenshot,
                               int maxLength)
{
    return expandImpl(args, inputFile, screenshot, maxLength, nullptr);
}

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, int maxLength)
{
    return expandPlaceholders(args, inputFile, QString(), maxLength);
}

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile)
{
    return expandPlaceholders(args, inputFile, QString(), 0);
}

QStringList expandPlaceholdersWithOutput(const QStringList& args, const QString& inputFile, const QString& screenshot,
                                         const QString& outputFile, int maxLength)
{
    return expandImpl(args, inputFile, screenshot, maxLength, &outputFile);
}

bool hasPlaceholder(const QStringList& args, const QString& text)
{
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
    const QLatin1String ph("${output_file}");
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
    if (!out.isEmpty())
        out.chop(1);
    return out;
}

QString elideMiddle(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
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
    QString code;
    if (const SettingsHelper* settings = SettingsHelper::instance())
        code = settings->getLanguage();
    if (code.isEmpty())
        return QStringLiteral("en");
    return code.replace(QLatin1Char('_'), QLatin1Char('-'));
}

namespace {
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
    const QString name = provider ? provider() : QString();
    return name.isEmpty() ? QStringLiteral("light") : name;
}
