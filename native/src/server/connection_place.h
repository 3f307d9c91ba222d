#pragma once

#include "server/connection_places.h"

#include <memory>
#include <utility>

namespace kelvor {

// The place of one admitted connection. It is given back once: when the connection says so, or at the
// latest when this is destroyed, so that no path of a connection can keep its place.
class ConnectionPlace {
public:
    ConnectionPlace(std::shared_ptr<ConnectionPlaces> places, Place place)
        : m_places(std::move(places))
        , m_place(place)
    {
    }
    ConnectionPlace(ConnectionPlace&& other) noexcept
        : m_places(std::exchange(other.m_places, nullptr))
        , m_place(other.m_place)
    {
    }
    ConnectionPlace& operator=(ConnectionPlace&&) = delete;
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { give_back(); }

    // Frees the place now; later calls do nothing.
    void give_back()
    {
        if (auto places = std::exchange(m_places, nullptr))
            places->give_back(m_place);
    }
    // Records that a signed request from this connection's peer was accepted.
    void note_signed_request() const
    {
        if (m_places)
            m_places->note_signed_request(m_place.peer);
    }

private:
    std::shared_ptr<ConnectionPlaces> m_places;
    Place m_place;
};

}
