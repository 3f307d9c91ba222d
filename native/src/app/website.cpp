#include "app/website.h"

#include "shell/shell.h"

namespace kelvor {

Result<void> open_website(Shell& shell)
{
    return shell.open_url(std::string(website_address));
}

}
