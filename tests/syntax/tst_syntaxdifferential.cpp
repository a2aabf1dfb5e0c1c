// Our engine against Debian's kate-syntax-highlighter on the same files: the same format runs and folding regions.

#include "support/testsupport.h"
#include "syntaxdump.h"

#include "syntax/repository.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace syntaxtest;

namespace {

const char* const kCpp = R"CPP(// Sample translation unit
#include <vector>
#include "local/header.h"
#define SQUARE(x) ((x) * (x))
#define MULTI_LINE(a, b) \
    do {                 \
        (a) += (b);      \
    } while (0)

#if 0
this text is disabled and must be highlighted as a comment
#else
int enabled = 1;
#endif

/**
 * A documented class.
 * @param value the value
 * @return nothing useful
 */
namespace demo {
template <typename T>
class Box final : public Base<T> {
public:
    explicit Box(T value) noexcept : m_value(std::move(value)) {}
    ~Box() override = default;

    T get() const { return m_value; } // trailing comment
    static constexpr int kLimit = 0x7fff'ffff;
    double ratio = 3.14159e-10 + .5 + 1.f + 0b1011 + 0777 + 42ul;

private:
    T m_value;
    /* block
       comment */
};

auto lambda = [&](int a, const char* s) -> bool {
    const char c = '\n', d = 'x', e = '\x41';
    const char* text = "tab\there \"quoted\" \\ end";
    auto raw = R"delim(raw "string" with ) inside)delim";
    std::string u8 = u8"utf-8 ✓ text";
    if (a > 0 && s != nullptr) {
        for (int i = 0; i < a; ++i) {
            switch (i % 3) {
            case 0: continue;
            default: break;
            }
        }
        return true;
    }
    return false; // TODO: handle the rest
};
} // namespace demo

int main(int argc, char** argv)
{
	// a line indented with a tab
	std::vector<int> v{1, 2, 3};
	return v.size() > 2 ? 0 : 1;
}
)CPP";

const char* const kPython = R"PY(#!/usr/bin/env python3
"""Module docstring
spanning lines."""
import os
from collections import OrderedDict as OD


@decorator(arg=1)
class Widget(object):
    '''Class docstring.'''
    count = 0

    def __init__(self, name: str, size=10, *args, **kwargs) -> None:
        self.name = name  # a comment
        self.size = size * 2 ** 3 // 4 % 5
        self.items = [x for x in range(10) if x % 2 == 0]
        self.mapping = {"a": 1, 'b': 2.5e3, "c": None, "d": True}
        print(f"name={self.name!r} size={self.size:>10} {{literal}}")
        path = r"C:\raw\path" + b"bytes\x00" + rb'raw bytes'
        value = 0x1F + 0o17 + 0b101 + 1_000_000 + 3.14j

    async def run(self):
        try:
            await something()
        except (ValueError, KeyError) as err:
            raise RuntimeError("failed") from err
        finally:
            pass
        return lambda x: x and not x or x is None


if __name__ == "__main__":
    Widget("demo").run()
)PY";

const char* const kJson = R"JSON({
  "name": "glim",
  "version": 4.8,
  "enabled": true,
  "disabled": false,
  "nothing": null,
  "escaped": "line\nbreak \"quote\" \u00e9 \\ slash",
  "numbers": [1, -2, 3.5, 4e10, -0.25E-3],
  "nested": {
    "array": [
      {"key": "value"},
      [],
      {}
    ],
    "empty string": ""
  }
}
)JSON";

const char* const kXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE note SYSTEM "note.dtd">
<!-- a comment
     over two lines -->
<root xmlns:ns="http://example.com/ns" id='main'>
  <ns:item key="a &amp; b" enabled="true">Text &lt;escaped&gt; &#169;</ns:item>
  <empty/>
  <data><![CDATA[ <not> & markup ]]></data>
  <?processing instruction?>
  <nested>
    <deeper attr="1">
      value
    </deeper>
  </nested>
</root>
)XML";

const char* const kMarkdown = R"MD(# Title

