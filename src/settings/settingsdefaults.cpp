#include "settings/settingsdefaults.h"

#include <QHash>
#include <QRect>
#include <QStringList>

void setIniIfAbsent(QSettings* store, const QString& key, const QVariant& value)
{
    if (store && !store->contains(key))
        store->setValue(key, value);
}

namespace {

struct Default {
    const char* key;
    QVariant value;
};

void writeAll(DefaultsTarget target, const std::initializer_list<Default>& table)
{
    for (const Default& d : table) {
        const QString key = QString::fromLatin1(d.key);
        if (target.store)
            setIniIfAbsent(target.store, key, d.value);
        else if (!target.map->contains(key))
            target.map->insert(key, d.value);
    }
}

const QVariant kNull;
const QVariant kEmpty{QString()};
const QVariant kTrue{true};
const QVariant kFalse{false};
QVariant i(int v)
{
    return QVariant(v);
}
QVariant s(const char* v)
{
    return QVariant(QString::fromLatin1(v));
}
const QVariant kWindowSize{1.0f};

} // namespace

void writeBareNames(DefaultsTarget m)
{
    writeAll(m, {
                    {"key_shift", kFalse},
                    {"key_alt", kFalse},
                    {"key_ctrl", kFalse},
                    {"key_shift_f", kFalse},
                    {"key_alt_f", kFalse},
                    {"key_ctrl_f", kFalse},
                    {"open_with_default", kFalse},
                    {"tracking_file", kTrue},
                    {"auto_update", kTrue},
                    {"current_lan", s("en")},
                });
}

void writeViewerGroups(DefaultsTarget m)
{
    writeAll(m, {
                    {"Text/enabled", kTrue},
                    {"Text/wrap", kTrue},
                    {"Text/line_num", kTrue},
                    {"Text/point_size", i(12)},
                    {"Text/show_minimap", kTrue},
                    {"Text/recent_list", kNull},
                    {"Text/title_ctrl_visibility", i(0)},
                    {"Text/window_size", kWindowSize},
                    {"Text/custom_theme", kEmpty},
                    {"Text/show_whitespace", kFalse},
                });
    writeAll(m, {
                    {"Media/enabled", kTrue},
                    {"Media/repeat", kTrue},
                    {"Media/mute", kFalse},
                    {"Media/disable_gpu_decoding", kTrue},
                    {"Media/no_rename", kTrue},
                    {"Media/media_recents", kNull},
                    {"Media/media_time_style", kTrue},
                    {"Media/title_ctrl_visibility", i(1)},
                    {"Media/window_size", kWindowSize},
                    {"Media/view_mode", i(1)},
                    {"Media/visual_style", i(0)},
                });
    writeAll(m, {
                    {"PDF/enabled", kTrue},
                    {"PDF/recent_list", kNull},
                    {"PDF/annotation", kTrue},
                    {"PDF/sidebar", kTrue},
                    {"PDF/color_mode", i(0)},
                    {"PDF/default_zoom_mode", s("default")},
                    {"PDF/custom_zoom_value", QVariant(-1.0)},
                    {"PDF/show_minimap", kTrue},
                    {"PDF/page_gap_mode", s("default")},
                    {"PDF/page_layout", s("single")},
                    {"PDF/title_ctrl_visibility", i(0)},
                    {"PDF/window_size", kWindowSize},
                });
    writeAll(m, {
                    {"Folder/enabled", kTrue},
                    {"Folder/view_mode", i(0)},
                    {"Archive/view_mode", i(0)},
                    {"Folder/load_dir_contens", kTrue},
                    {"Folder/infoview", kTrue},
                    {"Folder/infoview_is_prop", kTrue},
                    {"Folder/sort_opt", i(0)},
                    {"Folder/title_ctrl_visibility", i(0)},
                    {"Folder/window_size", kWindowSize},
                    {"Folder/show_git_status", kTrue},
                });
    writeAll(m, {
                    {"WebView/enabled", kTrue},
                    {"WebView/web_recents_list_4_scale", kNull},
                    {"WebView/markdown_show_toc", kTrue},
                    {"WebView/markdown_toc_expanded", kTrue},
                    {"WebView/title_ctrl_visibility", i(0)},
                    {"WebView/window_size", kWindowSize},
                });
    writeAll(m, {
                    {"Image/enabled", kTrue},
                    {"Image/show_minimap", kTrue},
                    {"Image/view_style", i(0)},
                    {"Image/wheel_action", i(0)},
                    {"Image/title_ctrl_visibility", i(1)},
                    {"Image/window_size", kWindowSize},
                });
    writeAll(m, {
                    {"SystemViewer/ext_cache", kNull},
                    {"SystemViewer/enabled", kTrue},
                    {"SystemViewer/thumbnail_fallback", kTrue},
                    {"SystemViewer/title_ctrl_visibility", i(0)},
                    {"SystemViewer/window_size", kWindowSize},
                });
    writeAll(m, {
                    {"UnknownViewer/title_ctrl_visibility", i(0)},
                    {"UnknownViewer/window_size", kWindowSize},
                });
}

