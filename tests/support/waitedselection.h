#pragma once
// The selection asked as a question that waits for its answer, for the tests: the program asks ReadSelectedPath and
// AccessibleFileManager::readPath, whose answer may come later on this thread; these wait for it here.

#include "explorers/accessiblefilemanager.h"
#include "explorers/explorer.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace explorers {

// What `ask` answers, the events of this thread run until it does (it always answers: with nothing once the reader's
// wait is over).
inline QString waitedPath(const std::function<void(QObject*, std::function<void(const QString&)>)>& ask)
{
    QObject context;
    std::optional<QString> answer;
    QEventLoop loop;
    ask(&context, [&answer, &loop](const QString& path) {
        answer = path;
        loop.quit();
    });
    if (!answer)
        loop.exec();
    return *answer;
}

// The selected item of the file manager in front.
inline QString GetSelectedPath()
{
    return waitedPath([](QObject* context, auto done) { ReadSelectedPath(context, std::move(done)); });
}

// The selected item `fm` reads.
inline QString waitedPath(AccessibleFileManager& fm)
{
    return waitedPath([&fm](QObject* context, auto done) { fm.readPath(context, std::move(done)); });
}

} // namespace explorers
