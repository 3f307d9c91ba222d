#include "platform/message_inserts.h"

#include <optional>

namespace kelvor::platform {
namespace {

bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

// The length of the insert that starts at `at`: "%" and one or two digits from 1 to 99, then optionally a
// format between two "!"; nothing when no insert starts there.
std::optional<std::size_t> insert_length(std::string_view text, std::size_t at)
{
    if (text[at] != '%' || at + 1 >= text.size() || !is_digit(text[at + 1]) || text[at + 1] == '0')
        return std::nullopt;
    std::size_t end = at + 2;
    if (end < text.size() && is_digit(text[end]))
        ++end;
    if (end < text.size() && text[end] == '!') {
        const auto closing = text.find('!', end + 1);
        if (closing != std::string_view::npos)
            end = closing + 1;
    }
    return end - at;
}

bool holds_insert(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (insert_length(text, at))
            return true;
    }
    return false;
}

std::string with_subject(std::string_view message, std::string_view subject)
{
    std::string filled;
    for (std::size_t at = 0; at < message.size();) {
        if (auto length = insert_length(message, at)) {
            filled += subject;
            at += *length;
        } else {
            filled += message[at++];
        }
    }
    return filled;
}

bool is_space(char character)
{
    return character == ' ' || character == '\r' || character == '\n' || character == '\t';
}

// Where the sentence that starts at `start` ends, with the white space after it. A sentence ends with ".",
// "!" or "?" before white space or the end of the message.
std::size_t sentence_end(std::string_view message, std::size_t start)
{
    for (std::size_t at = start; at < message.size(); ++at) {
        const bool closes = message[at] == '.' || message[at] == '!' || message[at] == '?';
        if (!closes || (at + 1 < message.size() && !is_space(message[at + 1])))
            continue;
        std::size_t end = at + 1;
        while (end < message.size() && is_space(message[end]))
            ++end;
        return end;
    }
    return message.size();
}

std::string without_insert_sentences(std::string_view message)
{
    std::string kept;
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = sentence_end(message, start);
        const auto sentence = message.substr(start, end - start);
        if (!holds_insert(sentence))
            kept += sentence;
        start = end;
    }
    while (!kept.empty() && is_space(kept.back()))
        kept.pop_back();
    return kept;
}

}

std::string fill_message_inserts(std::string_view message, std::string_view subject)
{
    if (!subject.empty())
        return with_subject(message, subject);
    return without_insert_sentences(message);
}

}
