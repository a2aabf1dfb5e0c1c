#pragma once
// Read-only access to the previewed file that never stands in the way of other programs: they may keep writing,
// renaming and deleting it while it is open here.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

// One open file descriptor: open, size, seek, read, close, and whether the file was deleted meanwhile.
class ReadOnlyFile {
public:
    ReadOnlyFile();
    virtual ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // An empty path re-opens the stored one. Only regular files open.
    bool open(const QString& path);
    // A handle of its own on the file `other` has open, whatever its path names by now; the size is taken now.
    bool openSame(const ReadOnlyFile& other);
    void close();
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    // Taken once at open.
    qint64 size() const { return m_size; }
    qint64 pos() const { return m_pos; }
    bool seek(qint64 pos);
    // Bytes read, 0 at the end, -1 on failure. May read fewer than asked.
    qint64 read(char* data, qint64 maxlen);
    // The same from `offset`, without moving pos().
    qint64 readAt(qint64 offset, char* data, qint64 maxlen) const;
    // True when the open file no longer has a name (deleted by someone), or when closed.
    bool isDeleted() const;
    // The file's size now, which another program may have changed since open; -1 when closed.
    qint64 currentSize() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_handle = -1;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

// A ReadOnlyFile that maps one range into memory at a time, aligned to the system's page size.
//
// Another program may truncate the file while it is mapped; touching bytes past the new end would raise SIGBUS.
// Read mapped bytes through readMapped (or inside glim::platform::guardedMappedRead): it re-checks the size first and
// recovers from the fault, answering the bytes that still exist.
class MapReadFile : public ReadOnlyFile {
public:
    MapReadFile();
    ~MapReadFile() override;

    // Maps [offset, offset + length); length <= 0 maps to the end. Null on failure.
    const uchar* map(qint64 offset, qint64 length);
    void unmap();
    const uchar* data() const { return m_data; }
    qint64 mappedSize() const { return m_mappedSize; }
    // The file offset of data().
    qint64 mappedOffset() const { return m_mappedOffset; }

    // Copies up to len bytes starting at `offset` inside the mapped range into dst. Answers the bytes copied: fewer
    // when the range ends or the file has shrunk meanwhile, 0 past the end, -1 when nothing is mapped.
    qint64 readMapped(qint64 offset, char* dst, qint64 len);
    // The number of mapped bytes that still exist in the file (mappedSize cut by the file's current size).
    qint64 validMappedSize() const;

    static qint64 granularity();

private:
    void* m_view = nullptr;
    size_t m_viewLength = 0;
    const uchar* m_data = nullptr;
    qint64 m_mappedSize = 0;
    qint64 m_mappedOffset = 0;
};

// A random-access QIODevice over a ReadOnlyFile, for readers that take a device.
class ReadOnlyIODevice : public QIODevice {
    Q_OBJECT
public:
    explicit ReadOnlyIODevice(QObject* parent = nullptr);
    ~ReadOnlyIODevice() override;

    bool openFile(const QString& fileName);
    // The open file, for readers that need the same one again (ReadOnlyFile::openSame).
    const ReadOnlyFile& file() const { return m_file; }

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    bool reset() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    QString m_fileName;
    ReadOnlyFile m_file;
};

// A small file read whole: a regular file only (opened without blocking on a pipe or a device in its place), and never
// more than `cap` bytes, whatever size the entry reports (a device may report 0 and never end).
struct CappedFileRead {
    enum Outcome { Read, NotOpened, NotRegular, TooLarge, ReadFailed, GrewPastCap };
    Outcome outcome = NotOpened;
    QByteArray bytes; // all of the file, when Read
    qint64 size = 0;  // as the entry reported it when opened
    int error = 0;    // errno of the failed open or read
};
CappedFileRead readCappedFile(const QString& path, qint64 cap);

// What a path that is no regular file names, for a reason shown to the user: "a pipe", "a socket", "a device" or
// "a folder" (links followed); empty for a regular file or nothing at all.
QString nonRegularFileKind(const QString& path);
// Why a pipe, a socket or a device is not shown, in a sentence naming it ("\"x.svg\" is a pipe, not a file: ...");
// empty for a regular file, a folder or nothing at all.
QString nonRegularFileReason(const QString& path);
