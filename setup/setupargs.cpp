#include "setupargs.h"

#include "setupprofile.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

QStringList rewriteSetupArgs(const QStringList& arguments)
{
    QStringList out;
    // The value after a bare folder option and everything after "--" are taken as they are: a folder such as "/s"
    // is no switch.
    bool literal = false;
    bool valueNext = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (i == 0 || literal || valueNext) {
            out << arg;
            valueNext = false;
            continue;
        }
        if (arg == QLatin1String("--")) {
            out << arg;
            literal = true;
            continue;
        }
        QString key;
        if (arg.startsWith(QLatin1String("--")))
            key = arg.mid(2);
        else if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('/')))
            key = arg.mid(1);
        if (key.isEmpty()) {
            out << arg;
            continue;
        }
        const QString lower = key.toLower();
        if (lower == QLatin1String("s") || lower == QLatin1String("silent"))
            out << QStringLiteral("--silent");
        else if (lower == QLatin1String("u") || lower == QLatin1String("uninstall"))
            out << QStringLiteral("--uninstall");
        else if (lower == QLatin1String("d") || lower == QLatin1String("dir")) {
            out << QStringLiteral("--dir");
            valueNext = true;
        } else if (lower == QLatin1String("l") || lower == QLatin1String("log-console"))
            out << QStringLiteral("--log-console");
        else if (lower == QLatin1String("h") || lower == QLatin1String("help") || lower == QLatin1String("?"))
            out << QStringLiteral("--help");
        else if (lower == QLatin1String("update"))
            out << QStringLiteral("--update=1");
        else if (lower.startsWith(QLatin1String("update=")))
            out << QStringLiteral("--update=") + key.mid(7);
        else if (lower.startsWith(QLatin1String("d=")))
            out << QStringLiteral("--dir=") + key.mid(2);
        else if (lower.startsWith(QLatin1String("dir=")))
            out << QStringLiteral("--dir=") + key.mid(4);
        else
            out << arg;
    }
    return out;
}

QString setupHelpText()
{
    // Written out rather than the parser's: every form a user meets (the README's "/S" and "/D=" among them), and no
    // application object needed, so it prints without a display.
    return QStringLiteral("Usage: %1 [options]\n"
                          "%2 Installer\n"
                          "\n"
                          "Options:\n"
                          "  /S, -s, --silent                 Install (or uninstall) without a window\n"
                          "  /D=<folder>, -d <folder>,\n"
                          "  --dir=<folder>                   Installation folder (its last part is \"%2\")\n"
                          "  /U, -u, --uninstall              Remove the installation\n"
                          "  /Update=1, --update=1            Update the existing installation (not with /S)\n"
                          "  /L, -l, --log-console            Log to the console instead of the log file\n"
                          "  /?, -h, --help                   Show this help\n"
                          "  -v, --version                    Show the version\n"
                          "\n"
                          "Exit code 0 when the work is done, 1 when it failed or was cancelled.")
        .arg(QLatin1String(glim_setup::profile::kSetupName), glim_setup::profile::appName());
}

SetupArgs readSetupArgs(const QStringList& arguments)
{
    SetupArgs result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("%1 Installer").arg(glim_setup::profile::appName()));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption uninstall({QStringLiteral("u"), QStringLiteral("uninstall")},
                                       QStringLiteral("Run in uninstall mode"));
    const QCommandLineOption dir({QStringLiteral("d"), QStringLiteral("dir")},
                                 QStringLiteral("Target installation directory"), QStringLiteral("path"));
    const QCommandLineOption silent({QStringLiteral("s"), QStringLiteral("silent")},
                                    QStringLiteral("Silent mode (no UI)"));
    const QCommandLineOption logConsole({QStringLiteral("l"), QStringLiteral("log-console")},
                                        QStringLiteral("Log to console instead of file"));
    const QCommandLineOption update(QStringLiteral("update"), QStringLiteral("Update mode (ignored with --silent)"),
                                    QStringLiteral("value"));
    parser.addOptions({uninstall, dir, silent, logConsole, update});

    const QStringList rewritten = rewriteSetupArgs(arguments);
    if (!parser.parse(rewritten)) {
        result.outcome = SetupArgs::Outcome::Error;
        result.exitCode = 1;
        result.text = parser.errorText() +
                      QStringLiteral("\nTry \"%1 --help\".").arg(QLatin1String(glim_setup::profile::kSetupName));
        return result;
    }
    if (parser.isSet(help)) {
        result.outcome = SetupArgs::Outcome::Help;
        result.text = setupHelpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = SetupArgs::Outcome::Version;
        result.text =
            QStringLiteral("%1 %2").arg(QLatin1String(glim_setup::profile::kSetupName), glim_setup::profile::version());
        return result;
    }

    // A line of the log in the debug form: texts as they are, values such as a folder quoted.
    const auto note = [&result](const char* text, const QString& value = QString()) {
        QString line;
        {
            QDebug d(&line);
            d << text;
            if (!value.isNull())
                d << value;
        }
        result.log << line.trimmed();
    };
    AppContext& ctx = result.context;
    ctx.update_mode = parser.value(update) == QLatin1String("1");
    const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    const QString base = program.section(QLatin1Char('.'), 0, 0);
    ctx.uninstall = parser.isSet(uninstall) || base.compare(QLatin1String("uninst"), Qt::CaseInsensitive) == 0;
    if (ctx.update_mode && ctx.uninstall) {
        note("error: --update and --uninstall are mutually exclusive");
        result.outcome = SetupArgs::Outcome::Error;
        result.exitCode = 1;
        result.text = QStringLiteral("--update and --uninstall cannot be used together.\n\n") + setupHelpText();
        return result;
    }
    QString dirValue = parser.value(dir);
    if (ctx.uninstall) {
        dirValue.clear(); // the uninstaller removes the recorded installation, nothing else
        note("force updateMode to false or silent mode");
    } else if (!dirValue.isEmpty()) {
        dirValue = QDir::cleanPath(QString(dirValue).replace(QLatin1Char('\\'), QLatin1Char('/')));
        note("dir:", dirValue);
    }
    ctx.silent = parser.isSet(silent);
    if (ctx.silent) {
        ctx.update_mode = false; // a silent update is a silent install
        note("slient updateMode is not supported, use silent install instead");
    }
    ctx.log_console = parser.isSet(logConsole);
    ctx.dir_app = dirValue;
    return result;
}

void logSetupArgs(const SetupArgs& args)
{
    for (const QString& line : args.log)
        qDebug().noquote() << "[cli]" << line;
}

int printSetupArgsOutcome(const SetupArgs& args)
{
    std::FILE* stream = args.outcome == SetupArgs::Outcome::Error ? stderr : stdout;
    std::fputs(qPrintable(args.text + QLatin1Char('\n')), stream);
    std::fflush(stream);
    return args.exitCode;
}
