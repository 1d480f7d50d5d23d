#include "bridge.h"

#include "failure.h"
#include "folder_dialog.h"
#include "handles.h"
#include "host/app_config.h"
#include "service/package.h"

#include <string>

namespace host {

namespace {

constexpr char handler_name[] = "valdoro";

using OwnedScriptReply =
    std::unique_ptr<WebKitScriptMessageReply, Release<webkit_script_message_reply_unref>>;

// The way back to the page for one call: the promise's reply and the script context its value
// is made in, both kept alive until the call is answered, even if the page has gone meanwhile.
class ScriptReplySink final : public ReplySink {
public:
    ScriptReplySink(JSCContext* script, WebKitScriptMessageReply* reply)
        : script_(share(script)), reply_(webkit_script_message_reply_ref(reply)) {}

    void send(const std::string& envelope_json) override {
        Owned<JSCValue> value(jsc_value_new_from_json(script_.get(), envelope_json.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), value.get());
    }

private:
    Owned<JSCContext> script_;
    OwnedScriptReply reply_;
};

} // namespace

Bridge::Bridge(WebKitUserContentManager* content, WebKitWebView* view, MainWindow& window)
    : content_(content), view_(view), window_(window),
      queue_([this](std::string_view message, std::string_view sender_uri) {
          return serve(message, sender_uri);
      }) {
    const std::string pages = std::string(config::app_origin) + "/*";
    const char* allow[] = {pages.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                           nullptr);
    handler_ = g_signal_connect(
        content, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
        G_CALLBACK(on_message), this);
}

Bridge::~Bridge() {
    g_signal_handler_disconnect(content_, handler_);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
    auto& bridge = *static_cast<Bridge*>(self);
    // Nothing may leave a GLib signal handler as an exception; the queue has answered every call
    // it took, so what arrives here is a reply that could not be delivered.
    try {
        // The injected script posts the call as JSON text; anything else reads as no call.
        OwnedText text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
        const gchar* sender = webkit_web_view_get_uri(bridge.view_);
        bridge.queue_.submit(
            text ? text.get() : "", sender ? sender : "",
            std::make_unique<ScriptReplySink>(jsc_value_get_context(value), reply));
    } catch (const std::exception& e) {
        report_failure((std::string("a call could not be answered: ") + e.what()).c_str());
    }
    return TRUE;
}

Reply Bridge::serve(std::string_view message, std::string_view sender_uri) {
    GtkWindow* parent = window_.gtk_window();
    CommandContext context{service::running_launcher_folder(),
                           [parent] { return choose_folder(parent); }};
    return answer_bridge_message(message, sender_uri, context, window_);
}

} // namespace host
