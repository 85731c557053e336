// Unicode case mapping of single characters, from the system's own tables.
#pragma once

namespace nimbo {

// The simple lower-case form of a character; the character itself when it has none. The
// platform backend defines it. Any thread.
char32_t unicode_lower(char32_t cp);

}  // namespace nimbo
