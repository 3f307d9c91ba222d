/*
 * Hands the product's web page to the platform opener, returning its result.
 */
#include "app/website.h"

#include "platform/opener.h"

namespace kelvor {

Result<void> open_website()
{
    return platform::open_url(std::string(website_address));
}

}
