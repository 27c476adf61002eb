// Descriptor tables of threads. The threads of a process share one table by
// default: every open and close takes that table's lock, and while a table
// is shared the kernel counts a reference on the descriptor of every call
// that names one. A dozen threads that each open and close thousands of
// files wait for one another there more than for the disk, and a thread
// that sleeps beside a scan slows each of its calls. A thread that uses only
// descriptors of its own can take a table of its own instead.
#pragma once

#include <initializer_list>

namespace vorn {

// Gives the calling thread a descriptor table of its own that holds only
// standard input, output and error and the descriptors kept: descriptors the
// thread opens from now on are its own, and it sees none that other threads
// open or hold. True when the thread has its own table; false when it still
// shares the process's (the system cannot make one, or a tool that watches
// descriptors per process runs the program), which works all the same, only
// more slowly.
//
// A thread that has its own table must not use or close a descriptor that
// another thread opened after this call, nor hand one of its own to another
// thread; its table goes when the thread ends, closing whatever it left
// open. A descriptor kept is then in both tables, and what it names stays
// open until it is closed in both, or the thread ends.
bool TakeOwnDescriptorTable(std::initializer_list<int> kept = {});

} // namespace vorn
