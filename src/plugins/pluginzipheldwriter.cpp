/*
 * Writes files whose contents lie back to back in one buffer to their destinations, on up to four
 * threads. Occupied destinations are looked for first and left to the caller's recheck to refuse;
 * then sizes and CRCs are checked against the buffer, and only after that is the first file
 * opened, so a mismatch there leaves nothing written.
 */
#include "plugins/pluginzipheldwriter.h"

#include "plugins/packagefilemodes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>
#include <vector>

#include <zlib.h>

namespace glim_plugin {

namespace {

// Files are made a few at a time: the file system makes them in parallel, up to a point.
constexpr int kMaxWriters = 4;
constexpr int kFilesPerWriter = 32;

QString mismatch(const HeldFile& file)
{
    return QStringLiteral("ZIP extraction failed or size mismatch for %1").arg(file.archivePath);
}

QString writeOne(const HeldFile& file, const char* bytes)
{
    const QFileDevice::Permissions mode = PackageFileModes::kFile;
    // Never write through a link or into a special file that happens to lie there.
    const QFileInfo existing(file.destination);
    QFile out(file.destination);
    // The mode passed to open counts only for a file it creates; setPermissions gives it to one
    // already there.
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate, mode) || !out.setPermissions(mode))
        return QStringLiteral("Unable to create extraction output: %1").arg(file.destination);
    // Flushing here makes a failed buffered write show before close.
    if (out.write(bytes, file.size) != file.size || !out.flush())
        return mismatch(file);
    out.close();
    return {};
}

// Runs `job` for every index, on this thread and a few more.
template <typename Job> void forEachFile(qsizetype count, const std::atomic_bool& cancelled, const Job& job)
{
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // The shared counter hands out each index once; a cancel is seen between files, never
        // inside one.
        for (qsizetype i = next++; i < count && !cancelled; i = next++)
            job(i);
    };
    // 100 files give 3 writers, this thread and two helpers; 20 files give 1 and start no helper.
    const int writers = int(std::clamp<qsizetype>(count / kFilesPerWriter, 1, kMaxWriters));
    std::vector<std::thread> helpers;
    for (int i = 1; i < writers; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
}

} // namespace

QString writeHeldFiles(const QByteArray& data, const QList<HeldFile>& files, const std::atomic_bool& cancelled,
                       const std::function<QString()>& recheck)
{
    std::atomic_bool occupied{false};
    forEachFile(files.size(), cancelled, [&](qsizetype i) {
        const QFileInfo existing(files.at(i).destination);
        if (existing.exists() || existing.isSymLink())
            occupied = true;
    });
    if (occupied) {
        const QString refusal = recheck();
        if (!refusal.isEmpty())
            return refusal;
    }
    std::vector<qsizetype> offsets(size_t(files.size()));
    qsizetype at = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const HeldFile& f = files.at(i);
        // Comparing with what is left keeps the CRC from reading past the buffer: sizes 3 and 5
        // get offsets 0 and 3 and need exactly 8 bytes.
        if (f.size > data.size() - at)
            return mismatch(f);
        const auto crc =
            quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData() + at), uInt(f.size)));
        if (crc != f.crc)
            return mismatch(f);
        offsets[size_t(i)] = at;
        at += f.size;
    }
    if (files.isEmpty() || at != data.size())
        return files.isEmpty() ? QString() : mismatch(files.last());

    // One slot per file, so the threads need no lock.
    std::vector<QString> errors(size_t(files.size()));
    forEachFile(files.size(), cancelled,
                [&](qsizetype i) { errors[size_t(i)] = writeOne(files.at(i), data.constData() + offsets[size_t(i)]); });
    for (const QString& e : errors)
        if (!e.isEmpty())
            return e;
    // Files skipped by a cancel leave empty slots too, so empty means written only while
    // `cancelled` is unset.
    return {};
}

} // namespace glim_plugin
