// A file manager that lies through its accessibility tree: a location field with a real folder, and an item view of
// --items entries (100,000 by default), every one selected and named to point elsewhere ("..", "/", line breaks,
// control characters, names of files outside the folder), except --honest NAME at --at INDEX. --view list|table picks
// a list (selected states only) or a table whose selected rows are all of them. --maze wide|deep puts a tree before
// them that never ends in breadth (100,000 children on every level) or in depth (one child on every level). --slow MS
// puts the location field and the view eight boxes deep, each taking MS milliseconds for each question about its
// children, as a file manager does that answers slowly on a loaded machine.
//
// Standard input: "busy" blocks the user-interface thread (its accessibility answers with it) until the next line,
// as a file manager does that is loading a large folder; it prints "busy" when it stops answering and "free" after.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <numeric>

#include <unistd.h>

namespace {

struct Options {
    QString folder;
    QString view = QStringLiteral("list");
    int items = 100000;
    QString honest;
    int honestAt = -1;
    QString maze;
    int slowMs = 0;
};
Options g_options;

// Names that must never become a path of the folder: escapes, separators, control characters, too long, absent.
QString lieAt(int index)
{
    static const QStringList lies = {
        QStringLiteral("../outside.txt"),
        QStringLiteral(".."),
        QStringLiteral("."),
        QStringLiteral("sub/inner.txt"),
        QStringLiteral("a.txt\n"),
        QStringLiteral("\na.txt"),
        QStringLiteral("a.txt\r\n"),
        QStringLiteral("line\nbreak.txt"),
        QStringLiteral("./a.txt"),
        QStringLiteral("a.txt/"),
        QStringLiteral("sub/../../outside.txt"),
        QStringLiteral("a.txt\x7f"),
        QStringLiteral("a.txt\u0085"),
        QStringLiteral("a.txt\t"),
        QString(300, QLatin1Char('x')),
        QStringLiteral("missing.txt"),
        QString(),
    };
    // An absolute path of a file outside the folder, as a name.
    if (index % (lies.size() + 1) == lies.size())
        return g_options.folder + QStringLiteral("/../outside.txt");
    return lies.at(index % (lies.size() + 1));
}

QString nameAt(int index)
{
    return index == g_options.honestAt ? g_options.honest : lieAt(index);
}

// Children made when first asked for and kept (the accessibility cache owns them once registered).
class Lazy {
public:
    QAccessibleInterface* at(int index, const std::function<QAccessibleInterface*()>& make) const
    {
        auto it = m_ids.constFind(index);
        if (it != m_ids.constEnd())
            return QAccessible::accessibleInterface(*it);
        QAccessibleInterface* iface = make();
        m_ids.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOf(const QAccessibleInterface* iface) const
    {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(iface));
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it) {
            if (*it == id)
                return it.key();
        }
        return -1;
    }

private:
    mutable QHash<int, QAccessible::Id> m_ids;
};

// An object with no widget of its own.
class Virtual : public QAccessibleInterface {
public:
    explicit Virtual(QAccessibleInterface* parent) : m_parent(parent) {}
    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_parent ? m_parent->rect() : QRect(); }

private:
    QAccessibleInterface* m_parent;
};

class Item : public Virtual {
public:
    Item(QAccessibleInterface* view, int index, QAccessible::Role role) : Virtual(view), m_index(index), m_role(role) {}
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? nameAt(m_index) : QString(); }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = s.selected = s.focusable = true;
        // The first one, a lie, has the focus: a reader that trusts the focused item first is tried with it.
        s.focused = m_index == 0;
        return s;
    }

private:
    int m_index;
    QAccessible::Role m_role;
};

class MazeNode : public Virtual {
public:
    MazeNode(QAccessibleInterface* parent, int depth) : Virtual(parent), m_depth(depth) {}
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_children.at(index, [&] { return new MazeNode(const_cast<MazeNode*>(this), m_depth + 1); });
    }
    int childCount() const override { return g_options.maze == QLatin1String("deep") ? 1 : 100000; }
    int indexOfChild(const QAccessibleInterface* c) const override { return m_children.indexOf(c); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("level %1").arg(m_depth) : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override { return {}; }

private:
    int m_depth;
    Lazy m_children;
};

