// The message-window formats other programs read and write: the request and reply bytes, the window description
// JSON, and the registered-message table.
#include "platform/core/registerwindowmessage.h"
#include "platform/core/requestreader.h"
#include "platform/core/windowregistry.h"
#include "platform/core/wireformat.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QSet>
#include <QTest>

using namespace glim::platform;

// Most expectations are literal bytes or JSON text rather than values computed by the code under
// test. Encoder and decoder changing together would still pass a round trip, but not these
// comparisons.
class TstMessageWindowWire : public QObject {
    Q_OBJECT
private slots:
    void requestHeaderBytes()
    {
        const auto bytes = wire::encodeRequestHeader({0x004A, 0x1122334455667788ull, 5183, 0x01020304});
        const QByteArray got(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        // 28 bytes without padding: four magic bytes, the message id (4), wParam (8), lParam (8)
        // and the payload length (4). Numbers are little-endian: 5183 is 0x143f and appears as 3f
        // 14 followed by six zero bytes.
        QCOMPARE(got.toHex(), QByteArray("474c4d57"
                                         "4a000000"
                                         "8877665544332211"
                                         "3f14000000000000"
                                         "04030201"));
        wire::RequestHeader h;
        // 0x01020304 is larger than 16 MiB: refused on the length alone.
        QCOMPARE(int(wire::decodeRequestHeader(bytes.data(), &h)), int(wire::DecodeStatus::TooLarge));
    }

    void requestHeaderDecode_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("flipMagic");
        QTest::addColumn<int>("status");
        QTest::newRow("empty") << 0u << false << int(wire::DecodeStatus::Ok);
        // The limit is inclusive: kMaxPayload itself passes and one byte more does not.
        QTest::newRow("exactly 16 MiB") << wire::kMaxPayload << false << int(wire::DecodeStatus::Ok);
        QTest::newRow("16 MiB + 1") << wire::kMaxPayload + 1 << false << int(wire::DecodeStatus::TooLarge);
        QTest::newRow("max u32") << 0xFFFFFFFFu << false << int(wire::DecodeStatus::TooLarge);
        // The length is a permitted one, so only the magic can be the cause of the refusal.
        QTest::newRow("bad magic") << 10u << true << int(wire::DecodeStatus::BadMagic);
    }

    void requestHeaderDecode()
    {
        QFETCH(quint32, length);
        QFETCH(bool, flipMagic);
        QFETCH(int, status);
        // An lParam with all 64 bits set would show a field that is cut to 32 bits on the way.
        auto bytes = wire::encodeRequestHeader({0x0401, 7, ~0ull, length});
        // Byte 3 is the last one of the magic, so a check that compares only the first bytes would
        // be caught.
        if (flipMagic)
            bytes[3] ^= 0x01;
        wire::RequestHeader h;
        QCOMPARE(int(wire::decodeRequestHeader(bytes.data(), &h)), status);
        // The fields are compared only after a successful decode; for a refused header the test
        // expects nothing of them.
        if (status == int(wire::DecodeStatus::Ok)) {
            QCOMPARE(h.msg, 0x0401u);
            QCOMPARE(h.wParam, quint64(7));
            QCOMPARE(h.lParam, ~quint64(0));
            QCOMPARE(h.length, length);
        }
    }

