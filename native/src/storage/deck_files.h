#pragma once

#include <string_view>

namespace kelvor {

// The deck as the editor last published it, in the data folder.
constexpr std::string_view deck_file_name = "deck.json";
// The deck as this run found it at its first publish.
constexpr std::string_view deck_backup_file_name = "deck.backup.json";

}
