#pragma once
// The page-provider mode of glimpdfhelper: opens one document, connects to the render server that started it and
// answers its render and outline requests, one at a time, in arrival order.

#include "viewers/pdf/pdfipc.h"
#include "viewers/pdf/pdfium/qpdfium.h"

#include <QObject>

class QLocalSocket;

class PDFPageProvider : public QObject {
    Q_OBJECT
public:
    explicit PDFPageProvider(QObject* parent = nullptr);
    ~PDFPageProvider() override;

    // 0 when the document is open and the connection attempt has begun; -2 when the document cannot be opened.
    int start(const QString& serverName, const QString& pdfPath, const QString& password);

private:
    void onReadyRead();
    void handlePacket(const glim_pdf::ipc::Packet& packet);
    void send(const QByteArray& packet);

    QLocalSocket* m_socket = nullptr;
    QPdfium m_pdfium;
    glim_pdf::ipc::PacketReader m_reader;
    bool m_connected = false;
};
