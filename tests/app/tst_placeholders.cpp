/*
 * Checks how placeholders such as ${input_file} are filled into argument lists, and the helpers
 * that quote, join and shorten the result. A data slot builds named rows, and the slot of the same
 * name without _data runs once per row, fetching the columns by name. Expected paths and the
 * language code are computed at run time, so the rows hold wherever the test program lies. The
 * tests share no state and can run in any order.
 */
#include "services/placeholders.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

// Qt Test finds the private slots through the meta-object, so a new test must be a private slot,
// and the moc output has to be included at the end of this .cpp.
class TstPlaceholders : public QObject {
    Q_OBJECT
private:
    // applicationDirPath() ends without a slash. It is added here so that rows can append names
    // directly, as in d + "GlimViewer".
    static QString dir() { return QCoreApplication::applicationDirPath() + "/"; }

private slots:
    void expand_data()
    {
        // Values are streamed into a row in the order of these columns and must match their types;
        // a bare literal is stored as a QString.
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QStringList>("expected");

        const QString d = dir();
        // replace() works in place, so the backslash form is made on a copy and d keeps its
        // slashes.
        QString bsDir = d;
        bsDir.replace('/', '\\');

        QTest::newRow("input any case") << QStringList{"${INPUT_FILE}", "-f=${Input_File}"} << "/a/b.txt"
                                        << "" << 0 << QStringList{"/a/b.txt", "-f=/a/b.txt"};
        // With no input the token stays in the argument instead of leaving an empty one.
        QTest::newRow("empty input stays") << QStringList{"${input_file}"} << ""
                                           << "" << 0 << QStringList{"${input_file}"};
        // The token is kept for want of a value, yet its argument still counts as one holding a
        // path, so the slash after x is turned.
        QTest::newRow("empty input still a path") << QStringList{"${use_backslash}", "x/${input_file}"} << ""
                                                  << "" << 0 << QStringList{"${use_backslash}", "x\\${input_file}"};
        QTest::newRow("screenshot") << QStringList{"--shot", "${screenshot}"} << "/in"
                                    << "/tmp/s.png" << 0 << QStringList{"--shot", "/tmp/s.png"};
        QTest::newRow("glim dir ends with slash") << QStringList{"${glim_dir}", "${GLIM_DIR}x"} << ""
                                                  << "" << 0 << QStringList{d, d + "x"};
        // The switch works on whole arguments that hold a path placeholder: the literal a/b/ turns
        // along with the folder. The argument stands before the marker, so position does not
        // matter. ${theme} is no path, so a/light keeps its slash, as does c/d.
        QTest::newRow("backslash whole argument")
            << QStringList{"--opt=a/b/${glim_dir}file.txt", "${use_backslash}", "a/${theme}", "c/d"} << ""
            << "" << 0 << QStringList{"--opt=a\\b\\" + bsDir + "file.txt", "${use_backslash}", "a/light", "c/d"};
        QTest::newRow("marker any case") << QStringList{"${Use_BackSlash}", "${input_file}"} << "/x/y"
                                         << "" << 0 << QStringList{"${Use_BackSlash}", "\\x\\y"};
        QTest::newRow("exe paths") << QStringList{"${glim_exe}", "${glimviewer_exe}", "${7z}"} << ""
                                   << "" << 0
                                   << QStringList{QCoreApplication::applicationFilePath(), d + "GlimViewer",
                                                  d + "plugins/7z"};
        // The expected theme is fixed, so this row depends on the test process running with the
        // light theme.
        QTest::newRow("theme and lang") << QStringList{"--theme=${theme}", "${lang}"} << ""
                                        << "" << 0 << QStringList{"--theme=light", currentLangCode()};
        // One pass: text a value brings in is never expanded again.
        QTest::newRow("no re-expansion of the input")
            << QStringList{"${input_file} ${theme}"} << "/p/${theme}${glim_dir}.txt"
            << "" << 0 << QStringList{"/p/${theme}${glim_dir}.txt light"};
        // A lone $ and an unclosed ${ at the end of an argument must pass through unchanged.
        QTest::newRow("unknown placeholder kept") << QStringList{"${nope}", "$", "${"} << "/in"
                                                  << "" << 0 << QStringList{"${nope}", "$", "${"};
        QTest::newRow("blank stays in one argument") << QStringList{"${input_file}"} << "/a b/c d.txt"
                                                     << "" << 0 << QStringList{"/a b/c d.txt"};
        // The three dots count towards the limit: 10 - 3 leaves 7 characters, 4 from the front and
        // 3 from the back.
        QTest::newRow("elided for display")
            << QStringList{"${input_file}"} << QString(100, 'x') << "" << 10 << QStringList{"xxxx...xxx"};
        QTest::newRow("output placeholder untouched") << QStringList{"${output_file}"} << "/in"
                                                      << "" << 0 << QStringList{"${output_file}"};
    }
    void expand()
    {
        QFETCH(QStringList, templates);
        QFETCH(QString, input);
        QFETCH(QString, screenshot);
        QFETCH(int, maxLength);
        QFETCH(QStringList, expected);
        QCOMPARE(expandPlaceholders(templates, input, screenshot, maxLength), expected);
    }

