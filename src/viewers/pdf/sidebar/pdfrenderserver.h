#pragma once
// The renderer of the PDF side views: one helper process (glimpdfhelper) per server renders pages and reads the
// outline, reached over a local socket that only the helper this server started may use.

#include "viewers/pdf/pdfipc.h"
#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdfpagerenderer.h"

#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QProcess>

#include <functional>

class QLocalServer;
class QLocalSocket;
class SubTask;

class PDFRenderServer : public PDFPageRenderer {
    Q_OBJECT
public:
    // Listening attempts per load before the load fails.
    static constexpr int kListenAttempts = 200;

    PDFRenderServer(const QString& prefix, QLatin1String tag, QObject* parent = nullptr);
    ~PDFRenderServer() override;

    // The program started per load; by default glimpdfhelper beside the application.
    static QString helperProgram();
    // Another program in its place, for this server's next loads (tests use a misbehaving helper).
    void setHelperProgram(const QString& program);

public slots:
    void loadFile(const QString& path, const QString& pwd) override;
    void request(int page_index, int paint_index, quint64 render_generation, bool is_annot_on, bool is_dark, int rotate,
                 const QSize& sz) override;
    void readBookmarks();

signals:
    void sigReadBookmarksDataReady(const QList<PdfBookmarkNode>& bookmarks);

private slots:
    void onNewConnection();
    void onReadyRead();
    void handleHelperFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void sendRequest();
    void sendPacket(PdfIpcMsgType type, const glim_pdf::ipc::BodyWriter& writer);
    void onSocketDisconnected(QLocalSocket* socket);
    void onProcessError(QProcess::ProcessError error);
    void resetHelperState();
    void reportLoadFailure();
    void answerPendingBookmarks();
    void dropConnection();
    void dropConnectionLater();
    void endHelper();
    // The helper, its connection and the listener it connected to.
    void endSession();

    QLatin1String m_tag;
    QLocalSocket* m_connection = nullptr;
    QLocalServer* m_listener = nullptr;
    SubTask* m_process = nullptr;
    PdfRenderRequest m_current;
    QMap<int, PdfRenderRequest> m_queue;
    bool m_bookmarksWaiting = false;
    bool m_bookmarksOutstanding = false;
    QString m_prefix;
    bool m_connected = false;
    bool m_hadConnection = false; // the helper of this load connected at some time
    bool m_helperLost = false;
    bool m_failureReported = false;
    glim_pdf::ipc::PacketReader m_reader;
    QString m_helperProgram;
};
