#include "app/BackendEndpointRef.h"

#include "app/BackendEndpoint.h"

BackendEndpointRef::BackendEndpointRef(BackendEndpoint* endpoint)
    : m_object(endpoint)
{
}

BackendEndpointRef& BackendEndpointRef::operator=(BackendEndpoint* endpoint)
{
    m_object = endpoint;
    return *this;
}

BackendEndpoint* BackendEndpointRef::get() const
{
    return static_cast<BackendEndpoint*>(m_object.data());
}
