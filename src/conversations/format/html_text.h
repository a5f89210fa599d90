#pragma once
// Text helpers for the HTML that conversations show: escaping of text that must not become
// markup, and the replace-every-occurrence the templates use.

#include <string>
#include <string_view>
#include <utility>

namespace conversations {

// Text to be shown as it is: "&", "<", ">" and '"' become entities, so the result is safe both
// between tags and inside a double-quoted attribute value.
std::string HtmlEscape(std::string_view text);

// "<" and ">" become "&lt;" and "&gt;"; everything else, "&" included, is kept. This is the
// escaping message text travels with, so text escaped by the sender stays as it is.
std::string EscapeAngleBrackets(std::string_view text);

// Replaces every occurrence of from in text by to, scanning left to right; the inserted text
// is not searched again. ignoreCase compares characters by Unicode case folding (a match may
// then differ from `from` in length). An empty from changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase);

// Position of needle in text at or after from; std::string::npos when absent.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase);
// The same with the length of the text found (by case folding it may differ from needle's):
// {position, length}, or {std::string::npos, 0}.
std::pair<std::size_t, std::size_t> FindTextSpan(std::string_view text, std::string_view needle, std::size_t from,
                                                 bool ignoreCase);

} // namespace conversations