    void overloads()
    {
        const QStringList t{"${input_file}", "${screenshot}"};
        QCOMPARE(expandPlaceholders(t, "/in"), (QStringList{"/in", "${screenshot}"}));
        // The limit also applies to an argument whose token was not filled: 5 - 3 leaves one
        // character at either end of ${screenshot}, giving $...}.
        QCOMPARE(expandPlaceholders(t, QString(100, 'a'), 5), (QStringList{"a...a", "$...}"}));
    }

    void outputFileInOnePass()
    {
        // A file named a${output_file}.txt must reach the program as it is.
        const QStringList t{"${input_file}", "-o", "${OUTPUT_FILE}"};
        // Filling the output in a second pass would turn the input into /d/a/tmp/out.png.txt.
        QCOMPARE(expandArguments(t, {"/d/a${output_file}.txt", "", "/tmp/out.png", {}}, PlaceholderForm::Command),
                 (QStringList{"/d/a${output_file}.txt", "-o", "/tmp/out.png"}));
    }

    // One table, two forms: where the command form (actions, previews, the converter) and the process form (process
    // plug-ins) differ, and that "${output_file}" is a path in both.
    void forms_data()
    {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("process");
        const QString app = QCoreApplication::applicationDirPath();
        QTest::newRow("glim dir") << QStringList{"${glim_dir}"} << "/in" << QStringList{app + "/"} << QStringList{app};
        // The process form fills in an empty input as nothing, where the command form keeps the
        // token.
        QTest::newRow("empty input") << QStringList{"[${input_file}]"} << "" << QStringList{"[${input_file}]"}
                                     << QStringList{"[]"};
        // The process form drops the switches from the list, so its result is shorter than the
        // templates.
        QTest::newRow("switches") << QStringList{"${use_backslash}", "${no_cache}", "a"} << "/in"
                                  << QStringList{"${use_backslash}", "${no_cache}", "a"} << QStringList{"a"};
        // The command form turns slashes because of the marker; the process form uses the
        // platform's own separators.
        QTest::newRow("output file is a path")
            << QStringList{"${use_backslash}", "o=${output_file}"} << "/in"
            << QStringList{"${use_backslash}", "o=\\o\\f"} << QStringList{"o=" + QDir::toNativeSeparators("/o/f")};
        QTest::newRow("output dir") << QStringList{"${output_dir}/x"} << "/in" << QStringList{"/d/x"}
                                    << QStringList{"/d/x"};
    }
    void forms()
    {
        QFETCH(QStringList, templates);
        QFETCH(QString, input);
        // The third value fills ${output_file} and the fourth ${output_dir}; the order matters, as
        // both are plain strings.
        const PlaceholderValues values{input, {}, QStringLiteral("/o/f"), QStringLiteral("/d")};
        QTEST(expandArguments(templates, values, PlaceholderForm::Command), "command");
        QTEST(expandArguments(templates, values, PlaceholderForm::Process), "process");
    }

    // The table answers what the manifest accepts and which tokens name programs.
    void table()
    {
        // Adding or removing a placeholder means changing this count too.
        QCOMPARE(placeholderTable().size(), size_t(12));
        // Addresses are compared, so the loop must take rows by reference and the lookup must
        // return the table's own row. Two rows with the same text would fail here.
        for (const PlaceholderInfo& row : placeholderTable())
            QCOMPARE(findPlaceholder(QString(row.text)), &row);
        QVERIFY(!findPlaceholder(u"${INPUT_FILE}")); // manifests write them as given
        QVERIFY(isProgramPlaceholder(u"${7z}") && isProgramPlaceholder(u"${glim_exe}"));
        QVERIFY(!isProgramPlaceholder(u"${glim_dir}"));
        QCOMPARE(programPlaceholderPath(u"${7z}"), QCoreApplication::applicationDirPath() + "/plugins/7z");
        // A null and an empty QString compare equal, so this asks just for an empty path.
        QCOMPARE(programPlaceholderPath(u"${theme}"), QString());
    }

