#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>

class BackendEndpoint;

// A guarded endpoint pointer that needs no sight of the endpoint's class: it turns null when
// the endpoint is destroyed, as a QPointer does, and converts to and from the plain pointer.
class BackendEndpointRef
{
public:
    BackendEndpointRef() = default;
    BackendEndpointRef(std::nullptr_t) {}
    BackendEndpointRef(BackendEndpoint* endpoint);

    BackendEndpointRef& operator=(BackendEndpoint* endpoint);

    BackendEndpoint* get() const;
    BackendEndpoint* data() const { return get(); }
    BackendEndpoint* operator->() const { return get(); }
    operator BackendEndpoint*() const { return get(); }
    explicit operator bool() const { return !isNull(); }

    bool isNull() const { return m_object.isNull(); }
    void clear() { m_object.clear(); }

private:
    QPointer<QObject> m_object;
};
