#pragma once

#include "record.h"

#include <windows.h>

#include <EventToken.h>

#include <map>
#include <string>

namespace kelvor::stand_in {

// The handlers of one event, by token; each holds the reference that add_ took, which remove_ gives back.
template <typename Handler> class EventList {
public:
    explicit EventList(const char* name)
        : m_name(name)
    {
    }
    ~EventList()
    {
        for (auto& [token, handler] : m_handlers)
            handler->Release();
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    HRESULT add(Handler* handler, EventRegistrationToken* token)
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        handler->AddRef();
        token->value = ++m_next;
        m_handlers[token->value] = handler;
        record(std::string("add_") + m_name);
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token)
    {
        auto found = m_handlers.find(token.value);
        if (found == m_handlers.end()) {
            record(std::string("remove_") + m_name, { { "fault", "no such token" } });
            return S_OK;
        }
        Handler* handler = found->second;
        m_handlers.erase(found);
        // A handler the host still holds after this has leaked (or is held on purpose): the record says so.
        const ULONG left = handler->Release();
        record(std::string("remove_") + m_name, { { "left", left } });
        return S_OK;
    }
    // Calls every handler, one after the other, as the runtime does; each is held while it runs.
    template <typename... Args> void raise(Args... args)
    {
        auto handlers = m_handlers;
        for (auto& [token, handler] : handlers)
            handler->AddRef();
        for (auto& [token, handler] : handlers) {
            const HRESULT result = handler->Invoke(args...);
            if (FAILED(result))
                record(std::string(m_name) + " handler failed", { { "hresult", static_cast<long>(result) } });
            handler->Release();
        }
    }
    std::size_t size() const { return m_handlers.size(); }

private:
    const char* m_name;
    std::map<INT64, Handler*> m_handlers;
    INT64 m_next { 0 };
};

}

// The add_ and remove_ methods of event `Name`, kept in `member`; add_ answers as the class's `refuse` says
// for step "add_<Name>".
#define KELVOR_STAND_IN_EVENT(Name, Handler, member)                                                                   \
    HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override                     \
    {                                                                                                                  \
        if (HRESULT refused = refuse("add_" #Name); FAILED(refused))                                                   \
            return refused;                                                                                            \
        return member.add(handler, token);                                                                             \
    }                                                                                                                  \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override                                     \
    {                                                                                                                  \
        return member.remove(token);                                                                                   \
    }
