/*
 * Collects the EXIF tags of a picture into a map. getImgExifInfo checks the size, loads the file
 * and hands the bytes to getExifInfoFromData, which has libexif parse them and sends the entries
 * of each directory through visitEntry. Both clear the map first, so after a failure it is empty,
 * and the reason goes only to the log.
 */
#include "viewers/picture/libwrappers/exifwrapper.h"

#include "viewers/picture/picturelog.h"

#include <QFile>

#include <libexif/exif-data.h>

namespace {

// Carries the directory and the target map through the callback's single void pointer.
struct Visit {
    ExifIfd ifd;
    QMap<QString, QString>* out;
};

void visitEntry(ExifEntry* entry, void* user)
{
    auto* v = static_cast<Visit*>(user);
    // The same tag number can have different names in different directories, so the directory is
    // needed too; tags without a name are dropped.
    const char* name = exif_tag_get_name_in_ifd(entry->tag, v->ifd);
    if (!name)
        return;
    char buf[4096] = {};
    const char* value = exif_entry_get_value(entry, buf, sizeof buf);
    if (!value || !*value)
        return;
    const QString key = QString::fromUtf8(name);
    const QString text = QString::fromUtf8(value).trimmed();
    // The first value of a name stays. Directories are visited in index order, so the main
    // picture's tag (index 0) wins over the thumbnail's (index 1).
    if (text.isEmpty() || v->out->contains(key))
        return;
    v->out->insert(key, text);
}
} // namespace

namespace exifwrapper {

void getExifInfoFromData(const QByteArray& data, QMap<QString, QString>& out)
{
    out.clear();
    ExifData* ed = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(data.constData()),
                                           unsigned(std::min<qsizetype>(data.size(), 0x7fffffff)));
    if (!ed) {
        GLIM_ERROR(lcImgLib) << "No EXIF data found.";
        return;
    }
    // A non-null result does not yet mean that there are tags, so the entries are counted before
    // the walk.
    bool any = false;
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        if (ed->ifd[i] && ed->ifd[i]->count > 0)
            any = true;
    }
    if (!any) {
        exif_data_unref(ed);
        GLIM_ERROR(lcImgLib) << "No EXIF data found.";
        return;
    }
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        if (!ed->ifd[i])
            continue;
        Visit v{ExifIfd(i), &out};
        exif_content_foreach_entry(ed->ifd[i], visitEntry, &v);
    }
    exif_data_unref(ed);
}

void getImgExifInfo(const QString& path, QMap<QString, QString>& out, quint64 maxSize)
{
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcImgLib) << file.errorString();
        return;
    }
    // Checked before readAll, so a file over the limit is never loaded into memory; one of exactly
    // maxSize still is.
    if (maxSize != 0 && maxSize < quint64(file.size())) {
        file.close();
        GLIM_ERROR(lcImgLib) << "skip jpg exif parsing" << file.size() << maxSize;
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    getExifInfoFromData(data, out);
}

} // namespace exifwrapper
