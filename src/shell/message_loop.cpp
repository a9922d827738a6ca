/*
 * Keeps the main loop's lists of message filters and idle handlers, and calls them. Adding skips
 * null and anything already listed. Filters are offered each message newest first, and the first
 * one to consume it ends the offer. Idle handlers run oldest first. Both walks go over a copy of
 * the list.
 */
#include "shell/message_loop.h"

#include <algorithm>

namespace kov {
namespace {

template <class T>
bool AddOnce(std::vector<T*>& list, T* item) {
    // False for null or a duplicate, and the list stays as it was.
    if (!item || std::find(list.begin(), list.end(), item) != list.end())
        return false;
    list.push_back(item);
    return true;
}

template <class T>
bool RemoveOne(std::vector<T*>& list, T* item) {
    // Removes the first match. Gives false when the item is not in the list.
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace

bool CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
    return AddOnce(m_filters, filter);
}
bool CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
    return RemoveOne(m_filters, filter);
}
bool CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
    return AddOnce(m_idleHandlers, handler);
}
bool CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
    return RemoveOne(m_idleHandlers, handler);
}

bool CMessageLoop::PreTranslateMessage(MSG* msg) {
    // Recorded before the filters see it, even when one of them consumes it.
    m_msg = *msg;
    // Copied: a filter may add or remove filters.
    const std::vector<CMessageFilter*> filters = m_filters;
    // Walked from the end, so the filter added last is asked first.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if ((*it)->PreTranslateMessage(msg))
            return true;
    return false;
}

void CMessageLoop::OnIdle() {
    // Copied: a handler may add or remove handlers.
    const std::vector<CIdleHandler*> handlers = m_idleHandlers;
    // Each handler's answer is ignored.
    for (CIdleHandler* handler : handlers)
        handler->OnIdle();
}

}  // namespace kov
