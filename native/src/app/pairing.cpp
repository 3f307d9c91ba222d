/*
 * Gives the phone server a new pairing key, but only once one is made.
 */
#include "app/pairing.h"

#include "storage/data_files.h"

namespace kelvor {

Result<void> new_pairing(App& app)
{
    TRY_ASSIGN(key, new_pairing_key());
    app.server->set_key(std::move(key));
    return {};
}

}