void writeOthersFirst(DefaultsTarget m)
{
    writeAll(m, {
                    {"Others/version", kEmpty},
                    {"Others/whatsnew", i(0)},
                    {"Others/app_path", kEmpty},
                    {"Others/expand_details_property", kTrue},
                    {"Others/expand_details_p_property", kFalse},
                    {"Others/type_detecting", kTrue},
                    {"Others/first_meet", i(0)},
                    {"Others/stay_on_top", kTrue},
                    {"Others/markdown_css_path", kEmpty},
                    {"Others/hide_tray_icon", kFalse},
                    {"Others/load_cloud_files", kFalse},
                    {"Others/keep_wnd_sz_pos_mode", i(0)},
                    {"Others/keep_wnd_sz_pos_data", QVariant(QRect())},
                    {"Others/theme_name", i(2)},
                    {"Others/multiviewer_map", kEmpty},
                    {"Others/inspector_state", kNull},
                    {"Others/inspector_alt_text", kFalse},
                    {"Others/disabled_types", kNull},
                    {"Others/run_as_admin", kFalse},
                    {"Others/enable_delete", kFalse},
                    {"Others/autostart_use_task", kFalse},
                    {"Others/context_menu_separated", kFalse},
                    {"Others/open_with_viewer", kFalse},
                    {"Others/remarks_enabled", kTrue},
                    {"Others/autostart_task_name", kEmpty},
                    {"Others/autostart_registered_path", kEmpty},
                    {"Others/autostart_runlevel", i(0)},
                    {"Others/last_startup_source", kEmpty},
                    {"Others/separated_data", kNull},
                    {"Others/titlebar_sep_action", i(1)},
                });
}

void writeOthersSecondAndControls(DefaultsTarget m)
{
    writeAll(m, {
                    {"Others/preview_focus_mode", i(0)},
                    {"Others/preview_auto_reload", kFalse},
                    {"Controls/open_with_default_btn", kTrue},
                    {"Controls/reveal_in_explorer_btn", kTrue},
                    {"Controls/same_type_nav_btn", kFalse},
                });
}