    // A request read in pieces of any size comes out whole; the buffer never holds more than twice what arrived plus a
    // step, and nothing is buffered for a header that is refused.
    void requestReaderPieces_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<int>("piece");
        QTest::addColumn<bool>("flipMagic");
        QTest::addColumn<int>("state");
        using S = wire::RequestReader::State;
        QTest::newRow("empty payload") << 0u << 1 << false << int(S::Complete);
        QTest::newRow("byte by byte") << 300u << 1 << false << int(S::Complete);
        // The piece size doesn't divide the total, so pieces straddle the growth steps and the
        // last one is shorter.
        QTest::newRow("odd pieces over steps")
            << quint32(3 * wire::RequestReader::kGrowStep + 5) << 77777 << false << int(S::Complete);
        QTest::newRow("one piece") << 4096u << 1 << false << int(S::Complete);
        QTest::newRow("bad magic") << 10u << 5 << true << int(S::BadMagic);
        // Only the declared length is too large; the test sends at most four growth steps of
        // payload for it.
        QTest::newRow("too large") << wire::kMaxPayload + 1 << 64 << false << int(S::TooLarge);
    }

    void requestReaderPieces()
    {
        QFETCH(quint32, length);
        QFETCH(int, piece);
        QFETCH(bool, flipMagic);
        QFETCH(int, state);
        auto head = wire::encodeRequestHeader({0x4A, 7, 8, length});
        if (flipMagic)
            head[1] ^= 0x55;
        QByteArray bytes(reinterpret_cast<const char*>(head.data()), int(head.size()));
        // Caps the memory used by the row with the oversized length. A row that expects Complete
        // must therefore stay within four growth steps, or its payload is cut short and the reader
        // keeps waiting.
        const quint32 sent = std::min<quint32>(length, 4 * wire::RequestReader::kGrowStep);
        QByteArray payload(qsizetype(sent), Qt::Uninitialized);
        // 31 is odd, so the pattern runs through all 256 byte values before it repeats (7, 38, 69,
        // ...). Lost or swapped pieces then show up in the comparison.
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 31 + 7);
        bytes += payload;
        wire::RequestReader r;
        qsizetype at = 0;
        while (at < bytes.size()) {
            const size_t n = std::min<size_t>(size_t(piece), size_t(bytes.size() - at));
            const size_t taken = r.feed(bytes.constData() + at, n);
            // Checked after each piece, not just at the end, so that a large declared length can't
            // make the reader allocate ahead of the data. After 10 bytes, for example, it may hold
            // 20 plus one step.
            QVERIFY(r.held() <= 2 * r.received() + wire::RequestReader::kGrowStep);
            // Taking less than offered means the reader is done with the input. Without the break,
            // a reader that takes nothing would leave the position unchanged and the loop would
            // never end.
            if (taken < n)
                break;
            at += qsizetype(taken);
        }
        QCOMPARE(int(r.state()), state);
        if (r.state() == wire::RequestReader::State::Complete) {
            QCOMPARE(r.header().lParam, 8u);
            // Taking the payload also empties the reader, which is why the check for zero held
            // bytes comes after it.
            QCOMPARE(QByteArray::fromStdString(r.takePayload()), payload);
            QCOMPARE(r.held(), size_t(0));
        } else {
            QCOMPARE(r.held(), size_t(0));
            // A refused reader offers no room even when asked for a full step, so a caller that
            // reads straight into its buffer can't add more.
            QCOMPARE(r.space(wire::RequestReader::kGrowStep).size, size_t(0));
        }
    }

    void replyBytes()
    {
        const auto bytes = wire::encodeReply(-2);
        // 12 bytes: the same magic as in a request, then the result as a signed 64-bit
        // little-endian number. -2 is fe followed by seven ff bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(),
                 QByteArray("474c4d57"
                            "feffffffffffffff"));
        std::int64_t r = 0;
        QVERIFY(wire::decodeReply(bytes.data(), &r));
        QCOMPARE(r, std::int64_t(-2));
        // Only the magic differs in this copy, so the refusal can't come from the result value.
        auto bad = bytes;
        bad[0] = 0;
        QVERIFY(!wire::decodeReply(bad.data(), &r));
    }

    void descriptionRoundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QStringLiteral("Glim");
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes and backslash") << QStringLiteral("C:\\dir \"quoted\"");
        // The literal is split after \x01 because a hex escape takes as many hex digits as follow;
        // joined up, the d would become part of it and give the single character 0x1d.
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01"
                                                              "d\x1f");
        QTest::newRow("non-ASCII") << QStringLiteral("Übersicht — 日本語 😀");
    }

    void descriptionRoundTrip()
    {
        QFETCH(QString, title);
        WindowInfo in;
        // 48 bits, all set. This is below 2^53, so the value stays exact even in JSON libraries
        // that keep numbers as doubles.
        in.handle = 0xFFFFFFFFFFFFull;
        in.className = "GlimWindowClass";
        in.title = title.toStdString();
        in.pid = 4242;
        in.created = 1700000000123;
        in.activated = 1700000000999;
        in.visible = true;
        in.bits = 32;
        const std::string json = windowInfoToJson(in);
        const auto out = windowInfoFromJson(json);
        // Has to precede the comparisons: it leaves the test when parsing failed, and an empty
        // optional must not be dereferenced.
        QVERIFY(out);
        QCOMPARE(out->handle, in.handle);
        QCOMPARE(QString::fromStdString(out->className), QStringLiteral("GlimWindowClass"));
        QCOMPARE(QString::fromStdString(out->title), title);
        QCOMPARE(out->pid, in.pid);
        QCOMPARE(out->created, in.created);
        QCOMPARE(out->activated, in.activated);
        QCOMPARE(out->visible, true);
        QCOMPARE(out->bits, 32);
    }

    // Descriptions written by other programs and JSON libraries.
    void descriptionFromOthers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("title");
        QTest::newRow("python ensure_ascii")
            << QByteArray(
                   "{\"handle\": 7, \"class\": \"dopus.lister\", \"title\": \"\\u00dc \\ud83d\\ude00 \\\"x\\\"\", "
                   "\"pid\": 12, \"created\": 1, \"activated\": 0, \"visible\": false, \"bits\": 64}")
            << true << QStringLiteral("Ü 😀 \"x\"");
        // The unknown fields have to be skipped whatever their type, nested arrays and objects
        // included, and whitespace is allowed around the object.
        QTest::newRow("other field order, extra fields, whitespace")
            << QByteArray("\n{ \"pid\":12 ,\"extra\":{\"a\":[1,2,{\"b\":null}]}, \"class\":\"X\",\"handle\":9,"
                          "\"title\":\"t\",\"x11\":123.5e1 }\n")
            << true << QStringLiteral("t");
        // Numbers with a fraction or an exponent must not make the description invalid. The row
        // checks that it is accepted and the title, not the converted times. It also leaves out
        // visible and bits, so these are optional.
        QTest::newRow("timestamps as floats")
            << QByteArray(
                   "{\"handle\":1,\"class\":\"X\",\"title\":\"\",\"pid\":3,\"created\":1.7e12,\"activated\":5.0}")
            << true << QString();
        // Half a surrogate pair costs only that character: the z after it is kept and the
        // description stays valid, also without any timestamps.
        QTest::newRow("lone surrogate becomes U+FFFD")
            << QByteArray("{\"handle\":1,\"class\":\"X\",\"title\":\"\\ud800z\",\"pid\":3}") << true
            << QStringLiteral("\uFFFDz");
        QTest::newRow("missing pid") << QByteArray("{\"handle\":1,\"class\":\"X\"}") << false << QString();
        QTest::newRow("missing class") << QByteArray("{\"handle\":1,\"pid\":1}") << false << QString();
        // 0 means "no window" in the peer helper as well, so a description can't carry it as its
        // handle.
        QTest::newRow("handle 0") << QByteArray("{\"handle\":0,\"class\":\"X\",\"pid\":1}") << false << QString();
        QTest::newRow("negative handle") << QByteArray("{\"handle\":-4,\"class\":\"X\",\"pid\":1}") << false
                                         << QString();
        // Just the closing brace is missing. All required fields are there, yet a description cut
        // off at the end is not accepted.
        QTest::newRow("truncated") << QByteArray("{\"handle\":1,\"class\":\"X\",\"pid\":1") << false << QString();
        QTest::newRow("trailing garbage")
            << QByteArray("{\"handle\":1,\"class\":\"X\",\"pid\":1} x") << false << QString();
        // JSON requires control characters inside strings to be escaped; here the C++ escape puts
        // a real newline into the text.
        QTest::newRow("raw newline in string")
            << QByteArray("{\"handle\":1,\"class\":\"X\n\",\"pid\":1}") << false << QString();
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << QString();
        QTest::newRow("empty") << QByteArray() << false << QString();
    }

    void descriptionFromOthers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, title);
        const auto info = windowInfoFromJson(json.toStdString());
        QCOMPARE(info.has_value(), valid);
        // Without a result there is no title to read, so the invalid rows end with the comparison
        // above.
        if (valid)
            QCOMPARE(QString::fromStdString(info->title), title);
    }

    void registeredMessageIds()
    {
        const std::uint32_t a = registerWindowMessage("GlimTestMessageA");
        const std::uint32_t b = registerWindowMessage("GlimTestMessageB");
        QVERIFY(a >= kFirstRegisteredMessage && a <= kLastRegisteredMessage);
        QVERIFY(b >= kFirstRegisteredMessage && b <= kLastRegisteredMessage);
        QVERIFY(a != b);
        QCOMPARE(registerWindowMessage("GlimTestMessageA"), a);
        QCOMPARE(registerWindowMessage("glimtestmessagea"), a); // names ignore case
        // Only the ASCII letters differ in case here, the ü is the same in both names; case
        // folding beyond ASCII is not covered.
        QCOMPARE(registerWindowMessage("name with spaces and ü"), registerWindowMessage("NAME WITH SPACES and ü"));

        // Another process sees the same table.
        QProcess p;
        p.start(glimtest::testsDir() + "/glimmsg", {"register", "GlimTestMessageB"});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        // Text that is not a number converts to 0, the value for a failed registration, so it
        // can't be mistaken for the id.
        QCOMPARE(p.readAllStandardOutput().trimmed().toUInt(), b);
    }

    void registeredMessageInvalidNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("newline") << QByteArray("a\nb");
        QTest::newRow("tab") << QByteArray("a\tb");
        // 256 bytes is refused, so the longest permitted name is shorter; the row does not pin
        // down the exact limit.
        QTest::newRow("too long") << QByteArray(256, 'x');
    }

    void registeredMessageInvalidNames()
    {
        QFETCH(QByteArray, name);
        std::string error;
        // 0 is the failure value and never a message id, and the reason comes back through the
        // optional second argument.
        QCOMPARE(registerWindowMessage(name.toStdString(), &error), 0u);
        QVERIFY(!error.empty());
    }

    // Many processes registering at once never hand out one id twice.
    void registeredMessagesConcurrently()
    {
        std::vector<std::unique_ptr<QProcess>> procs;
        // All twelve are started before the first wait, so that their registrations can overlap.
        // Waiting inside this loop would run them one after another and test nothing about the
        // race.
        for (int i = 0; i < 12; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(glimtest::testsDir() + "/glimmsg", {"register", QStringLiteral("GlimRace%1").arg(i)});
            procs.push_back(std::move(p));
        }
        // A set drops duplicates, so two processes given the same id would leave fewer than 12
        // entries.
        QSet<uint> ids;
        for (auto& p : procs) {
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitCode(), 0);
            ids.insert(p->readAllStandardOutput().trimmed().toUInt());
        }
        QCOMPARE(ids.size(), 12);
        // Registering the names again from this process must find the ids already handed out. A
        // name whose entry was lost in the race would get a new id that is not in the set.
        for (int i = 0; i < 12; ++i)
            QVERIFY(ids.contains(registerWindowMessage(QStringLiteral("GlimRace%1").arg(i).toStdString())));
    }
};

GLIM_TEST_CLASS(TstMessageWindowWire)
#include "tst_messagewindowwire.moc"
