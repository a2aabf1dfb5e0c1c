// The payload's SHA-256 as the installer takes it (the platform's file digest), in a fresh process, against one
// "sha256sum" of the same file. The file (200 MB of random bytes unless --file names one) is in the page cache: a
// warm-up pair reads it first. Then n pairs with the order turned each pair; each pair's two digests must agree.
// Printed: each pair, both sides' medians with their quartiles, the per-pair ratio's median and quartiles, and the
// load average before and after.
//   bench_digest [--pairs N] [--file PATH]
//   bench_digest --once PATH      prints the file's digest and exits (the side timed from outside)
#include "platform/signatures.h"

#include "benchenv.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using glim_bench::quantile;

constexpr qint64 kPayloadBytes = 200'000'000;

bool makePayload(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> block(1 << 18); // 1 MiB
    for (qint64 written = 0; written < kPayloadBytes;) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        const qint64 n = std::min<qint64>(kPayloadBytes - written, qint64(block.size() * sizeof(quint32)));
        if (f.write(reinterpret_cast<const char*>(block.data()), n) != n)
            return false;
        written += n;
    }
    return f.flush();
}

// One run to its end; its wall time in ms and the digest it printed (the first word of its output), or -1.
double timedDigest(const QString& program, const QStringList& args, QByteArray* digest)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *digest = p.readAllStandardOutput().trimmed().split(' ').value(0);
    return ok && !digest->isEmpty() ? ms : -1;
}

QByteArray figure(const std::vector<double>& v)
{
    return QString::asprintf("%.1f ms [%.1f-%.1f]", quantile(v, 0.5), quantile(v, 0.25), quantile(v, 0.75)).toLatin1();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--once")) {
        const QByteArray hex = glim::platform::fileSha256Hex(args.at(2), qint64(1) << 40);
        if (hex.isEmpty())
            return 1;
        std::printf("%s\n", hex.constData());
        return 0;
    }
    const auto valueOf = [&args](const char* name) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const int pairs = std::max(1, valueOf("--pairs").isEmpty() ? 15 : valueOf("--pairs").toInt());
    QString file = valueOf("--file");
    std::unique_ptr<QTemporaryDir> dir;
    if (file.isEmpty()) {
        const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-digest-XXXXXX"));
        file = dir->filePath(QStringLiteral("payload.bin"));
        if (!dir->isValid() || !makePayload(file)) {
            std::fprintf(stderr, "cannot make the payload under %s\n", qPrintable(base));
            return 1;
        }
    }
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (sha256sum.isEmpty()) {
        std::fprintf(stderr, "sha256sum is not installed\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("SHA-256 of %s (%lld bytes), %d pairs; load average before: %s\n", qPrintable(file),
                QFileInfo(file).size(), pairs, glim_bench::loadAverageLine().constData());
    std::vector<double> glims, references, ratios;
    for (int i = 0; i <= pairs; ++i) {
        QByteArray ours, theirs;
        double glim = 0, reference = 0;
        if (i % 2 == 0) {
            glim = timedDigest(self, {QStringLiteral("--once"), file}, &ours);
            reference = timedDigest(sha256sum, {QStringLiteral("--"), file}, &theirs);
        } else {
            reference = timedDigest(sha256sum, {QStringLiteral("--"), file}, &theirs);
            glim = timedDigest(self, {QStringLiteral("--once"), file}, &ours);
        }
        if (glim < 0 || reference < 0) {
            std::fprintf(stderr, "a digest failed\n");
            return 1;
        }
        if (ours != theirs) {
            std::fprintf(stderr, "the digests differ: %s against %s\n", ours.constData(), theirs.constData());
            return 1;
        }
        if (i == 0) {
            std::printf("warm-up: digest %.1f ms, sha256sum %.1f ms\n", glim, reference);
            continue;
        }
        glims.push_back(glim);
        references.push_back(reference);
        ratios.push_back(glim / reference);
        std::printf("pair %d: digest %.1f ms, sha256sum %.1f ms, ratio %.2f\n", i, glim, reference, ratios.back());
    }
    std::printf("digest %s, sha256sum %s, ratio %.2f [%.2f-%.2f], %d pairs\n", figure(glims).constData(),
                figure(references).constData(), median(ratios), quantile(ratios, 0.25), quantile(ratios, 0.75), pairs);
    std::printf("load average after: %s\n", glim_bench::loadAverageLine().constData());
    return 0;
}
