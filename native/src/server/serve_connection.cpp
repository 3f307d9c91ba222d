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

}

Result<void> serve_connection(ServerShared& state, platform::Socket stream, ConnectionTimes times)
{
    // 1. Bound every single write, then keep a second handle for writing; the reader owns the first.
    TRY(platform::set_receive_timeout(stream, times.io_timeout));
    TRY(platform::set_send_timeout(stream, times.io_timeout));
    TRY_ASSIGN(writer, platform::duplicate(stream));
    SocketByteSource reader { std::move(stream) };
    // 2. Read the request; one that cannot be read whole ends here, silently or with 400 or 413.
    const auto request = read_request(reader, times);
    if (!request && request.error() == RequestRefusal::CloseSilently)
        return fail("the request could not be read");
    // 3. Route it and write its one answer, without reading anything more from the peer.
    const Response response
        = request ? route_request(state, request->head, request->body) : refusal_response(request.error());
    const auto written = write_response(writer, response.status, response.content_type, response.body());
    // 4. Close the reading handle, then the writing one, whether or not the answer went out.
    reader.close();
    writer.close();
    return written;
}

}
