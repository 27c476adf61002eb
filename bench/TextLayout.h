// The text view's layout of notes-sized texts of one kind of character each.
#pragma once

namespace bench {

// Lays out texts of `bytes` bytes (tabs, one unbroken word, combining marks,
// words between tabs, prose) in a text view of the package window's notes
// size, `runs` times each, and prints the median time of each.
void TextLayoutTable(int runs, int bytes);

} // namespace bench
