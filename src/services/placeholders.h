#pragma once
// The ${…} placeholders of the argument templates of user-defined commands and plug-ins: the one table of them, the
// one expander, and the small string helpers that go with it. Only strings are produced here; nothing is started.

#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>

// Every token an argument template may hold. The two switches stand alone in their argument and are not replaced:
// "${use_backslash}" makes paths take backslashes, "${no_cache}" is an older converter's option.
enum class Placeholder {
    InputFile,
    Screenshot,
    OutputFile,
    OutputDir,
    GlimDir,
    GlimExe,
    GlimViewerExe,
    SevenZip,
    Theme,
    Lang,
    UseBackslash,
    NoCache
};

// Where a token may stand: the plug-in capabilities that may use it (the settings' own actions follow Control).
enum PlaceholderUse : unsigned { UsePreview = 1, UseProperty = 2, UseControl = 4, UseAll = 7 };

struct PlaceholderInfo {
    Placeholder id;
    QLatin1String text;
    bool isSwitch; // stays in the argument list, not replaced
    bool path;     // its value is a path: it follows "${use_backslash}"
    bool program;  // names one of this system's programs: it may stand as a command
    unsigned use;  // PlaceholderUse bits
};

std::span<const PlaceholderInfo> placeholderTable();
// The row of a token, exactly as written (the manifest's rule); null for any other text.
const PlaceholderInfo* findPlaceholder(QStringView token);
inline QLatin1String placeholderText(Placeholder id)
{
    return placeholderTable()[size_t(id)].text;
}
// "${glim_exe}", "${glimviewer_exe}" or "${7z}", exactly as written.
bool isProgramPlaceholder(QStringView token);
// The program such a token names, as this build installs it beside the application; empty for any other text.
QString programPlaceholderPath(QStringView token);

// What the placeholders stand for in one expansion. An unset or empty input or screenshot leaves its placeholder as
// written (for the process form: an empty input is replaced too); unset outputs stay as written.
struct PlaceholderValues {
    QString inputFile;
    QString screenshot;
    std::optional<QString> outputFile;
    std::optional<QString> outputDir;
};

// The two forms the callers rely on. Command: the control bar's and the settings' actions, their previews and the
// converter viewer; "${glim_dir}" ends with "/", with "${use_backslash}" every slash of an argument that held a path
// placeholder becomes a backslash, the switches stay in the list. Process: process plug-ins; "${glim_dir}" has no
// trailing "/", only the substituted path values take the native separators, the switch arguments are left out.
enum class PlaceholderForm { Command, Process };

// One result per template (less the switches in the process form), each template expanded in one pass: text that
// a value brings in is never searched again. A maxLength above 0 shortens each result in the middle (elideMiddle).
QStringList expandArguments(const QStringList& templates, const PlaceholderValues& values, PlaceholderForm form,
                            int maxLength = 0);

// The command form with the input and screenshot files only.
QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, const QString& screenshot,
                               int maxLength);
QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, int maxLength);
QStringList expandPlaceholders(const QStringList& args, const QString& inputFile);

bool hasPlaceholder(const QStringList& args, const QString& text);
void replaceOutputFilePlaceholder(QStringList& args, const QString& outputFile);

// "${theme}": the theme in use, "light" or "dark". The theme lives in the ui kit above this layer, so the program
// installs the provider at start-up; without one the answer is "light".
QString currentThemeName();
void setThemeNameProvider(std::function<QString()> provider);
QString currentLangCode();

QString joinArgsQuoted(const QStringList& args, QChar separator);
QString elideMiddle(const QString& text, int maxLength);
QString buildCommandLine(const QString& program, const QStringList& args);
