// Package::ReadNotes, kept apart so that the rest of the record needs no
// interface kit.
#include "Package.h"

#include <cstdio>

#include <File.h>
#include <TextView.h>

#include "utilfuncs.h"

namespace {

// The notes shown are at most this many bytes from the start of the file.
constexpr size_t kNotesLength = 10240;

} // namespace

status_t Package::ReadNotes(BTextView* view)
{
    log.Put("Package::ReadNotes(): reading notes file\n");
    static const char kName[] = "/notes";
    char path[PACKAGE_PATH_LENGTH];
    // The name always fits: the directory is cut to leave room for it.
    copyText(path, sizeof path - (sizeof kName - 1), packagePath);
    appendText(path, kName);
    BFile file;
    status_t status = file.SetTo(path, B_READ_ONLY);
    if (status != B_OK) {
        log.Put("ERROR: Package::ReadNotes() cannot open file\n");
        return status;
    }

    // A zero byte in the file ends the text there.
    char text[kNotesLength + 1];
    ssize_t got = file.Read(text, kNotesLength);
    if (got > 0 && view) {
        text[got] = '\0';
        view->SetText(text);
    }
    return B_OK;
}
