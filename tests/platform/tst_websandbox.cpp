/*
 * Checks in two steps when the web engine's sandbox would end the process. One table drives the
 * overload that takes its facts as arguments, so root and user cases both run under any account.
 * The other sets two environment variables through ScopedEnv and asks the overload without
 * arguments, whose answer also depends on the account running the test.
 */
#include "platform/websandbox.h"
#include "support/testsupport.h"

#include <QTest>

#include <optional>
#include <unistd.h>

using namespace glim::platform;

namespace {

// Sets or removes one variable for the test's span, and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        // m_old stays without a value when the variable was not set, so the destructor can tell
        // that from one set to an empty string, and unsets it.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive the
    // object; a literal does.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

} // namespace

class TstWebSandbox : public QObject {
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("disableSet");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("ends");
        QTest::newRow("a user") << false << false << QByteArray() << false;
        QTest::newRow("root, sandbox on") << true << false << QByteArray() << true;
        QTest::newRow("root, variable set") << true << true << QByteArray() << false;
        // The flag counts wherever it stands among words split by spaces or tabs; the next row
        // wants a longer word that merely starts with it not to count.
        QTest::newRow("root, flag among others") << true << false << QByteArray(" --foo\t--no-sandbox  ") << false;
        QTest::newRow("root, a longer flag") << true << false << QByteArray("--no-sandboxing") << true;
        QTest::newRow("root, other flags") << true << false << QByteArray("--disable-gpu") << true;
    }
    void decision()
    {
        QFETCH(bool, root);
        QFETCH(bool, disableSet);
        QFETCH(QByteArray, flags);
        QFETCH(bool, ends);
        QCOMPARE(webEngineSandboxEndsProcess(root, disableSet, flags), ends);
    }

    // What the process itself is told, from its environment ("-" for a variable not set): an empty value turns the
    // sandbox off too, as the engine reads it.
    void fromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("disable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("endsAsRoot");
        QTest::newRow("nothing set") << QByteArray("-") << QByteArray("-") << true;
        QTest::newRow("variable 1") << QByteArray("1") << QByteArray("-") << false;
        QTest::newRow("variable empty") << QByteArray("") << QByteArray("-") << false;
        QTest::newRow("flag") << QByteArray("-") << QByteArray("--no-sandbox") << false;
    }
    void fromTheEnvironment()
    {
        QFETCH(QByteArray, disable);
        QFETCH(QByteArray, flags);
        QFETCH(bool, endsAsRoot);
        const auto value = [](const QByteArray& v) { return v == "-" ? std::nullopt : std::optional<QByteArray>(v); };
        const ScopedEnv a("QTWEBENGINE_DISABLE_SANDBOX", value(disable));
        const ScopedEnv b("QTWEBENGINE_CHROMIUM_FLAGS", value(flags));
        // Either uid being 0 makes the process root. Under an ordinary account every row expects
        // false, so the endsAsRoot column matters only in a run as root.
        const bool root = ::getuid() == 0 || ::geteuid() == 0;
        QCOMPARE(webEngineSandboxEndsProcess(), root && endsAsRoot);
    }
};

GLIM_TEST_CLASS(TstWebSandbox)
#include "tst_websandbox.moc"