Some *emphasis*, **strong**, `inline code` and a [link](http://example.com "title").

## Lists

- item one
- item two
  - nested item
1. first
2. second

> A quote
> over two lines

```cpp
int main() { return 0; }
```

    indented code block

| a | b |
|---|---|
| 1 | 2 |

---
Final paragraph with ![image](pic.png) and <b>html</b>.
)MD";

const char* const kShell = R"SH(#!/bin/bash
# A comment
set -euo pipefail
NAME="world"
readonly COUNT=$((1 + 2 * 3))
greet() {
    local who="${1:-$NAME}"
    echo "Hello, ${who}! Today is $(date +%A)" >&2
}
for f in *.txt; do
    if [[ -f "$f" && ! -L "$f" ]]; then
        cat "$f" | grep -v '^#' | wc -l
    elif [ "$f" == "x" ]; then
        continue
    fi
done
case "$1" in
    start|run) greet "$2" ;;
    *) exit 1 ;;
esac
cat <<EOF
heredoc with $NAME and `backticks`
EOF
arr=(one two "three four")
echo "${arr[@]}" "${#arr[@]}"
)SH";

QString longLine()
{
    QString line = QStringLiteral("int values[] = {");
    for (int i = 0; i < 2500; ++i)
        line += QStringLiteral("%1, /*c*/ 0x%2, \"s%1\", ").arg(i).arg(i, 0, 16);
    line += QStringLiteral("0}; // end\n");
    return QStringLiteral("// a very long line follows\n") + line + QStringLiteral("int after = 1;\n");
}

// A long RTF document: its definition pushes a context for every control word and never pops, so the engine's
// stack bound is reached after about 1,400 of them; the colours must stay those of the reference.
QString longRtf()
{
    QString text = QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("\\pard\\b bold %1\\b0  plain {\\i italic} text\\par\n").arg(i);
    return text + QStringLiteral("}\n");
}

const char* const kUnterminatedCpp = R"CPP(const char* a = "unterminated
int b = 2;
const char* c = "escaped at end \
continued on the next line";
char d = 'x;
/* comment that never ends
int e = 3;
)CPP";

// Every rule kind of the test definition (data/syntax/glimrules.xml), as the rule tests use it.
const char* const kRules = R"RULES(alpha beta gamma zeta delta
xalpha alphax
word words (word)
0x1F 017 1.5e3 .5 42 7.e 0x 08 1e5 12L 0x1fu 017u 1.5E+3 2.e- 3.0e
'a' '\n' '' '\x4' 'ab'
"a\tb\x4f\0\7777" x
[a b] IgNoRe +-* [ab
<a> <b> <<
  # pre
a # b
@x @
look! lookx look
a;b~
{ /* c */ }
/* a
b */ c
"abc
x
"ab\
cd"
# a \
still
x
<<END
 END
EN
END x
y
"a

b
über 数 x
= ~ x
)RULES";

// Three definitions in one file: HTML with embedded CSS and JavaScript.
const char* const kHtml = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Sample &amp; test</title>
  <style>
    body { margin: 0; font-family: "DejaVu Sans", sans-serif; }
    .box > p:hover { color: #ff0000 !important; width: calc(100% - 2em); }
    @media (max-width: 600px) { .box { display: none; } }
  </style>
  <script type="text/javascript">
    // comment
    const items = [1, 2.5, 'three', `tmpl ${x + 1}`];
    function greet(name) {
      if (!name) { return null; }
      return /^[a-z]+$/i.test(name) ? "Hello, " + name : undefined;
    }
    /* block */ let re = new RegExp("\\d+", "g");
  </script>
</head>
<body onload="greet('x')">
  <!-- comment -->
  <p class="box">Text <b>bold</b> &lt; &#x41;</p>
</body>
</html>
)HTML";

const char* const kCMake = R"CMAKE(cmake_minimum_required(VERSION 3.25)
project(Demo VERSION 1.2.3 LANGUAGES CXX)
# A comment
set(SOURCES main.cpp "with space.cpp" ${EXTRA})
if(NOT CMAKE_BUILD_TYPE AND DEFINED ENV{CI})
  message(STATUS "Build type: ${CMAKE_BUILD_TYPE} $ENV{HOME}")
endif()
foreach(src IN LISTS SOURCES)
  list(APPEND objs "${src}.o")
