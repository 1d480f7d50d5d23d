#include "bridge.h"

#include "wide_text.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <wrl/client.h>

namespace host::win32 {

namespace {

using Microsoft::WRL::ComPtr;

class PostedReply final : public ReplySink {
public:
    PostedReply(ComPtr<ICoreWebView2> view, std::uint64_t id) : view_(std::move(view)), id_(id) {}

    void send(const std::string& envelope_json) override {
        // The envelope is JSON already; only the id goes around it. A view that is gone (the
        // window closed while the call ran) has nobody left to tell.
        std::string answer =
            R"({"id":)" + std::to_string(id_) + R"(,"reply":)" + envelope_json + "}";
        view_->PostWebMessageAsJson(wide(answer).c_str());
    }

private:
    ComPtr<ICoreWebView2> view_;
    std::uint64_t id_;
};

} // namespace

HRESULT receive_page_message(Session& session, ICoreWebView2* view,
                             ICoreWebView2WebMessageReceivedEventArgs* message) {
    LPWSTR source = nullptr;
    HRESULT result = message->get_Source(&source);
    if (FAILED(result)) return result;
    std::string sender = taken_text(source);

    LPWSTR json = nullptr;
    result = message->get_WebMessageAsJson(&json);
    if (FAILED(result)) return result;
    auto posted = nlohmann::json::parse(taken_text(json), nullptr, false);
    if (!posted.is_object()) return S_OK;
    auto id = posted.find("id");
    auto call = posted.find("message");
    if (id == posted.end() || !id->is_number_unsigned() || call == posted.end() ||
        !call->is_string())
        return S_OK;

    session.receive(call->get<std::string>(), sender,
                    std::make_unique<PostedReply>(view, id->get<std::uint64_t>()));
    return S_OK;
}

HRESULT post_event(ICoreWebView2* view, const std::string& event_json) {
    return view->PostWebMessageAsJson(wide(R"({"event":)" + event_json + "}").c_str());
}

} // namespace host::win32
