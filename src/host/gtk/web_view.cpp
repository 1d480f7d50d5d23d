#include "web_view.h"

#include "host/page_rules.h"
#include "origin.h"

#include <algorithm>
#include <vector>

namespace host::gtk {

namespace {

void decide(WebKitPolicyDecision* decision, Navigation navigation) {
    if (navigation == Navigation::allow)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        decide(decision, navigation_to(uri ? uri : "", app_origin));
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        decide(decision, new_window);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        break;
    }
    return FALSE;
}

// An allow-list rather than a block-list, so that entries a newer engine adds (and every
// entry that reloads, navigates, opens, downloads or inspects) stay out.
bool editing_action(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        return true;
    default:
        return false;
    }
}

// Keeps the editing entries and drops the rest; no menu at all when nothing is left.
gboolean filter_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                             WebKitHitTestResult*, gpointer) {
    std::vector<WebKitContextMenuItem*> drop;
    bool kept = false;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_is_separator(entry)) continue;
        if (editing_action(webkit_context_menu_item_get_stock_action(entry)))
            kept = true;
        else
            drop.push_back(entry);
    }
    for (auto* entry : drop)
        webkit_context_menu_remove(menu, entry);
    return kept ? FALSE : TRUE;
}

// A click on a link to a web server (and a <link rel=preconnect>) makes the engine connect to
// that server at once, ahead of the request and so past the content rules that block the
// request itself. The page loads nothing from the network, so no connection is needed.
void disable_link_preconnect(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "LinkPreconnect") == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

} // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               Automation automation) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    disable_link_preconnect(settings);
    // One small page with a few short transitions paints just as well without compositing, and
    // the GL path costs about 100 MB in the web process and its set-up time (with software GL,
    // as under Xvfb, over a second of start-up on a fresh profile). Screenshots with and
    // without are the same but for anti-aliased edges; the one effect compositing alone draws,
    // the settings panel's backdrop blur, sits behind a 98 % opaque background.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // A view that WebDriver drives has to say so when it is made; it cannot be changed later.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "settings", settings, "is-controlled-by-automation",
                     automation == Automation::on ? TRUE : FALSE, nullptr));
    g_object_unref(settings);

    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(filter_context_menu), nullptr);
    return view;
}

} // namespace host::gtk
