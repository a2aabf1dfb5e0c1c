// GlimSetup's silent install against one "7zz x" of its payload, each a fresh process, in interleaved pairs (the
// order within a pair alternates). The installer is the build's, beside its Glim.7z and plugins/7z; every install
// goes into an emulation root of its own (its registry, known folders and elevation), with a private home, XDG
// folders and temporary folder, so nothing of the machine's changes. Its time runs from the spawn to the exit of the
// installer as the user starts it: the elevated copy it starts, the payload's digest, the extraction, the checks of
// the staged files and the move into place included. 7-Zip unpacks the same archive into a fresh folder.
//   bench_setup [--pairs N] [--phases] [--versus FOLDER] [--payload FILE]
// Prints each pair, the medians, the per-pair ratio's median and quartiles, and the load average before and after.
// --phases adds, per install, the times of the installer's steps from its log (the elevated process's clock).
// --versus FOLDER adds another installer to each round: FOLDER holds a GlimSetup (say, one built before a change)
// with a Glim.7z and plugins/7z beside it (links to the build's will do; its compiled digest must be that Glim.7z's,
// so one built from the same programs); its ratio is to the same round's 7zz.
// --payload FILE installs FILE instead of the build's Glim.7z, and 7zz unpacks it: every installer is copied, with
// FILE's digest written into the copy, beside a link to it. So the payload of another build (say, the README's, with
// its debug information: about 220 MB against 13 MB without) is measured with this build's installer.
#include "benchenv.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using glim_bench::quantile;

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() >= 3 ? QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2]) : QStringLiteral("?");
}

