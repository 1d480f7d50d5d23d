#include "bridge.h"

#include "handles.h"
#include "origin.h"

#include <string>

namespace host::gtk {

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

Bridge::Bridge(WebKitUserContentManager* content, WebKitWebView* view, Session& session)
    : content_(content), view_(view), session_(session) {
    const std::string pages = std::string(app_origin) + "/*";
    const char* allow[] = {pages.c_str(), nullptr};
    // WebKitGTK has no drag regions of its own.
    auto script = session.bridge_script(bridge_transport, HostDrags::yes);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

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
    // Nothing may leave a GLib signal handler as an exception.
    try {
        // The injected script posts the call as JSON text; anything else reads as no call.
        OwnedText text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
        const gchar* sender = webkit_web_view_get_uri(bridge.view_);
        bridge.session_.receive(
            text ? text.get() : "", sender ? sender : "",
            std::make_unique<ScriptReplySink>(jsc_value_get_context(value), reply));
    } catch (const std::exception& e) {
        report_to_stderr(std::string("a call could not be taken: ") + e.what());
    }
    return TRUE;
}

} // namespace host::gtk