    void replaceOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("every occurrence any case")
            << QStringList{"-o=${output_file};${Output_File}", "x/y"} << "/o/f" << QStringList{"-o=/o/f;/o/f", "x/y"};
        // An empty output removes the token, unlike an empty input in the command form.
        QTest::newRow("empty removes") << QStringList{"a${output_file}b"} << "" << QStringList{"ab"};
        QTest::newRow("no separator change")
            << QStringList{"${output_file}", "${use_backslash}"} << "/o/f" << QStringList{"/o/f", "${use_backslash}"};
    }
    void replaceOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QStringList, expected);
        // The list is changed in place; args is this run's own copy of the row's value.
        replaceOutputFilePlaceholder(args, output);
        QCOMPARE(args, expected);
    }

    void hasPlaceholderCases_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("found any case") << QStringList{"a", "x${SCREENSHOT}"} << "${screenshot}" << true;
        QTest::newRow("absent") << QStringList{"a"} << "${screenshot}" << false;
        // An empty string is contained in any string, so a plain contains() would answer true
        // here.
        QTest::newRow("empty text") << QStringList{""} << "" << false;
        QTest::newRow("empty list") << QStringList{} << "" << false;
    }
    void hasPlaceholderCases()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(hasPlaceholder(args, text), expected);
    }

    void joinArgsQuoted_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank quoted") << QStringList{"a b", "c"} << " "
                                      << "\"a b\" c";
        QTest::newRow("empty list") << QStringList{} << " "
                                    << "";
        // One empty element joins to the same text as an empty list, so the joined text does not
        // tell them apart.
        QTest::newRow("one empty element") << QStringList{""} << " "
                                           << "";
        // A blank brings on the quotes; a tab or a quote mark passes through bare and unescaped.
        QTest::newRow("tab and quote not quoted") << QStringList{"a\tb", "x\"y"} << "\n"
                                                  << "a\tb\nx\"y";
        QTest::newRow("empty middle element") << QStringList{"a", "", "b"} << ","
                                              << "a,,b";
    }
    void joinArgsQuoted()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, sep);
        QFETCH(QString, expected);
        // The :: is needed because the slot of the same name hides the free function. The
        // separator is a single character, so a row's sep must not be empty.
        QCOMPARE(::joinArgsQuoted(args, sep.at(0)), expected);
    }

    void buildCommandLineQuotesProgram()
    {
        QCOMPARE(buildCommandLine("/opt/my tool/run", {"-x", "a b"}), QString("\"/opt/my tool/run\" -x \"a b\""));
    }

    void elideMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        // The repeating alphabet makes the two ends differ, so a wrong cut shows: for 10 the
        // result is ABCD...TUV.
        QString hundred;
        for (int i = 0; i < 100; ++i)
            hundred += QChar('A' + i % 26);
        QTest::newRow("m=10") << hundred << 10 << hundred.left(4) + "..." + hundred.right(3);
        // 64 - 3 leaves 61, an odd number, and the extra character goes to the front: 31 and 30.
        QTest::newRow("m=64") << hundred << 64 << hundred.left(31) + "..." + hundred.right(30);
        QTest::newRow("m=100 unchanged") << hundred << 100 << hundred;
        QTest::newRow("m=200 unchanged") << hundred << 200 << hundred;
        QTest::newRow("m=3") << hundred << 3 << QString("...");
        QTest::newRow("m=4") << hundred << 4 << hundred.left(1) + "...";
        // Below 3 the dots are still given whole, so the result is longer than the limit.
        QTest::newRow("m=2") << hundred << 2 << QString("...");
        // Zero is a real limit here, whereas in the rows of expand() it leaves arguments at full
        // length.
        QTest::newRow("m=0") << hundred << 0 << QString("...");
    }
    void elideMiddle()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const QString got = ::elideMiddle(text, max);
        QCOMPARE(got, expected);
        // The length equals the limit just when the text was cut and the limit has room for the
        // dots.
        if (max >= 3 && text.size() > max)
            QCOMPARE(got.size(), max);
    }

    void langCode()
    {
        const QString code = currentLangCode();
        QVERIFY(!code.isEmpty());
        QVERIFY(!code.contains('_'));
        // The expected code follows the saved setting: none gives en, and a value like pt_BR
        // becomes pt-BR.
        QCOMPARE(code, SettingsHelper::instance()->getLanguage().isEmpty()
                           ? QString("en")
                           : SettingsHelper::instance()->getLanguage().replace('_', '-'));
    }
};

GLIM_TEST_CLASS(TstPlaceholders)
#include "tst_placeholders.moc"
