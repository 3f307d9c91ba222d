#include "actions/shortcut.h"

#include "actions/key_names.h"
#include "actions/keyboard_messages.h"
#include "util/utf8.h"

namespace kelvor {

Result<std::optional<ShortcutKey>> next_shortcut_key(ShortcutParts& parts)
{
    // 1. Cut the next part off at the next "+". The last part is read even when it is empty, so a "+"
    //    at the end is reported like one at the start.
    if (parts.finished)
        return std::nullopt;
    auto plus = parts.rest.find('+');
    auto part = parts.rest.substr(0, plus);
    if (plus == std::string_view::npos)
        parts.finished = true;
    else
        parts.rest.remove_prefix(plus + 1);
    // 2. Name its key, or say which part is no key, trimmed but in the letter case typed.
    auto key = key_from_name(part);
    if (!key)
        return fail(unknown_key_message(trim_white_space(part)));
    return key;
}

Result<std::vector<ShortcutKey>> parse_shortcut(std::string_view text)
{
    // 1. A text of white space alone is no shortcut at all.
    if (trim_white_space(text).empty())
        return fail(std::string(no_shortcut_message));
    // 2. Read every part, so that a part that is no key is reported before the count is. Keys past the
    //    limit are counted but not kept: a long text cannot make a long list.
    ShortcutParts parts { text };
    std::vector<ShortcutKey> keys;
    std::size_t count = 0;
    while (true) {
        TRY_ASSIGN(key, next_shortcut_key(parts));
        if (!key)
            break;
        if (++count <= max_shortcut_keys)
            keys.push_back(*key);
    }
    // 3. At most five keys.
    if (count > max_shortcut_keys)
        return fail(std::string(too_many_keys_message));
    return keys;
}

}
