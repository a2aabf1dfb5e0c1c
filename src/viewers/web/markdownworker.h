#pragma once
// Turns one Markdown file into a self-contained page file in the auto-delete folder, on its own thread. Reports once
// through sigFinished and then deletes itself: the page path, or on failure a map {"error": one of the reasons below}
// (whose toString() is empty).

#include "services/abstractworker.h"

#include <QByteArray>
#include <QString>

namespace glim_web::markdown_failure {
inline constexpr char kUnreadable[] = "unreadable";
inline constexpr char kNotRegular[] = "not-regular";
inline constexpr char kTooLarge[] = "too-large";
inline constexpr char kNotText[] = "not-text";
inline constexpr char kTooDeep[] = "too-deep";
inline constexpr char kNoPage[] = "no-page";
} // namespace glim_web::markdown_failure

class MarkdownWorker : public AbstractWorker {
    Q_OBJECT
public:
    explicit MarkdownWorker(QObject* parent = nullptr);
    ~MarkdownWorker() override;

    void setTheme(int theme) { m_theme = theme; }
    void setMarkdownTheme(const QString& name) { m_markdownTheme = name; }
    void setHeti(bool on) { m_useHeti = on; }
    void setCssPath(const QString& path) { m_cssPath = path; }
    void setShowToc(bool on) { m_showToc = on; }
    void setTocExpanded(bool on) { m_tocExpanded = on; }

    void run() override;
    // Builds and writes the page for UTF-8 Markdown; the page path, or empty when none was written.
    QString processMarkdown(const QByteArray& markdown);

private:
    bool interrupted(const char* where) const;

    int m_theme = 0;
    QString m_markdownTheme = QStringLiteral("default");
    bool m_useHeti = false;
    QString m_cssPath;
    bool m_showToc = false;
    bool m_tocExpanded = true;
};