void writeKeyboard(DefaultsTarget m)
{
    writeAll(m, {
                    {"Keyboard/get_focus", kEmpty},
                    {"Keyboard/search", s("Ctrl+F")},
                    {"Keyboard/property", s("Ctrl+I")},
                    {"Keyboard/reveal_in_explorer", s("Ctrl+R")},
                    {"Keyboard/open_with_def", s("Ctrl+O")},
                    {"Keyboard/go_next", s("Ctrl+Right")},
                    {"Keyboard/go_prev", s("Ctrl+Left")},
                    {"Keyboard/go4type_prev", s("Ctrl+Shift+Left")},
                    {"Keyboard/go4type_next", s("Ctrl+Shift+Right")},
                    {"Keyboard/separate_window", s("F4")},
                    {"Keyboard/close_all_pinned_window", kEmpty},
                    {"Keyboard/reload", s("F5")},
                    {"Keyboard/reduce_window_size", s("F9")},
                    {"Keyboard/increase_window_size", s("F10")},
                    {"Keyboard/maximum_restore_window", s("F11")},
                    {"Keyboard/show_settings_wnd", s("Ctrl+,")},
                    {"Keyboard/folder_open_with_def", s("Alt+O")},
                    {"Keyboard/folder_open_with_glim", s("Alt+S")},
                    {"Keyboard/folder_open_in_glim", s("Alt+G")},
                    {"Keyboard/folder_reveal", s("Alt+R")},
                    {"Keyboard/folder_tree_view", s("Alt+T")},
                    {"Keyboard/folder_column_view", s("Alt+C")},
                    {"Keyboard/folder_gallery_view", s("Alt+Y")},
                    {"Keyboard/folder_info_view", s("Alt+D")},
                    {"Keyboard/folder_sort", kEmpty},
                    {"Keyboard/folder_collapse_all", kEmpty},
                    {"Keyboard/folder_copy_absolute_path", kEmpty},
                    {"Keyboard/folder_copy_relative_path", kEmpty},
                    {"Keyboard/folder_copy_selected_item", kEmpty},
                    {"Keyboard/img_rotate_left", s("L")},
                    {"Keyboard/img_rotate_right", s("R")},
                    {"Keyboard/img_change_view", kEmpty},
                    {"Keyboard/img_actual_size", s("A")},
                    {"Keyboard/img_fit_window", s("Shift+A")},
                    {"Keyboard/img_fit_height", s("H")},
                    {"Keyboard/img_fit_width", s("W")},
                    {"Keyboard/img_expand", s("E")},
                    {"Keyboard/img_minimap", s("M")},
                    {"Keyboard/img_flip_h", s("X")},
                    {"Keyboard/img_flip_v", s("Y")},
                    {"Keyboard/img_cycle_background", s("B")},
                    {"Keyboard/img_zoom_in", s("Ctrl+=")},
                    {"Keyboard/img_zoom_out", s("Ctrl+-")},
                    {"Keyboard/img_view_source", kEmpty},
                    {"Keyboard/img_ico_export", kEmpty},
                    {"Keyboard/media_forward", s("Right")},
                    {"Keyboard/media_forward_5", s("Alt+Right")},
                    {"Keyboard/media_forward_15", s("Shift+Right")},
                    {"Keyboard/media_backward", s("Left")},
                    {"Keyboard/media_backward_5", s("Alt+Left")},
                    {"Keyboard/media_backward_15", s("Shift+Left")},
                    {"Keyboard/media_frame_prev", s(",")},
                    {"Keyboard/media_frame_next", s(".")},
                    {"Keyboard/media_frame_prev_5", s("Shift+,")},
                    {"Keyboard/media_frame_next_5", s("Shift+.")},
                    {"Keyboard/media_play_pause", s("P")},
                    {"Keyboard/media_loop", s("F")},
                    {"Keyboard/media_mute", s("M")},
                    {"Keyboard/media_go_start", s("Home")},
                    {"Keyboard/media_rotate_l", s("L")},
                    {"Keyboard/media_rotate_r", s("R")},
                    {"Keyboard/media_speed_decrease", s("X")},
                    {"Keyboard/media_speed_increase", s("C")},
                    {"Keyboard/media_speed_reset", kEmpty},
                    {"Keyboard/media_rotate_reset", kEmpty},
                    {"Keyboard/media_view_mode", kEmpty},
                    {"Keyboard/text_wrap", s("Z")},
                    {"Keyboard/text_line_num", s("N")},
                    {"Keyboard/text_format", s("F")},
                    {"Keyboard/text_render", s("R")},
                    {"Keyboard/text_locate", s("L")},
                    {"Keyboard/text_minimap", s("M")},
                    {"Keyboard/text_zoom_in", s("Ctrl+=")},
                    {"Keyboard/text_zoom_out", s("Ctrl+-")},
                    {"Keyboard/text_whitespace", s("W")},
                    {"Keyboard/pdf_actual_size", s("A")},
                    {"Keyboard/pdf_fit_width", s("W")},
                    {"Keyboard/pdf_fit_height", s("H")},
                    {"Keyboard/pdf_rotate_left", s("L")},
                    {"Keyboard/pdf_rotate_right", s("R")},
                    {"Keyboard/pdf_annot", s("T")},
                    {"Keyboard/pdf_color_mode", s("D")},
                    {"Keyboard/pdf_sidebar", s("O")},
                    {"Keyboard/pdf_prev_page", s("[")},
                    {"Keyboard/pdf_next_page", s("]")},
                    {"Keyboard/pdf_minimap", s("M")},
                    {"Keyboard/pdf_page_gap", s("G")},
                    {"Keyboard/pdf_page_layout", s("P")},
                    {"Keyboard/pdf_overview", s("Ctrl+G")},
                    {"Keyboard/pdf_locate_in_thumbnail", s("V")},
                    {"Keyboard/pdf_zoom_in", s("Ctrl+=")},
                    {"Keyboard/pdf_zoom_out", s("Ctrl+-")},
                    {"Keyboard/pdf_goto_page", kEmpty},
                    {"Keyboard/pdf_home", s("Home")},
                    {"Keyboard/pdf_end", s("End")},
                    {"Keyboard/web_md_toc", s("T")},
                    {"Keyboard/web_zoom_in", s("Ctrl+=")},
                    {"Keyboard/web_zoom_out", s("Ctrl+-")},
                    {"Keyboard/web_view_source", kEmpty},
                    {"Keyboard/web_save_as_pdf", kEmpty},
                    {"Keyboard/web_view_image", kEmpty},
                });
}