endforeach()
add_executable(demo ${SOURCES})
target_link_libraries(demo PRIVATE Qt6::Core)
#[[ a bracket
comment ]]
set(raw [=[ bracket [[ argument ]=])
)CMAKE";

const char* const kUnterminatedPython = R"PY(s = "unterminated
t = 'also
u = """triple
quoted never closed
x = 1
)PY";

// Help text after "help": the definition tries some eighty look-ahead rules on each of its lines.
const char* const kKconfig = R"KCONFIG(menu "Viewers"

config GLIM_VIEWER
        bool "Glim viewer"
        depends on QT6 && !GLIM_MINIMAL
        default y
        help
          Shows a file's contents.
          A second line of help, indented the same.

          After an empty line, still help.

endmenu
)KCONFIG";

} // namespace

class TstSyntaxDifferential : public QObject {
    Q_OBJECT
private:
    glim_syntax::Repository* repo = nullptr;
    QTemporaryDir dir;
    QString dataHome;

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter")).isEmpty(),
                 "kate-syntax-highlighter (libkf5syntaxhighlighting-tools) is needed");
        QVERIFY(dir.isValid());
        repo = new glim_syntax::Repository;
        // The test definitions, for us through a search path and for kate through its user data folder.
        const QString data = glimtest::sourceDir() + QStringLiteral("/tests/syntax/data");
        repo->addCustomSearchPath(data);
        dataHome = dir.filePath(QStringLiteral("xdg"));
        const QString target = dataHome + QStringLiteral("/org.kde.syntax-highlighting/syntax");
        QVERIFY(QDir().mkpath(target));
        for (const QString& name : QDir(data + QStringLiteral("/syntax")).entryList({QStringLiteral("*.xml")}))
            QVERIFY(QFile::copy(data + QStringLiteral("/syntax/") + name, target + u'/' + name));
    }
    void cleanupTestCase() { delete repo; }

    void sameRunsAndRegions_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("syntax");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("testDefinition");
        QTest::newRow("c++") << "sample.cpp" << "C++" << QString::fromUtf8(kCpp) << false;
        QTest::newRow("python") << "sample.py" << "Python" << QString::fromUtf8(kPython) << false;
        QTest::newRow("json") << "sample.json" << "JSON" << QString::fromUtf8(kJson) << false;
        QTest::newRow("xml") << "sample.xml" << "XML" << QString::fromUtf8(kXml) << false;
        QTest::newRow("markdown") << "sample.md" << "Markdown" << QString::fromUtf8(kMarkdown) << false;
        QTest::newRow("shell") << "sample.sh" << "Bash" << QString::fromUtf8(kShell) << false;
        QTest::newRow("long line") << "long.cpp" << "C++" << longLine() << false;
        QTest::newRow("unterminated c++") << "open.cpp" << "C++" << QString::fromUtf8(kUnterminatedCpp) << false;
        QTest::newRow("html with css and javascript") << "page.html" << "HTML" << QString::fromUtf8(kHtml) << false;
        QTest::newRow("cmake") << "CMakeLists.txt" << "CMake" << QString::fromUtf8(kCMake) << false;
        QTest::newRow("rule kinds") << "rules.glimrules" << "GlimRules" << QString::fromUtf8(kRules) << true;
        QTest::newRow("keyword rules in a row")
            << "run.glimkeywordrun" << "GlimKeywordRun"
            << QStringLiteral("zeta beta alpha {\n#ZETA Gamma BETA\nalphabet gamma, beta }\n") << true;
        QTest::newRow("keyword rules apart, two sets of delimiters")
            << "groups.glimkeywordgroups" << "GlimKeywordGroups"
            << QStringLiteral("zeta b.x gamma.x {beta.alpha\n#BETA gamma 7 B.X\nalpha.b.x } #b.x.gamma\n") << true;
        QTest::newRow("long rtf") << "long.rtf" << "Rich Text Format" << longRtf() << false;
        QTest::newRow("kconfig help text") << "Kconfig" << "Kconfig" << QString::fromUtf8(kKconfig) << false;
        QTest::newRow("unterminated python") << "open.py" << "Python" << QString::fromUtf8(kUnterminatedPython) << false;
    }

    void sameRunsAndRegions()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, syntax);
        QFETCH(QString, content);
        QFETCH(bool, testDefinition);
        const QString path = dir.filePath(fileName);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content.toUtf8());
        f.close();

        const glim_syntax::Definition def = repo->definitionForFileName(path);
        QVERIFY2(def.isValid(), qPrintable(path));
        QCOMPARE(def.name(), syntax);

        const QStringList lines = splitLines(content);
        const QList<LineDump> ours = highlightWithEngine(def, lines);
        QList<LineDump> kate;
        QString error;
        QVERIFY2(highlightWithKate(path, syntax, lines, &kate, &error, testDefinition ? dataHome : QString()),
                 qPrintable(error));
        QCOMPARE(ours.size(), kate.size());
        // The reference output was understood: several formats and, for the languages that fold, some regions.
        QSet<QString> kateFormats;
        int kateRegions = 0;
        for (const LineDump& line : std::as_const(kate)) {
            for (const Run& r : line.runs)
                kateFormats.insert(r.format);
            kateRegions += int(line.regions.size());
        }
        QVERIFY2(kateFormats.size() >= 3, qPrintable(QStringList(kateFormats.values()).join(u',')));
        QVERIFY(kateRegions > 0 || syntax == u"Bash" || syntax == u"Markdown" || syntax == u"Rich Text Format" ||
                syntax == u"Kconfig");

        QStringList diffs;
        for (int i = 0; i < lines.size(); ++i) {
            const bool sameRuns = ours[i].runs == kate[i].runs;
            if (sameRuns)
                continue;
            diffs.append(QStringLiteral("line %1: %2\n  ours: %3\n  kate: %4")
                             .arg(i + 1)
                             .arg(lines[i].left(120), describe(ours[i]).left(400), describe(kate[i]).left(400)));
            if (diffs.size() >= 8)
                break;
        }
        QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join(u'\n')));
        const QString regionDiff = compareRegions(ours, kate);
        QVERIFY2(regionDiff.isEmpty(), qPrintable(regionDiff));
    }

    // The definition picked for a file name, against the one kate-syntax-highlighter picks (its HTML output names
    // it), over names whose suffix several definitions claim.
    void sameDefinitionForFileName()
    {
        const QStringList names{
            "a.h",    "a.hpp", "a.c",       "a.cc",       "a.m",       "a.pl",     "a.pm",    "a.ts",      "a.inc",
            "a.y",    "a.sql", "a.conf",    "a.cfg",      "a.ini",     "a.in",     "a.tex",   "a.d",       "a.v",
            "a.pro",  "a.mk",  "Makefile",  "Dockerfile", "a.desktop", "a.html",   "a.htm",   "a.css",     "a.js",
            "a.json", "a.xml", "a.md",      "a.sh",       "a.py",      "a.rs",     "a.go",    "a.java",    "a.yml",
            "a.txt",  "a.cmake", "CMakeLists.txt", "a.diff", "a.patch", "a.po",    "a.qml",   "a.rb",      "a.lua",
            "a.asm",  "a.s",   "a.f",       "a.hs",       "a.ml",      "a.php",    "a.svg",   "a.ui",      "a.toml",
            "a.nothing"};
        QStringList diffs;
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("x\n");
            f.close();
            QProcess p;
            p.start(QStringLiteral("kate-syntax-highlighter"), {path});
            QVERIFY(p.waitForFinished(60000));
            const QString html = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            const auto m = QRegularExpression(QStringLiteral("Definition \\((.*)\\) - Theme")).match(html);
            QVERIFY2(m.hasMatch() || html.contains(u"Unknown syntax"), qPrintable(name + u' ' + html.left(200)));
            const QString theirs = m.captured(1);
            const QString ours = repo->definitionForFileName(path).name();
            if (ours != theirs)
                diffs.append(QStringLiteral("%1: ours '%2', kate '%3'").arg(name, ours, theirs));
        }
        QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join(u'\n')));
    }
};

GLIM_TEST_CLASS(TstSyntaxDifferential)
#include "tst_syntaxdifferential.moc"
