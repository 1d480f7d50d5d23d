#include "host/bridge.h"

#include "host/app_config.h"
#include "host/call_router.h"
#include "host/folder_dialog.h"
#include "service/package.h"

namespace host {

namespace {

constexpr char handler_name[] = "valdoro";

} // namespace

Bridge::Bridge(WebKitUserContentManager* content, WebKitWebView* view, MainWindow& window)
    : view_(view), window_(window) {
    const std::string pages = std::string(config::app_origin) + "/*";
    const char* allow[] = {pages.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                           nullptr);
    g_signal_connect(content,
                     (std::string("script-message-with-reply-received::") + handler_name).c_str(),
                     G_CALLBACK(on_message), this);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
    auto& bridge = *static_cast<Bridge*>(self);
    // The injected script posts the call as JSON text; anything else reads as no call.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const gchar* sender = webkit_web_view_get_uri(bridge.view_);
    bridge.waiting_.push_back({text ? text : "", sender ? sender : "",
                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                               webkit_script_message_reply_ref(reply)});
    g_free(text);
    // A call that arrives while another one runs (the folder picker runs a loop of its own)
    // waits for its turn: the loop below takes it when the running call has been answered.
    if (!bridge.serving_) bridge.serve();
    return TRUE;
}

void Bridge::serve() {
    serving_ = true;
    while (!waiting_.empty()) {
        Message message = std::move(waiting_.front());
        waiting_.pop_front();
        answer(message);
        g_object_unref(message.script);
        webkit_script_message_reply_unref(message.reply);
    }
    serving_ = false;
}

void Bridge::answer(const Message& message) {
    auto call = read_bridge_message(message.text);
    if (!call) return send(message, Reply::reject(call.error()));
    GtkWindow* parent = window_.gtk_window();
    CommandContext context{service::running_launcher_folder(),
                           [parent] { return choose_folder(parent); }};
    Caller caller{config::window_label, message.sender};
    send(message, route_call(*call, caller, config::page_grant, context, window_));
}

void Bridge::send(const Message& message, const Reply& reply) {
    // Texts from the system that are not valid UTF-8 get U+FFFD rather than failing the reply.
    auto text = envelope(reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(message.script, text.c_str());
    webkit_script_message_reply_return_value(message.reply, value);
    g_object_unref(value);
}

} // namespace host