// A private environment under `root`: the installer sees its own registry and known folders, and a temporary folder
// that is not above the installation folder.
QProcessEnvironment privateEnv(const QString& root)
{
    QProcessEnvironment env = glim_bench::privateEnvironment(root);
    for (const char* dir : {"state", "xdgrun"})
        QDir(root).mkpath(QLatin1String(dir));
    QFile::setPermissions(root + QStringLiteral("/xdgrun"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/xdgrun"));
    env.remove(QStringLiteral("GLIM_EMU_ELEVATED"));
    env.remove(QStringLiteral("GLIM_EMU_ELEVATION"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Runs the program to its end; its wall time in ms, -1 when it failed.
double timed(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* failure)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *failure = QStringLiteral("%1 failed (exit code %2): %3")
                       .arg(QFileInfo(program).fileName())
                       .arg(p.exitCode())
                       .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// Installer media in `folder` for `payload`: a copy of `setup` with the payload's digest written in, the window
// module beside it (when it has one), links to the payload and to the build's 7-Zip. The copy's GlimSetup; empty on
// failure.
QString makeMedia(const QString& setup, const QString& payload, const QString& sevenZip, const QString& folder)
{
    QFile in(setup);
    QFile archive(payload);
    if (!in.open(QIODevice::ReadOnly) || !archive.open(QIODevice::ReadOnly) || !QDir().mkpath(folder + "/plugins"))
        return {};
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(&archive))
        return {};
    QByteArray bytes = in.readAll();
    const QByteArray marker = "GLIM-PAYLOAD-SHA256:";
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0 || bytes.indexOf(marker, at + 1) >= 0)
        return {};
    bytes.replace(at + marker.size(), 64, sha.result().toHex());
    QFile out(folder + QStringLiteral("/GlimSetup"));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    out.close();
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    const QString module = QFileInfo(setup).path() + QStringLiteral("/glimsetupwindow.so");
    if (QFileInfo::exists(module) && !QFile::copy(module, folder + QStringLiteral("/glimsetupwindow.so")))
        return {};
    if (!QFile::link(QFileInfo(payload).absoluteFilePath(), folder + QStringLiteral("/Glim.7z")) ||
        !QFile::link(sevenZip, folder + QStringLiteral("/plugins/7z")))
        return {};
    return out.fileName();
}

// The installer's steps from its log: "HH:mm:ss.zzz ... [tag] text" lines; ms from the first line.
void printPhases(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) {
        std::printf("    (no log at %s)\n", qPrintable(log));
        return;
    }
    static const QRegularExpression time(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)[.,](\\d\\d\\d)"));
    static const QRegularExpression step(
        QStringLiteral("parsed:|payload|extracting|extraction and|stagedFiles|swap|writing registry|creating "
                       "shortcut|doInstall: end|exit:"));
    double first = -1;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const QRegularExpressionMatch m = time.match(line);
        if (!m.hasMatch())
            continue;
        const double ms = ((m.captured(1).toDouble() * 60 + m.captured(2).toDouble()) * 60 + m.captured(3).toDouble()) *
                              1000 +
                          m.captured(4).toDouble();
        if (first < 0)
            first = ms;
        if (step.match(line).hasMatch())
            std::printf("    %7.1f  %s\n", ms - first, qPrintable(line.left(140)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--pairs"));
    const int pairs = at > 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : 15;
    const bool phases = args.contains(QStringLiteral("--phases"));
    const int vs = args.indexOf(QStringLiteral("--versus"));
    const QString versus = vs > 0 && vs + 1 < args.size() ? args.at(vs + 1) + QStringLiteral("/GlimSetup") : QString();

    const int pl = args.indexOf(QStringLiteral("--payload"));
    const QString otherPayload = pl > 0 && pl + 1 < args.size() ? args.at(pl + 1) : QString();

    const QString bin = QStringLiteral(GLIM_BIN_DIR);
    QString setup = bin + QStringLiteral("/GlimSetup");
    QString versusSetup = versus;
    const QString payload = otherPayload.isEmpty() ? bin + QStringLiteral("/Glim.7z") : otherPayload;
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    QStringList needed{setup, payload, bin + QStringLiteral("/plugins/7z")};
    if (!versus.isEmpty())
        needed << versus;
    for (const QString& need : std::as_const(needed)) {
        if (!QFileInfo::exists(need)) {
            std::printf("missing %s (build the programs first)\n", qPrintable(need));
            return 1;
        }
    }
    if (sevenZip.isEmpty()) {
        std::printf("7zz is not installed\n");
        return 1;
    }
    // Not under the system's temporary folder when TMPDIR names one below it: the installer refuses targets there.
    QTemporaryDir scratch(qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath()) +
                          QStringLiteral("/glim-bench-setup-XXXXXX"));
    if (!scratch.isValid()) {
        std::printf("no scratch folder\n");
        return 1;
    }
    if (!otherPayload.isEmpty()) {
        setup =
            makeMedia(setup, payload, bin + QStringLiteral("/plugins/7z"), scratch.filePath(QStringLiteral("media")));
        if (!versus.isEmpty())
            versusSetup = makeMedia(versus, payload, bin + QStringLiteral("/plugins/7z"),
                                    scratch.filePath(QStringLiteral("versus")));
        if (setup.isEmpty() || versusSetup.isEmpty() != versus.isEmpty()) {
            std::printf("cannot make the installers' media for %s\n", qPrintable(payload));
            return 1;
        }
    }
    std::printf("GlimSetup /S against 7zz x of its payload %s (%.1f MB), %d pairs, load average %s\n",
                qPrintable(payload), double(QFileInfo(payload).size()) / 1e6, pairs, qPrintable(loadAverage()));

    int round = 0;
    QString failure;
    // One install into a fresh root; its time.
    auto install = [&](const QString& program, bool print) {
        const QString root = scratch.filePath(QStringLiteral("i%1").arg(round));
        const QProcessEnvironment env = privateEnv(root);
        const QString programFiles = root + QStringLiteral("/emu/knownfolders/ProgramFiles");
        QDir().mkpath(programFiles);
        const double ms = timed(program,
                                {QStringLiteral("/S"), QStringLiteral("/D=") + programFiles + QStringLiteral("/Glim")},
                                env, &failure);
        if (ms >= 0 && !QFileInfo(programFiles + QStringLiteral("/Glim/Glim")).isExecutable()) {
            failure = QStringLiteral("GlimSetup ended with 0 but installed no Glim");
            return -1.0;
        }
        if (print)
            printPhases(root + QStringLiteral("/tmp/Glim/setup.log"));
        QDir(root).removeRecursively();
        return ms;
    };
    auto unpack = [&] {
        const QString out = scratch.filePath(QStringLiteral("x%1").arg(round));
        const double ms = timed(sevenZip,
                                {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                                 QStringLiteral("-o") + out, QStringLiteral("--"), payload},
                                QProcessEnvironment::systemEnvironment(), &failure);
        QDir(out).removeRecursively();
        return ms;
    };
    // The first of each brings the programs and the payload into the page cache; not counted.
    if (install(setup, false) < 0 || unpack() < 0 || (!versus.isEmpty() && install(versusSetup, false) < 0)) {
        std::printf("warm-up: %s\n", qPrintable(failure));
        return 1;
    }
    // Each round runs its programs in turn, starting one further along than the round before.
    const int kinds = versus.isEmpty() ? 2 : 3;
    std::vector<double> setupMs, sevenMs, versusMs, ratios, versusRatios;
    for (round = 1; round <= pairs; ++round) {
        double ms[3] = {-1, -1, -1};
        for (int k = 0; k < kinds; ++k) {
            const int which = (k + round) % kinds;
            ms[which] = which == 0 ? install(setup, phases) : which == 1 ? unpack() : install(versusSetup, false);
            if (ms[which] < 0) {
                std::printf("round %d: %s\n", round, qPrintable(failure));
                return 1;
            }
        }
        setupMs.push_back(ms[0]);
        sevenMs.push_back(ms[1]);
        ratios.push_back(ms[0] / ms[1]);
        std::printf("round %2d: GlimSetup %7.1f ms, 7zz x %7.1f ms, ratio %.2f", round, ms[0], ms[1], ms[0] / ms[1]);
        if (kinds == 3) {
            versusMs.push_back(ms[2]);
            versusRatios.push_back(ms[2] / ms[1]);
            std::printf("; versus %7.1f ms, ratio %.2f", ms[2], ms[2] / ms[1]);
        }
        std::printf("\n");
    }
    std::printf("median GlimSetup %.1f ms, 7zz x %.1f ms; ratio median %.2f [q1 %.2f, q3 %.2f], min %.2f, max %.2f\n",
                quantile(setupMs, 0.5), quantile(sevenMs, 0.5), quantile(ratios, 0.5), quantile(ratios, 0.25),
                quantile(ratios, 0.75), quantile(ratios, 0), quantile(ratios, 1));
    if (kinds == 3)
        std::printf("versus %.1f ms; ratio median %.2f [q1 %.2f, q3 %.2f]\n", quantile(versusMs, 0.5),
                    quantile(versusRatios, 0.5), quantile(versusRatios, 0.25), quantile(versusRatios, 0.75));
    std::printf("load average after %s\n", qPrintable(loadAverage()));
    return 0;
}