void writeUpdates(DefaultsTarget m)
{
    writeAll(m, {
                    {"Updates/skipped", kEmpty},
                    {"Updates/last_checked", kEmpty},
                    // The update hosts (primary, then fallback), https only; none is built in.
                    {"Updates/feed_hosts", kEmpty},
                });
}

void writeUserDefaults(DefaultsTarget u)
{
    writeAll(u, {
                    {"use_trigger_key_close", kTrue},
                    {"tray_icon_style", s("default")},
                    {"temp_file_expire_days", i(21)},
                    {"enable_esc_key", kFalse},
                    {"loading_delay_ms", i(200)},
                    {"titlebar_hide_separate_btn", kFalse},
                    {"ignored_extensions", kEmpty},
                    {"Media/exclude", kEmpty},
                    {"Media/audio_extra_support", kEmpty},
                    {"Media/video_extra_support", kEmpty},
                    {"Media/decoders",
                     QVariant(QStringList{QStringLiteral("MFT:d3d=11"), QStringLiteral("D3D11"), QStringLiteral("DXVA"),
                                          QStringLiteral("CUDA"), QStringLiteral("hap"), QStringLiteral("FFmpeg"),
                                          QStringLiteral("dav1d")})},
                    {"Media/log", kFalse},
                    {"Media/show_mute_button", kTrue},
                    {"Media/show_time_indication", kTrue},
                    {"Media/audio_remember_playback_pos", kFalse},
                    {"Media/video_remember_playback_pos", kFalse},
                    {"Media/playback_speed_step", QVariant(0.2)},
                    {"WebView/exclude", kEmpty},
                    {"WebView/extra_support", kEmpty},
                    {"WebView/show_save_as_pdf_btn", kTrue},
                    {"PDF/exclude", kEmpty},
                    {"PDF/extra_support", kEmpty},
                    {"PDF/show_sidebar_button", kTrue},
                    {"PDF/show_sidebar_left", kFalse},
                    {"PDF/fit_w", i(960)},
                    {"PDF/fit_h", i(960)},
                    {"Text/exclude", kEmpty},
                    {"Text/extra_support", kEmpty},
                    {"Text/view_threshold", i(3 * 1024 * 1024)},
                    {"Text/line_threshold", i(10000)},
                    {"Text/minimap_scale", QVariant(1.0)},
                    {"Text/custom_font", kEmpty},
                    {"Text/remember_pos", kTrue},
                    {"Image/zoom_step", QVariant(1.25)},
                    {"Image/exclude", kEmpty},
                    {"Image/raw_extra_support", kEmpty},
                    {"Image/minimap_scale", QVariant(1.0)},
                    {"Image/max_read_size", i(150 * 1024 * 1024)},
                    {"Image/use_internal_exif_reader", kTrue},
                    {"Image/accelerate", kTrue},
                    {"Folder/exclude", kEmpty},
                    {"Folder/extra_support", kEmpty},
                    {"SystemViewer/exclude", kEmpty},
                });
}

QHash<QString, QVariant> mainDefaultValues()
{
    QHash<QString, QVariant> main;
    writeBareNames(&main);
    writeViewerGroups(&main);
    writeOthersFirst(&main);
    // Written at start by its own conversion of an older key, but a preference like the others.
    main.insert(QStringLiteral("Others/accept_injected_trigger"), true);
    writeOthersSecondAndControls(&main);
    writeKeyboard(&main);
    writeUpdates(&main);
    return main;
}

QString chooseMarkdownTheme(bool hasUseHeti, bool useHeti, bool territoryIsChina)
{
    const bool heti = hasUseHeti ? useHeti : territoryIsChina;
    return heti ? QStringLiteral("heti") : QStringLiteral("default");
}
