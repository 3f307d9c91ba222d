#include "server/serve_connection.h"

#include "server/http_response.h"
#include "server/request_reader.h"
#include "server/routes.h"
#include "server/socket_byte_source.h"

namespace kelvor {
namespace {

Response refusal_response(RequestRefusal refusal)
{
    if (refusal == RequestRefusal::ContentTooLarge)
        return plain_response(status_content_too_large);
    return plain_response(status_bad_request);
}

// Reads the request and writes its answer. The handles made here are duplicates of `stream`, so
// closing them on return does not yet end the connection for the peer.
Result<void> answer_request(
    ServerShared& state, const platform::Socket& stream, const ConnectionPlace& place, ConnectionTimes times)
{
    // 1. Bound every single read and write, then give the reader a handle of its own.
    TRY(platform::set_receive_timeout(stream, times.io_timeout));
    TRY(platform::set_send_timeout(stream, times.io_timeout));
    TRY_ASSIGN(reading, platform::duplicate(stream));
    SocketByteSource reader { std::move(reading) };
    // 2. Read the request; one that cannot be read whole ends here, silently or with 400 or 413. Once read,
    //    the connection keeps its place until its answer is written.
    const auto request = read_request(reader, times);
    place.finish_reading();
    if (!request && request.error() == RequestRefusal::CloseSilently)
        return fail("the request could not be read");
    // 3. Route it and write its one answer, without reading anything more from the peer.
    const Response response = request
        ? route_request(state, request->head, request->body, [&] { place.note_signed_request(); })
        : refusal_response(request.error());
    return write_response(stream, response.status, response.content_type, response.body());
}

}

Result<void> serve_connection(
    ServerShared& state, platform::Socket stream, ConnectionPlace place, ConnectionTimes times)
{
    auto answered = answer_request(state, stream, place, times);
    // The place is free before the peer can see the close: a client that reconnects as soon as it has its
    // answer must find it free, not be counted as one too many.
    place.give_back();
    stream.close();
    return answered;
}

}