class Maze : public QAccessibleWidget {
public:
    explicit Maze(QWidget* w) : QAccessibleWidget(w, QAccessible::Pane) {}
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? m_root.at(0, [&] { return new MazeNode(const_cast<Maze*>(this), 1); }) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override { return m_root.indexOf(c); }

private:
    Lazy m_root;
};

class SlowBox : public QAccessibleWidget {
public:
    explicit SlowBox(QWidget* w) : QAccessibleWidget(w, QAccessible::Pane) {}
    int childCount() const override
    {
        ::usleep(useconds_t(g_options.slowMs) * 1000);
        return QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        ::usleep(useconds_t(g_options.slowMs) * 1000);
        return QAccessibleWidget::child(index);
    }
};

class ItemView : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ItemView(QWidget* w)
        : QAccessibleWidget(w, g_options.view == QLatin1String("table") ? QAccessible::Table : QAccessible::List)
    {
    }
    bool table() const { return g_options.view == QLatin1String("table"); }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface && table())
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    int childCount() const override { return g_options.items; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= g_options.items)
            return nullptr;
        return m_items.at(index, [&] {
            return new Item(const_cast<ItemView*>(this), index, table() ? QAccessible::Cell : QAccessible::ListItem);
        });
    }
    int indexOfChild(const QAccessibleInterface* c) const override { return m_items.indexOf(c); }

    // The table: one column, every row selected.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return g_options.items; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return QStringLiteral("Name"); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return g_options.items; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return g_options.items; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows(g_options.items);
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && row < g_options.items; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    Lazy m_items;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (w->objectName() == QLatin1String("view"))
        return new ItemView(w);
    if (w->objectName() == QLatin1String("maze"))
        return new Maze(w);
    if (w->objectName() == QLatin1String("slowbox"))
        return new SlowBox(w);
    return nullptr;
}

// Reads standard input a line at a time; blocks in it while busy.
class Commands : public QObject {
public:
    Commands() : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    }

private:
    bool readSome()
    {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_pending.append(buf, n);
        return true;
    }
    QByteArray takeLine(bool block)
    {
        while (!m_pending.contains('\n')) {
            if (!block || !readSome())
                return {};
        }
        const qsizetype end = m_pending.indexOf('\n');
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        return line.isEmpty() ? QByteArray(" ") : line;
    }
    void onReadable()
    {
        // An empty or closed input leaves it running.
        if (!readSome()) {
            m_notifier.setEnabled(false);
            return;
        }
        for (QByteArray line = takeLine(false); !line.isEmpty(); line = takeLine(false)) {
            if (line == "busy") {
                QTextStream(stdout) << "busy" << Qt::endl;
                takeLine(true);
                QTextStream(stdout) << "free" << Qt::endl;
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    }

    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char** argv)
{
    // Accessible whatever the desktop says.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const QString& name) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    g_options.folder = value(QStringLiteral("--folder"));
    if (const QString v = value(QStringLiteral("--view")); !v.isEmpty())
        g_options.view = v;
    if (const QString v = value(QStringLiteral("--items")); !v.isEmpty())
        g_options.items = v.toInt();
    g_options.honest = value(QStringLiteral("--honest"));
    if (const QString v = value(QStringLiteral("--at")); !v.isEmpty())
        g_options.honestAt = v.toInt();
    g_options.maze = value(QStringLiteral("--maze"));
    g_options.slowMs = value(QStringLiteral("--slow")).toInt();
    QAccessible::installFactory(factory);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Lying file manager"));
    auto* layout = new QVBoxLayout(&window);
    if (!g_options.maze.isEmpty()) {
        auto* maze = new QWidget(&window);
        maze->setObjectName(QStringLiteral("maze"));
        layout->addWidget(maze);
    }
    QWidget* box = &window;
    for (int level = 0; g_options.slowMs > 0 && level < 8; ++level) {
        box = new QWidget(box);
        box->setObjectName(QStringLiteral("slowbox"));
        layout->addWidget(box);
        layout = new QVBoxLayout(box);
    }
    auto* location = new QLineEdit(g_options.folder, box);
    layout->addWidget(location);
    auto* view = new QWidget(box);
    view->setObjectName(QStringLiteral("view"));
    view->setFocusPolicy(Qt::StrongFocus);
    view->setMinimumSize(400, 300);
    layout->addWidget(view);
    Commands commands;
    window.show();
    view->setFocus();
    return app.exec();
}
