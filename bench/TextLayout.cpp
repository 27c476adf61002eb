// The text view's layout: SetText on a view the size of the package
// window's notes, which lays the text out in wrapped lines.
#include "TextLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <TextView.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// `unit` repeated up to `bytes` bytes, after `head`.
std::string Repeated(const std::string& head, const std::string& unit, int bytes)
{
    std::string text = head;
    while (int(text.size() + unit.size()) <= bytes)
        text += unit;
    return text;
}

} // namespace

void TextLayoutTable(int runs, int bytes)
{
    struct Kind
    {
        const char* label;
        std::string text;
    };
    const std::vector<Kind> kinds = {
        {"tabs", Repeated("", "\t", bytes)},
        {"one unbroken word", Repeated("", "x", bytes)},
        {"combining marks on one letter", Repeated("a", "\xcc\x81", bytes)},
        {"letters with combining marks", Repeated("", "e\xcc\x81", bytes)},
        {"\"word<TAB>\"", Repeated("", "word\t", bytes)},
        {"prose", Repeated("",
                           "Shows the load of every processor as a bar. A beta: please "
                           "report problems. ",
                           bytes)},
    };
    // The notes view of the package window.
    BRect frame(5, 370, 606, 425);
    BTextView view(frame, "NotesView", BRect(2, 2, frame.Width() - 2, frame.Height() - 2),
                   B_FOLLOW_ALL, B_WILL_DRAW);
    view.MakeEditable(false);
    printf("\nText layout of %d bytes in the notes view (SetText), medians of %d runs:\n", bytes,
           runs);
    for (const Kind& kind : kinds) {
        std::vector<double> times;
        for (int run = 0; run < runs; run++) {
            view.SetText("");
            auto start = Clock::now();
            view.SetText(kind.text.c_str());
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        printf("  %-32s %9.2f ms  %d lines\n", kind.label, times[times.size() / 2] * 1000,
               int(view.CountLines()));
    }
}

} // namespace bench
