// Well-known message codes of the application kit.
#pragma once

#include <SupportDefs.h>

enum : uint32
{
    // Asks a looper (a window, the application) to quit; see
    // BLooper::QuitRequested.
    B_QUIT_REQUESTED = FourCC('_', 'Q', 'R', 'Q'),
    // A drag message whose data is typed by MIME names.
    B_MIME_DATA = FourCC('M', 'I', 'M', 'E'),
    // Replies of a drop target in a negotiated drag.
    B_COPY_TARGET = FourCC('D', 'D', 'C', 'P'),
    B_MOVE_TARGET = FourCC('D', 'D', 'M', 'V'),
    B_TRASH_TARGET = FourCC('D', 'D', 'T', 'R'),
    // To the view that started a drag, from this desktop: the folder it
    // was dropped into could not take the file; the string "error" says
    // why and "directory" names the folder.
    VORN_DROP_FAILED = FourCC('v', 'D', 'F', 'L'),
    // A drag message of plain data, for instance entry_refs in "refs".
    B_SIMPLE_DATA = FourCC('D', 'A', 'T', 'A'),
    // The reply to a message that no handler understood.
    B_MESSAGE_NOT_UNDERSTOOD = FourCC('_', 'M', 'N', 'U'),
    // To the application: a later start of it on the same boot volume
    // handed over; its main window comes to the front.
    B_SILENT_RELAUNCH = FourCC('_', 'R', 'L', 'N'),
};
