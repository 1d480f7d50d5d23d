#pragma once
// The few COM objects the launcher implements itself (the engine's options, its event and
// completion handlers). mingw-w64 has WRL's ComPtr but not its RuntimeClass, so the reference
// counting and QueryInterface are written out here once.

#include "webview2_sdk.h"

#include <atomic>
#include <functional>
#include <utility>
#include <wrl/client.h>

namespace host::win32 {

using Microsoft::WRL::ComPtr;

namespace detail {
inline std::atomic<long> com_objects{0};
} // namespace detail

// How many of the objects below are alive in the process: after the window has gone, none should
// be (a handler kept by a cycle of references would stay, with everything it holds).
inline long live_com_objects() {
    return detail::com_objects.load();
}

// One object that answers to every interface in `Interfaces`, each derived directly from IUnknown.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    ComObject() { ++detail::com_objects; }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == __uuidof(IUnknown)) *object = static_cast<IUnknown*>(&first());
        ((iid == __uuidof(Interfaces) && (*object = static_cast<Interfaces*>(this))) || ...);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() { --detail::com_objects; }

private:
    template <class First, class...> struct FirstOf { using type = First; };
    typename FirstOf<Interfaces...>::type& first() { return *this; }

    std::atomic<ULONG> references_{1};
};

// A pointer that takes over the reference `object` comes with. (mingw-w64's ComPtr::Attach adds
// a reference of its own, unlike WRL's, so the object would never be freed.)
template <class Interface> ComPtr<Interface> adopted(Interface* object) {
    ComPtr<Interface> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// A new object, owned by the pointer it comes in.
template <class Object, class... Arguments> ComPtr<Object> make_com(Arguments&&... arguments) {
    return adopted(new Object(std::forward<Arguments>(arguments)...));
}

// A handler interface of the engine (one Invoke with two arguments) that runs a function.
template <class Handler, class Method> class Callback;

template <class Handler, class First, class Second>
class Callback<Handler, HRESULT (STDMETHODCALLTYPE Handler::*)(First, Second)> final
    : public ComObject<Handler> {
public:
    using Function = std::function<HRESULT(First, Second)>;
    explicit Callback(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
        return function_(first, second);
    }

private:
    Function function_;
};

template <class Handler, class Function> ComPtr<Handler> callback(Function function) {
    using Object = Callback<Handler, decltype(&Handler::Invoke)>;
    return make_com<Object>(typename Object::Function(std::move(function)));
}

} // namespace host::win32
