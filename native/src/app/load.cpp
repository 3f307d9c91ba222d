#include "app/load.h"

#include "platform/files.h"
#include "storage/data_files.h"
#include "storage/deck_files.h"
#include "util/utf8.h"

namespace kelvor {

Result<std::optional<std::string>> load_deck()
{
    // 1. Where the deck lives.
    TRY_ASSIGN(path, app_file_path(deck_file_name));
    // 2. Read it whole; a missing file, or a missing folder on its path, is a first start, not an error.
    auto content = platform::read_file_if_exists(path);
    if (!content)
        return fail("Cannot read " + file_error_text(path, content.error()));
    if (!*content)
        return std::nullopt;
    // 3. The page receives a JSON string, which can hold only text.
    if (!is_valid_utf8(**content))
        return fail("Cannot read " + file_error_text(path, "stream did not contain valid UTF-8"));
    return std::move(*content);
}

}
