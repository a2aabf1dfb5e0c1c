#pragma once

// The browser's copies of an item to the clipboard: its absolute path, its path relative to the folder shown (an
// archive entry's, within the archive), or a local item itself, as file managers paste it. Placeholders copy
// nothing.

#include <QString>

struct Node;

class DirClipboard {
public:
    static void copyAbsolutePath(const Node* node);
    // `folder`: the folder the browser shows, which a local item's path is relative to.
    static void copyRelativePath(const Node* node, const QString& folder);
    static void copyItem(const Node* node);
};
