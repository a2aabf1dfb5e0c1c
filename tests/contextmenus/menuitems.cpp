// Finds a menu item by name in a program's accessibility tree and chooses it, or tells whether it is there.
//
//   glimtest_menuitems choose PID NAME SHOWING_ONLY   exit 0 when the item was found and its first action done,
//                                                     3 when the action was sent but its answer never came
//   glimtest_menuitems has PID NAME                   exit 0 when an item of that name is in the tree
//
// Exit 1 when not (yet), 2 on a wrong call or without an accessibility bus. A process of its own: libatspi keeps
// process-wide caches that are not safe beside another user of it, and the tests' process has Glim's reader.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Unref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

// A menu item's text without its keyboard accelerator's mark (KDE adds them of its own).
std::string nameOf(AtspiAccessible* a)
{
    gchar* name = atspi_accessible_get_name(a, nullptr);
    std::string out;
    for (const char* c = name ? name : ""; *c; ++c) {
        if (*c != '&')
            out += *c;
    }
    g_free(name);
    return out;
}

bool isShowing(AtspiAccessible* a)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(a);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return showing;
}

Accessible applicationOf(long pid)
{
    Accessible desktop(atspi_get_desktop(0));
    const int n = desktop ? atspi_accessible_get_child_count(desktop.get(), nullptr) : 0;
    for (int i = 0; i < n && i < 256; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && long(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            return app;
    }
    return {};
}

// Menu items of that name below `a`, a bounded walk; the ones on screen apart from the others.
void findMenuItems(AtspiAccessible* a, const std::string& name, int depth, int* budget,
                   std::vector<Accessible>* showing, std::vector<Accessible>* hidden)
{
    if (depth > 40 || --*budget < 0)
        return;
    const int n = atspi_accessible_get_child_count(a, nullptr);
    for (int i = 0; i < n && i < 500; ++i) {
        Accessible child(atspi_accessible_get_child_at_index(a, i, nullptr));
        if (!child)
            continue;
        const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
        const bool item = role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_MENU;
        if (item && nameOf(child.get()) == name) {
            (isShowing(child.get()) ? showing : hidden)->push_back(std::move(child));
            continue;
        }
        findMenuItems(child.get(), name, depth + 1, budget, showing, hidden);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: glimtest_menuitems choose PID NAME SHOWING_ONLY | has PID NAME\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string verb = argv[1];
    const long pid = std::strtol(argv[2], nullptr, 10);
    const std::string name = argv[3];
    const bool choose = verb == "choose" && argc == 5;
    if (!choose && !(verb == "has" && argc == 4))
        return usage();
    const bool showingOnly = choose && std::strcmp(argv[4], "1") == 0;
    if (atspi_init() > 1)
        return 2;
    // The library's own wait for an answer is short for a file manager busy on two shared cores.
    atspi_set_timeout(10000, 15000);

    Accessible app = applicationOf(pid);
    if (!app)
        return 1;
    std::vector<Accessible> showing, hidden;
    int budget = 20000;
    findMenuItems(app.get(), name, 0, &budget, &showing, &hidden);
    if (!choose)
        return showing.empty() && hidden.empty() ? 1 : 0;
    // GTK 4 tells no item of its menus as showing.
    AtspiAccessible* item = !showing.empty()                  ? showing.front().get()
                            : (!showingOnly && !hidden.empty()) ? hidden.front().get()
                                                                : nullptr;
    if (!item)
        return 1;
    AtspiAction* action = atspi_accessible_get_action_iface(item);
    if (!action)
        return 1;
    // A busy program answers late, yet does the action: an unanswered call is told apart so that the caller does
    // not choose the item a second time.
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    g_object_unref(action);
    if (error) {
        std::fprintf(stderr, "glimtest_menuitems: %s\n", error->message);
        g_error_free(error);
        return 3;
    }
    return done ? 0 : 1;
}
