#pragma once

namespace kelvor {

// How a connection ends when its request cannot go on to routing.
enum class RequestRefusal {
    CloseSilently, // The peer failed, fell silent or sent what is not text: close without an answer.
    BadRequest, // The head is not a readable request, or the request came too slowly: "400 Bad Request".
    ContentTooLarge, // The announced body is above the limit: "413 Content Too Large".
};

}
